// The time from a program's start to the monitor's verdict on it, and how many programs of a few
// milliseconds it reports. The monitor is built as qvmon builds
// it over the real Linux platform, in this process: once with the process events qvmon opens (the
// process connector, for root) and once with the one-second poll of the process ids. Each start runs a
// fresh copy of the idle program, a program the monitor has never seen.
//
// Then once more as an ordinary user gets it: the benchmark gives a copy of qvmon-events the
// capability cap_net_admin, as the install does, and runs itself again as nobody (uid 65534), which may
// not subscribe to the connector, so that the monitor it builds opens the helper. The monitor, the
// helper and the programs it starts all run as nobody: the scans see only nobody's processes, as a
// user's monitor sees only that user's. That needs root; otherwise the helper is not measured.
//
//   qv_latency_bench [--starts N] [--out FILE]
//   qv_latency_bench --as-user-with-helper HELPER [--starts N] [--out FILE]   (the run as nobody)
//
// Then, with each source, it starts 100 programs that live 5 ms (fresh copies of sleep) and counts those
// the monitor reported, running or as ones that ran and ended.
//
// Prints each source's figures; FILE receives them as CSV for bench/report.py.

#include "platform/linux/connector_events.h"
#include "platform/linux/helper_events.h"
#include "platform/linux/open_process_events.h"
#include "platform/linux/pid_poll_events.h"
#include "qvmon/linux_services.h"
#include "support/fake_front_end.h"
#include "support/monitor_probe.h"
#include "support/scratch.h"
#include "ui/qt_monitor.h"
#include "ui/qt_ports.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::bench {
namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kDefaultStarts = 50;
// A program not in the verdict by then counts as missed.
constexpr auto kGiveUp = std::chrono::seconds(10);
// An ended program is out of the scans by then: a poll interval and a burst, with room to spare.
constexpr auto kForgetWithin = std::chrono::seconds(3);
// By then the end of a program has reached the monitor from either source: a poll interval and a
// notify tick, with room. A burst it sets off has begun by then, and the next start waits for its end.
constexpr auto kEndReported = milliseconds(1200);
// A random pause before each start, as long as the poll's interval: starts then fall at every point of
// its cycle, not just after the scans that the previous program's end set off.
constexpr int kLongestPauseMs = 1000;
// The programs of a few milliseconds: how many, how long each lives (sleep's argument), the pause after
// each start, and how long after the last the report is read: a scan and a burst, with room.
constexpr int kBriefStarts = 100;
constexpr const char* kBriefLife = "0.005";
constexpr std::pair<int, int> kBriefPauseMs{50, 300};
constexpr auto kBriefReported = std::chrono::seconds(3);
// The seed of the pauses, so two runs pause alike.
constexpr unsigned kPauseSeed = 20261213;

// Whether the process list shows `path` as unknown.
bool listed(ui::QtMonitor& monitor, const std::string& path) {
    return test::isShown(monitor.window(), RowIcon::Unknown, path);
}

// Runs the window thread's events until `done` holds: the time at which it was first seen to hold, or
// nothing at `deadline`. Checked after every batch of events, so the time is the end of the batch in
// which the scan ran.
std::optional<Steady::time_point> runEventsUntil(const std::function<bool()>& done,
                                                 Steady::time_point deadline) {
    // Wakes the loop even when the monitor's own timers are quiet, to notice the deadline.
    QTimer heartbeat;
    heartbeat.start(50);
    for (;;) {
        const Steady::time_point now = Steady::now();
        if (done()) {
            return now;
        }
        if (now >= deadline) {
            return std::nullopt;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void runEventsFor(milliseconds duration) {
    runEventsUntil([] { return false; }, Steady::now() + duration);
}

// The events qvmon opens (the connector where it may subscribe, else the poll), the poll in any case, or
// those of the helper at a given path, as an ordinary user's qvmon opens them.
enum class Source { AsQvmon, Poll, Helper };

struct Figures {
    std::string name;              // "connector", "poll" or "helper": the CSV's and the scratch folders' name
    std::string kind;              // as the event source names itself
    std::vector<double> latencies; // seconds; infinite for a miss
    int duringBurst = 0;           // starts made while a burst set off by other processes ran
    std::size_t trustedAtStart = 0;
    std::size_t fileless = 0; // processes at the start whose executable file is gone: left unknown
    int endsUnseen = 0;       // programs whose end set off no scan
    bool available = true;
    std::string unavailable; // why not, when not available
    int briefStarted = 0;    // programs of a few milliseconds started
    int briefReported = 0;   // of those, the ones the monitor reported, running or as ran and ended
};

int missed(const Figures& figures) {
    return static_cast<int>(std::count_if(figures.latencies.begin(), figures.latencies.end(),
                                          [](double s) { return std::isinf(s); }));
}

// By nearest rank. Misses rank above every time, so a figure that falls on one reads as missed rather
// than as a flattering time.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string seconds(double value) {
    if (std::isinf(value)) {
        return "missed";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

std::string csvMs(double value) {
    if (std::isinf(value)) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value * 1000);
    return text;
}

class LatencyRun {
public:
    LatencyRun(const ScratchFolder& folder, std::string name, Source source, int starts,
               const std::string& helper = {})
        : m_linux(folder / (name + "-autostart"))
        , m_source(source)
        , m_starts(starts) {
        m_figures.name = std::move(name);
        m_prompter.answer = false;
        m_services.emplace(m_linux.services());
        if (source == Source::Helper) {
            m_services->openEvents = [this, helper] {
                return openProcessEvents(m_linux.takeAtExec(), {helper});
            };
        }
        if (source == Source::Poll) {
            m_services->openEvents = [this]() -> std::unique_ptr<ProcessEventSource> {
                auto poll =
                    std::make_unique<PidPollEvents>("/proc", std::chrono::seconds(1), m_linux.takeAtExec());
                if (!poll->start()) {
                    return nullptr;
                }
                return poll;
            };
        }
        m_places = m_linux.places();
        m_places.dataFolder = folder / (m_figures.name + "-data");
        m_places.reportLog = folder / (m_figures.name + "-reported.txt");
        writeNewFile(m_places.reportLog, "", 0600);
        m_binFolder = folder / (m_figures.name + "-bin");
        if (::mkdir(m_binFolder.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make " + m_binFolder);
        }
    }

    Figures measure() {
        ui::QtFrontEnd frontEnd(m_prompter);
        ui::QtMonitor monitor(*m_services, frontEnd.ports(), m_places);
        test::FolderList trusted(m_linux.files, m_linux.flavour, m_places.dataFolder);
        if (!monitor.create()) {
            throw std::runtime_error("the monitor refused this system");
        }
        // Everything that runs now is trusted, as the user of a settled machine would have it, so
        // only the copies started below are new unknowns. A program whose file is gone (run from a
        // memfd, or deleted since) can have no snapshot, and trusted it would turn the verdict to
        // Warning for good: it stays unknown.
        const auto ids = m_linux.processes.processIds();
        if (!ids) {
            throw std::runtime_error("the processes cannot be listed");
        }
        for (const ProcessId id : *ids) {
            if (const auto image = m_linux.processes.image(id)) {
                if (m_linux.files.isRegularFile(image->filePath())) {
                    trusted.list().trust(*image);
                    ++m_figures.trustedAtStart;
                } else {
                    ++m_figures.fileless;
                }
            }
        }
        if (monitor.load() != app::Monitor::StartUp::Started) {
            throw std::runtime_error(
                "the monitor did not start: another one holds the data folder, or its lock");
        }
        const ProcessEventSource* events = monitor.events();
        if (events == nullptr) {
            throw std::runtime_error("no process events at all");
        }
        m_figures.kind = events->kind();
        // Where the connector cannot be opened, qvmon falls back on the poll: measured on its own. Where
        // the helper cannot start, the user's qvmon polls: measured as root's poll already.
        if ((m_source == Source::AsQvmon && dynamic_cast<const ConnectorEvents*>(events) == nullptr) ||
            (m_source == Source::Helper && dynamic_cast<const HelperEvents*>(events) == nullptr)) {
            std::fprintf(stderr, "latency bench: %s: qvmon would use the %s here; not measured twice\n",
                         m_figures.name.c_str(), m_figures.kind.c_str());
            m_figures.available = false;
            m_figures.unavailable = "qvmon would use the " + m_figures.kind + " here";
            monitor.exit();
            return m_figures;
        }
        std::fprintf(stderr,
                     "latency bench: %s: %d starts with events from the %s; %zu processes trusted, %zu left "
                     "unknown (their file is gone)\n",
                     m_figures.name.c_str(), m_starts, m_figures.kind.c_str(), m_figures.trustedAtStart,
                     m_figures.fileless);

        const std::string image = readWholeFile(QV_BENCH_IDLE_PROGRAM);
        const std::string parent = std::to_string(::getpid());
        std::mt19937 random(kPauseSeed);
        std::uniform_int_distribution<int> pauseMs(0, kLongestPauseMs - 1);
        // Whatever the start-up set off is over before the first start.
        waitForQuiet(frontEnd.timers(), monitor, {});

        for (int i = 0; i < m_starts; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "qv-latency-%02d", i);
            const std::string copy = m_binFolder + "/" + name;
            writeNewFile(copy, image, 0755);
            runEventsFor(milliseconds(pauseMs(random)));

            ChildProcesses program;
            const bool burstRunning = test::timer(frontEnd.timers(), app::TimerRole::Burst).isActive();
            const Steady::time_point started = Steady::now();
            program.start(copy, {parent});
            const auto seen = runEventsUntil(
                [&] {
                    return listed(monitor, copy) && monitor.window().barColour() == ui::kInformationColour;
                },
                started + kGiveUp);
            const double latency = seen ? std::chrono::duration<double>(*seen - started).count()
                                        : std::numeric_limits<double>::infinity();
            m_figures.latencies.push_back(latency);
            m_figures.duringBurst += burstRunning ? 1 : 0;
            if (seen) {
                std::fprintf(stderr, "  start %2d: %s%s\n", i + 1, seconds(latency).c_str(),
                             burstRunning ? " (a burst was running)" : "");
            } else {
                std::fprintf(stderr, "  start %2d: missed (%s)\n", i + 1,
                             listed(monitor, copy) ? "listed as unknown, but the verdict is not Information"
                                                   : "not listed as unknown");
            }
            program.stopAll();
            if (!waitForQuiet(frontEnd.timers(), monitor, copy)) {
                ++m_figures.endsUnseen;
                std::fprintf(stderr, "  start %2d: its end set off no scan\n", i + 1);
            }
        }
        measureBrief(random);
        monitor.exit();
        return m_figures;
    }

private:
    // Starts kBriefStarts programs that end after a few milliseconds, each a fresh copy of sleep at a
    // path of its own, at random moments, and counts those the monitor reported: as running, when a scan
    // caught one, else as one that ran and ended.
    void measureBrief(std::mt19937& random) {
        const std::string sleep = readWholeFile("/usr/bin/sleep");
        std::uniform_int_distribution<int> pauseMs(kBriefPauseMs.first, kBriefPauseMs.second);
        std::vector<std::string> copies;
        for (int i = 0; i < kBriefStarts; ++i) {
            copies.push_back(m_binFolder + "/qv-brief-" + std::to_string(i));
            writeNewFile(copies.back(), sleep, 0755);
        }
        for (const std::string& copy : copies) {
            ChildProcesses program;
            program.start(copy, {kBriefLife});
            runEventsFor(milliseconds(pauseMs(random)));
        }
        runEventsFor(kBriefReported);
        const std::string reported = readWholeFile(m_places.reportLog);
        m_figures.briefStarted = kBriefStarts;
        m_figures.briefReported =
            static_cast<int>(std::count_if(copies.begin(), copies.end(), [&](const auto& copy) {
                return reported.find("unknown " + copy + "\n") != std::string::npos;
            }));
        std::fprintf(stderr, "  programs of %s s: %d of %d reported\n", kBriefLife, m_figures.briefReported,
                     kBriefStarts);
    }

    // Until a scan ran without `gone` and the burst it set off is over, so the next start meets a
    // monitor at rest. False when no scan came: the poll misses a program that starts and ends between
    // two listings, and then only someone else's process, or the fallback scan, sets off the next one.
    // The next start runs a copy of its own, so a program still listed does not spoil it.
    bool waitForQuiet(ui::QtTimers& timers, ui::QtMonitor& monitor, const std::string& gone) {
        const Steady::time_point ended = Steady::now();
        const auto forgotten =
            runEventsUntil([&] { return gone.empty() || !listed(monitor, gone); }, ended + kForgetWithin);
        runEventsUntil([] { return false; }, ended + kEndReported);
        runEventsUntil([&] { return !test::timer(timers, app::TimerRole::Burst).isActive(); },
                       Steady::now() + kGiveUp);
        return forgotten.has_value();
    }

    app::LinuxServices m_linux;
    Source m_source;
    // No box waits for a user: each is said on standard error, and a question is answered no.
    test::RecordingPrompter m_prompter{"latency bench"};
    std::optional<app::Services> m_services;
    app::Places m_places;
    std::string m_binFolder;
    int m_starts;
    Figures m_figures;
};

void printFigures(const Figures& figures, int starts) {
    if (!figures.available) {
        std::printf("%s: not measured (%s)\n", figures.name.c_str(), figures.unavailable.c_str());
        return;
    }
    const auto& l = figures.latencies;
    std::printf("%s (%s): %d starts, %d missed\n", figures.name.c_str(), figures.kind.c_str(), starts,
                missed(figures));
    std::printf("  median %s, 90th percentile %s, max %s, fastest %s\n", seconds(median(l)).c_str(),
                seconds(percentile(l, 0.9)).c_str(), seconds(percentile(l, 1.0)).c_str(),
                seconds(*std::min_element(l.begin(), l.end())).c_str());
    std::printf("  %d started while a burst set off by other processes ran; %d ended without a scan "
                "following\n",
                figures.duringBurst, figures.endsUnseen);
    std::printf("  programs of %s s: %d of %d reported\n", kBriefLife, figures.briefReported,
                figures.briefStarted);
}

// `more`: rows of the run as nobody, as it wrote them.
void writeCsv(const std::string& path, const std::vector<Figures>& all,
              const std::vector<std::string>& more) {
    std::ofstream out(path);
    out << "source,kind,available,starts,missed,median_ms,p90_ms,max_ms,min_ms,during_burst,ends_unseen,"
           "trusted,fileless,brief_started,brief_reported\n";
    for (const Figures& figures : all) {
        const auto& l = figures.latencies;
        out << figures.name << ',' << figures.kind << ',' << (figures.available ? "yes" : "no") << ','
            << l.size() << ',' << missed(figures) << ',';
        if (l.empty()) {
            out << ",,,,";
        } else {
            out << csvMs(median(l)) << ',' << csvMs(percentile(l, 0.9)) << ',' << csvMs(percentile(l, 1.0))
                << ',' << csvMs(*std::min_element(l.begin(), l.end())) << ',';
        }
        out << figures.duringBurst << ',' << figures.endsUnseen << ',' << figures.trustedAtStart << ','
            << figures.fileless << ',' << figures.briefStarted << ',' << figures.briefReported << '\n';
    }
    for (const std::string& row : more) {
        out << row << '\n';
    }
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace
} // namespace qv::bench

namespace qv::bench {
namespace {

constexpr uid_t kNobody = 65534;

// The figures of the helper, measured by this program run again as nobody: `starts` starts, CSV rows
// without their header into `rows`. Root alone may give the helper's copy its capability and become
// nobody; for anyone else, and where the copy cannot have it, the helper is not measured.
Figures measureHelperAsUser(const ScratchFolder& folder, int starts, std::vector<std::string>& rows) {
    Figures figures;
    figures.name = "helper";
    figures.kind = HelperEvents("").kind();
    figures.available = false;
    if (::geteuid() != 0) {
        figures.unavailable = "only root can give the helper its capability and run as nobody";
        return figures;
    }
    // Nobody must reach the helper's copy and write its figures.
    const std::string helper = folder / "qvmon-events";
    const std::string figuresFolder = folder / "helper-figures";
    if (::chmod(folder.path().c_str(), 0755) != 0 || ::mkdir(figuresFolder.c_str(), 0700) != 0 ||
        ::chown(figuresFolder.c_str(), kNobody, kNobody) != 0) {
        throw std::runtime_error("cannot make a folder for the run as nobody in " + folder.path());
    }
    writeNewFile(helper, readWholeFile(QV_EVENTS_HELPER_BUILT), 0755);
    if (runToEnd("setcap", {"cap_net_admin=ep", helper}) != 0) {
        figures.unavailable = "setcap failed: no libcap2-bin, or a file system without extended attributes";
        return figures;
    }
    const std::string csv = figuresFolder + "/latency.csv";
    const std::vector<std::string> args{"qv_latency_bench",
                                        "--as-user-with-helper",
                                        helper,
                                        "--starts",
                                        std::to_string(starts),
                                        "--out",
                                        csv};
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // A user's environment: its own HOME and XDG folders come from the scratch folder it makes.
    char path[] = "PATH=/usr/local/bin:/usr/bin:/bin";
    char* envp[] = {path, nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork the run as nobody");
    }
    if (child == 0) {
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0) {
            ::execve("/proc/self/exe", argv.data(), envp);
        }
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the run as nobody failed");
    }
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        rows.push_back(line);
    }
    figures.available = !rows.empty();
    figures.unavailable = "the run as nobody wrote no figures";
    return figures;
}

} // namespace
} // namespace qv::bench

int main(int argc, char** argv) {
    using namespace qv::bench;
    int starts = kDefaultStarts;
    std::string csv;
    std::string userHelper;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc) {
            starts = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            csv = argv[++i];
        } else if (std::strcmp(argv[i], "--as-user-with-helper") == 0 && i + 1 < argc) {
            userHelper = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--starts N] [--out FILE]\n", argv[0]);
            return 2;
        }
    }
    if (starts < 1) {
        std::fprintf(stderr, "qv_latency_bench: --starts wants a positive number\n");
        return 2;
    }

    try {
        const ScratchFolder folder;
        keepDesktopIn(folder);
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);

        std::vector<Figures> all;
        std::vector<std::string> userRows;
        if (!userHelper.empty()) {
            all.push_back(LatencyRun(folder, "helper", Source::Helper, starts, userHelper).measure());
        } else {
            all.push_back(LatencyRun(folder, "connector", Source::AsQvmon, starts).measure());
            all.push_back(LatencyRun(folder, "poll", Source::Poll, starts).measure());
            const Figures helper = measureHelperAsUser(folder, starts, userRows);
            if (!helper.available) {
                all.push_back(helper);
            }
        }

        std::printf("== process start to verdict, %d starts per source%s\n", starts,
                    userHelper.empty() ? "" : ", as nobody");
        for (const Figures& figures : all) {
            printFigures(figures, starts);
        }
        if (!csv.empty()) {
            writeCsv(csv, all, userRows);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qv_latency_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}

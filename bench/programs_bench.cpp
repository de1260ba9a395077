// The Programs tab filled with a trusted list of 100,000 entries, as a click on the tab fills it in the
// running monitor: trusted.txt read, its lines trimmed, the list's rows made, laid out and the window
// drawn. The monitor is built as qvmon builds it over the real Linux platform, in this process, on the
// offscreen platform; its window is shown.

#include "qvmon/linux_services.h"
#include "support/fake_front_end.h"
#include "support/scratch.h"
#include "ui/qt_monitor.h"
#include "ui/qt_ports.h"

#include <sys/stat.h>

#include <QApplication>
#include <QListView>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace qv::bench {
namespace {

constexpr int kEntries = 100000;

// Paths of the lengths and shapes a long list holds, each line as the list writes it.
std::string trustedLines() {
    std::string lines;
    char line[160];
    for (int i = 0; i < kEntries; ++i) {
        switch (i % 4) {
        case 0:
            std::snprintf(line, sizeof line, "/usr/bin/program-%05d\r\n", i);
            break;
        case 1:
            std::snprintf(line, sizeof line, "/usr/lib/x86_64-linux-gnu/libexec/helper-%05d/bin/agent\r\n",
                          i);
            break;
        case 2:
            std::snprintf(line, sizeof line, "/opt/Vendor Name %d/Application/bin/Application Launcher\r\n",
                          i);
            break;
        default:
            std::snprintf(line, sizeof line, "/home/user/.local/share/tools/%d/run\r\n", i);
            break;
        }
        lines += line;
    }
    return lines;
}

// The monitor of a data folder whose trusted list holds the entries, started and shown.
class ProgramsTab {
public:
    explicit ProgramsTab(const ScratchFolder& folder)
        : m_linux(folder / "autostart") {
        m_prompter.answer = false;
        m_services.emplace(m_linux.services());
        m_places = m_linux.places();
        m_places.dataFolder = folder / "data-folder";
        if (::mkdir(m_places.dataFolder.c_str(), 0700) != 0) {
            throw std::runtime_error("cannot make " + m_places.dataFolder);
        }
        writeNewFile(m_places.dataFolder + "/trusted.txt", trustedLines(), 0600);
        m_monitor.emplace(*m_services, m_frontEnd.ports(), m_places);
        if (!m_monitor->create() || m_monitor->load() != app::Monitor::StartUp::Started) {
            throw std::runtime_error("the monitor did not start");
        }
        m_monitor->window().showMainWindow();
        QApplication::processEvents();
    }

    ui::MainWindow& window() { return m_monitor->window(); }

private:
    app::LinuxServices m_linux;
    // No box waits for a user: each is said on standard error, and a question is answered no.
    test::RecordingPrompter m_prompter{"programs bench"};
    ui::QtFrontEnd m_frontEnd{m_prompter};
    std::optional<app::Services> m_services;
    app::Places m_places;
    std::optional<ui::QtMonitor> m_monitor;
};

ProgramsTab* tab = nullptr;

// From the click on the tab to the window drawn with the list in it.
void fillProgramsTab(benchmark::State& state) {
    ui::MainWindow& window = tab->window();
    for (auto _ : state) {
        window.clickProgramsTab();
        QApplication::processEvents();
        window.repaint();
        state.PauseTiming();
        window.clickMonitorTab();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    window.clickProgramsTab();
    const int rows = window.trustedList()->model()->rowCount();
    if (rows != kEntries) {
        state.SkipWithError(("the tab shows " + std::to_string(rows) + " entries").c_str());
    }
    state.counters["entries"] = rows;
}

// Other load on the machine only ever adds time, so the fastest repetition is reported too.
BENCHMARK(fillProgramsTab)
    ->Name("programs/fill_tab")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
    });

} // namespace
} // namespace qv::bench

int main(int argc, char** argv) {
    using namespace qv::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    try {
        const ScratchFolder folder;
        keepDesktopIn(folder);
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ProgramsTab programs(folder);
        tab = &programs;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qv_programs_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}

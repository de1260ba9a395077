// Runs one file operation of the trusted list or the snapshot store on real files, for the reliability
// tests to stop, kill or starve it at chosen points:
//
//   qv_file_ops_helper trust|revoke|writeSign|restore PROGRAM_FOLDER EXECUTABLE [--stop] [--file-size-limit
//   N]
//
// --stop stops the process with SIGSTOP just before the operation, so a tracer counts only its steps.
// --file-size-limit sets RLIMIT_FSIZE with SIGXFSZ ignored, so writes past N bytes fail with EFBIG.
// Every write through the file layer is reported on standard output as "<target>\t<errno>", 0 for
// success, then "done"; all of it in one write at the end, so a killed run reports nothing.

#include "platform/linux/posix_files.h"
#include "reliability/file_operation.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The real file layer, noting what each write returned.
class ReportingFileSystem final : public qv::FileSystem {
public:
    bool isRegularFile(const std::string& path) override { return m_real.isRegularFile(path); }
    std::optional<qv::FileStamp> stamp(const std::string& path, qv::Links links) override {
        return m_real.stamp(path, links);
    }
    std::unique_ptr<qv::InputFile> openForReading(const std::string& path, qv::Links links) override {
        return m_real.openForReading(path, links);
    }
    std::error_code append(const std::string& path, std::string_view bytes) override {
        return note(path, m_real.append(path, bytes));
    }
    std::error_code replace(const std::string& path, const std::string& tempPath,
                            std::string_view bytes) override {
        return note(path, m_real.replace(path, tempPath, bytes));
    }
    std::error_code replaceWithCopy(const std::string& source, qv::Links sourceLinks,
                                    const std::string& target, qv::CopyMetadata metadata) override {
        return note(target, m_real.replaceWithCopy(source, sourceLinks, target, metadata));
    }
    std::error_code remove(const std::string& path) override { return note(path, m_real.remove(path)); }
    std::error_code makeFolder(const std::string& path, unsigned mode) override {
        return m_real.makeFolder(path, mode);
    }

    std::string report;

private:
    std::error_code note(const std::string& target, std::error_code error) {
        report.append(target).append("\t").append(std::to_string(error.value())).append("\n");
        return error;
    }

    qv::PosixFileSystem m_real;
};

int usage() {
    constexpr std::string_view text =
        "usage: qv_file_ops_helper trust|revoke|writeSign|restore PROGRAM_FOLDER "
        "EXECUTABLE [--stop] [--file-size-limit N]\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    const std::string operation = argv[1];
    const std::string programFolder = argv[2];
    const std::string executable = argv[3];
    bool stop = false;
    for (int i = 4; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--stop") {
            stop = true;
        } else if (arg == "--file-size-limit" && i + 1 < argc) {
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = std::strtoull(argv[++i], nullptr, 10);
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 3;
            }
        } else {
            return usage();
        }
    }

    ReportingFileSystem files;
    files.report.reserve(4096);
    if (stop) {
        ::raise(SIGSTOP);
    }
    if (!qv::test::runFileOperation(operation, files, programFolder, executable)) {
        return usage();
    }
    files.report.append("done\n");
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, files.report.data(), files.report.size());
    // No exit handlers: the leak checker would trace the process while a test's tracer holds it.
    ::_exit(0);
}

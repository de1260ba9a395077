#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::bench {

// A fresh folder under $TMPDIR (else /tmp), removed with everything in it when the object goes, and
// also when SIGINT, SIGTERM, SIGHUP or SIGABRT ends the benchmark while it exists. The path has its links
// resolved, so it is the form /proc/<pid>/exe reports for a program inside it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
    int m_slot = -1;
};

// Processes started for a benchmark: killed and reaped when the object goes, killed when a signal
// ends the benchmark.
class ChildProcesses {
public:
    ChildProcesses() = default;
    ~ChildProcesses() { stopAll(); }
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts `program` with `args` after argv[0], its standard streams on /dev/null. Throws when it
    // cannot.
    pid_t start(const std::string& program, const std::vector<std::string>& args);
    void stopAll();
    std::size_t size() const { return m_children.size(); }

private:
    struct Child {
        pid_t pid;
        int slot;
    };
    std::vector<Child> m_children;
};

// Runs `program` (looked up in PATH) with `args` to its end, its output on /dev/null: the status that
// waitpid reports, or -1 when it cannot be started.
int runToEnd(const std::string& program, const std::vector<std::string>& args);

// Writes `bytes` to a new file at `path` with `mode`. Throws when it cannot.
void writeNewFile(const std::string& path, std::string_view bytes, unsigned mode);

// The whole file. Throws when it cannot be read.
std::string readWholeFile(const std::string& path);

// For a benchmark that runs the monitor's windows: settings, autostart entries and the instance socket
// go to `folder`, never the user's, and no window shows (the offscreen platform, unless one was chosen).
// Called before the QApplication.
void keepDesktopIn(const ScratchFolder& folder);

} // namespace qv::bench

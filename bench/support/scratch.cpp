/*
 * Gives the benchmarks scratch folders, child processes and whole-file helpers, and cleans up
 * after them even when the process is ended by a signal. Each ScratchFolder makes a folder under
 * TMPDIR (or /tmp) and copies its resolved path into a fixed slot. Each child started by
 * ChildProcesses::start or runToEnd has its id put into a fixed table. On SIGINT, SIGTERM, SIGHUP
 * or SIGABRT the handler kills and reaps the listed children, removes the listed folders and
 * raises the signal again. On the normal paths each owner clears its own entries: the folder
 * destructor frees its slot, and stopAll and runToEnd clear a child's entry before reaping it.
 */
#include "support/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

// Passed to posix_spawn so that children inherit this process's environment, including the
// variables that keepDesktopIn sets.
extern char** environ;

namespace qv::bench {
namespace {

// What a signal handler must clean up. Fixed arrays, because the handler may not allocate.
constexpr int kMaxFolders = 8;
constexpr int kMaxChildren = 4096;

// kFilling keeps the handler, which reads only kReady slots, from reading a path that is still
// being copied in.
enum FolderSlot { kFree, kFilling, kReady };
char g_folders[kMaxFolders][PATH_MAX];
std::atomic<int> g_folderSlots[kMaxFolders];
// Zero marks a free entry; any other value is a child id that the handler will kill.
std::atomic<pid_t> g_children[kMaxChildren];

// Only async-signal-safe calls: the handler may interrupt anything. True when `name` is gone.
bool removeTree(int parentFd, const char* name) {
    // With O_NOFOLLOW, opening a symbolic link fails, so the link itself is unlinked and the
    // folder it points to is left alone; a plain file fails O_DIRECTORY in the same way.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return ::unlinkat(parentFd, name, 0) == 0;
    }
    // The alignment lets the records be read through the dirent64 cast below.
    alignas(dirent64) char buffer[8192];
    // Entries removed during a read may shift the rest, so passes repeat until one removes nothing;
    // an entry that cannot go ends them.
    for (bool removed = true; removed;) {
        removed = false;
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                // The offset moves on before "." and ".." are skipped, so the loop always
                // advances.
                at += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                    continue;
                }
                const bool gone = entry->d_type == DT_DIR ? removeTree(fd, entry->d_name)
                                                          : ::unlinkat(fd, entry->d_name, 0) == 0;
                removed = removed || gone;
            }
        }
    }
    ::close(fd);
    // This fails, and returns false, when an entry inside could not be removed.
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Runs with every signal blocked (sa_mask is filled). All children are killed before any is waited
// for, so they die together.
void cleanUpAndDie(int signal) {
    for (auto& child : g_children) {
        if (const pid_t pid = child.load(std::memory_order_acquire); pid > 0) {
            ::kill(pid, SIGKILL);
        }
    }
    // Reaped here too, rather than left to init as zombies.
    for (auto& child : g_children) {
        if (const pid_t pid = child.load(std::memory_order_acquire); pid > 0) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    for (int slot = 0; slot < kMaxFolders; ++slot) {
        if (g_folderSlots[slot].load(std::memory_order_acquire) == kReady) {
            removeTree(AT_FDCWD, g_folders[slot]);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installHandlers() {
    // call_once installs the handlers once, however many folders and children are made.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = cleanUpAndDie;
        ::sigfillset(&action.sa_mask);
        // SIGABRT too: a failed check in a library ends the benchmark that way.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) {
            ::sigaction(signal, &action, nullptr);
        }
    });
}

int takeChildSlot(pid_t pid) {
    for (int slot = 0; slot < kMaxChildren; ++slot) {
        pid_t empty = 0;
        // Swapping only from 0 means two threads can never take the same slot.
        if (g_children[slot].compare_exchange_strong(empty, pid, std::memory_order_acq_rel)) {
            return slot;
        }
    }
    return -1; // far more than any benchmark starts; such a child is only not killed by a signal
}

// The child reads from /dev/null and writes its output and errors there, so nothing it prints
// mixes with the benchmark's report.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&m_actions);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            ::posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null",
                                               fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
    }
    ~SpawnSetup() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// The pointers point into program and args, so they stay valid only while those strings live
// unchanged.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

ScratchFolder::ScratchFolder() {
    installHandlers();
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/qv-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is passed through data(). An
    // empty TMPDIR counts as unset.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    char resolved[PATH_MAX];
    // The path is made absolute because the handler removes it relative to whatever the current
    // folder is when the signal arrives.
    if (::realpath(pattern.c_str(), resolved) == nullptr) {
        const int error = errno;
        ::rmdir(pattern.c_str());
        throw std::system_error(error, std::generic_category(), "realpath " + pattern);
    }
    m_path = resolved;
    // The size check leaves room for the terminator. A folder that finds no free slot is removed
    // only by the destructor.
    for (int slot = 0; slot < kMaxFolders && m_path.size() < PATH_MAX; ++slot) {
        int expected = kFree;
        if (g_folderSlots[slot].compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
            std::memcpy(g_folders[slot], m_path.c_str(), m_path.size() + 1);
            g_folderSlots[slot].store(kReady, std::memory_order_release);
            m_slot = slot;
            break;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Errors are ignored, since a destructor must not throw.
    std::filesystem::remove_all(m_path, ignored);
    if (m_slot >= 0) {
        g_folderSlots[m_slot].store(kFree, std::memory_order_release);
    }
}

// posix_spawn does not search PATH, so program must be a path. A failed start throws and records
// nothing.
pid_t ChildProcesses::start(const std::string& program, const std::vector<std::string>& args) {
    installHandlers();
    std::vector<char*> argv = argvOf(program, args);
    const SpawnSetup setup;
    pid_t pid = -1;
    if (const int rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), nullptr, argv.data(), environ);
        rc != 0) {
        throw std::system_error(rc, std::generic_category(), "posix_spawn " + program);
    }
    m_children.push_back({pid, takeChildSlot(pid)});
    return pid;
}

void ChildProcesses::stopAll() {
    // All killed first, then reaped: one kill-and-wait at a time would serialise on the scheduler.
    for (const Child& child : m_children) {
        ::kill(child.pid, SIGKILL);
    }
    for (const Child& child : m_children) {
        // Out of the table before the reap, while the id cannot yet belong to anyone else.
        if (child.slot >= 0) {
            g_children[child.slot].store(0, std::memory_order_release);
        }
        reap(child.pid);
    }
    m_children.clear();
}

// posix_spawnp searches PATH. The result is -1 when the start fails, otherwise the raw waitpid
// status.
int runToEnd(const std::string& program, const std::vector<std::string>& args) {
    installHandlers();
    std::vector<char*> argv = argvOf(program, args);
    const SpawnSetup setup;
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), setup.actions(), nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    const int slot = takeChildSlot(pid);
    // Waited for without reaping, then out of the table, then reaped: until the reap the id cannot
    // belong to anyone else, so a signal handler never kills a stranger.
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, which keeps its id reserved.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    if (slot >= 0) {
        g_children[slot].store(0, std::memory_order_release);
    }
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid ? status : -1;
}

void writeNewFile(const std::string& path, std::string_view bytes, unsigned mode) {
    // O_EXCL makes an existing path an error instead of overwriting it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "create " + path);
    }
    // write may take only part of the bytes, so the loop continues from where it stopped.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "write " + path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The mode asked for, not the one the umask leaves.
    const bool modeSet = ::fchmod(fd, mode) == 0;
    // fchmod's errno is saved before close can change it; the error reported is close's when
    // fchmod succeeded, otherwise fchmod's.
    const int error = errno;
    if (::close(fd) != 0 || !modeSet) {
        throw std::system_error(modeSet ? errno : error, std::generic_category(), "finish " + path);
    }
}

std::string readWholeFile(const std::string& path) {
    // Binary mode passes the bytes through unchanged, as the copied executables need.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void keepDesktopIn(const ScratchFolder& folder) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::pair<const char*, std::string> places[] = {{"HOME", folder / "home"},
                                                          {"XDG_CONFIG_HOME", folder / "config"},
                                                          {"XDG_DATA_HOME", folder / "data"},
                                                          {"XDG_CACHE_HOME", folder / "cache"},
                                                          {"XDG_RUNTIME_DIR", folder / "runtime"}};
    for (const auto& [name, path] : places) {
        ::mkdir(path.c_str(), 0700);
        ::setenv(name, path.c_str(), 1);
    }
}

} // namespace qv::bench

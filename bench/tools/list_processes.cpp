// qv-list-processes: the process listing of the platform as a command, to set beside `ps -e -o pid=,comm=`.
// Prints the id and the executable's name of every process that can be opened, one per line.

#include "base/display_text.h"
#include "platform/linux/proc_processes.h"

#include <cstdio>
#include <string>

int main() {
    qv::LinuxProcesses processes;
    const auto ids = processes.processIds();
    if (!ids) {
        std::fprintf(stderr, "qv-list-processes: the running processes cannot be listed\n");
        return 1;
    }
    std::string out;
    for (const qv::ProcessId id : *ids) {
        if (const auto image = processes.image(id)) {
            out += std::to_string(id);
            out += ' ';
            out += qv::displayText(image->name);
            out += '\n';
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

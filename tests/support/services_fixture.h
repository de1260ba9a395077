#pragma once

// The platform's services as the monitor's tests give them: fakes, over the system's files in a folder
// of the test's own.

#include "app/services.h"
#include "platform/linux/posix_files.h"
#include "support/fake_platform.h"
#include "support/temp_folder.h"

#include <cstring>
#include <string>

namespace qv::test {

class ServicesFixture {
protected:
    ServicesFixture() { real.makeFolder(folder / "bin", 0755); }

    app::Services services() {
        return app::Services{processes,
                             tcpTable,
                             files,
                             launcher,
                             autostart,
                             flavour,
                             clock,
                             desktopEntries,
                             *icons,
                             history,
                             firstRun,
                             [this]() -> std::unique_ptr<ProcessEventSource> {
                                 auto source = std::make_unique<FakeEvents>();
                                 source->wakes = eventsWake;
                                 events = source.get();
                                 return source;
                             },
                             [this]() -> std::optional<std::string> { return refusal; }};
    }

    // A program in the test's folder, with bytes of its own.
    std::string program(const std::string& name) {
        const std::string path = folder / ("bin/" + name);
        writeFile(path, "bytes of " + name);
        return path;
    }

    // An established connection from process `owner` to a.b.c.d:port.
    void connect(ProcessId owner, std::uint64_t inode, const unsigned char (&address)[4],
                 std::uint16_t port) {
        TcpEntry entry;
        entry.state = TcpState::Established;
        std::memcpy(&entry.remoteAddress, address, sizeof address);
        const unsigned char networkOrder[2] = {static_cast<unsigned char>(port >> 8),
                                               static_cast<unsigned char>(port & 0xFF)};
        std::memcpy(&entry.remotePort, networkOrder, sizeof networkOrder);
        entry.inode = inode;
        if (!tcpTable.current) {
            tcpTable.current.emplace();
        }
        tcpTable.current->push_back(entry);
        tcpTable.owner[inode] = owner;
    }

    class NoIconFiles final : public IconFiles {
    public:
        std::optional<std::string> iconFile(const std::string&, const IconSearch&) const override {
            return std::nullopt;
        }
    };

    TempFolder folder;
    PosixFileSystem real;
    FaultyFileSystem files{real};
    FakeProcesses processes;
    FakeTcpTable tcpTable;
    FakeLauncher launcher;
    FakeAutostart autostart;
    FakeDesktopEntries desktopEntries;
    NoIconFiles noIcons;
    // Where the icons of desktop entries come from; none unless the test says.
    const IconFiles* icons = &noIcons;
    FakeEventLog history;
    FirstRun firstRun{{{"fw", "on"}}, {"/usr/bin/seeded-program"}};
    PosixFlavour flavour;
    FakeClock clock;
    // The event source of the monitor last made, and whether it offers to wake the monitor.
    FakeEvents* events = nullptr;
    bool eventsWake = false;
    // What the system check says; nothing when the system can be monitored.
    std::optional<std::string> refusal;
};

} // namespace qv::test

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// Process starts and ends seen since the last look. Counts rather than a queue: the monitor only needs
// to know whether any came, and counts cannot grow without bound on a busy machine.
struct ProcessEventCounts {
    std::uint64_t creations = 0; // a process started, or began running another program
    std::uint64_t deletions = 0; // a process ended
    std::uint64_t others = 0;    // anything else the source reports about processes

    bool startsOrEnds() const { return creations != 0 || deletions != 0; }
};

// A stream of process events, read on a thread of its own and handed over when asked.
class ProcessEventSource {
public:
    virtual ~ProcessEventSource() = default;

    // Starts watching. False when this kind of source cannot work here.
    virtual bool start() = 0;
    // What came since the last call; never blocks. Called on the window thread.
    virtual ProcessEventCounts takeEvents() = 0;
    // A short name for the kind of source, for the user and the logs of the benchmarks.
    virtual std::string kind() const = 0;
    // Asks the source to call `wake`, on its own thread, when a process starts or ends after a take found
    // none, so that the taker may rest between events instead of looking every tick. It is called once
    // until the next such take. False when the source cannot: then it must be asked every tick.
    // Taken by value: the sources that can wake keep `wake`, moved in.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual bool wakeOnArrival(std::function<void()> wake) {
        static_cast<void>(wake);
        return false;
    }
};

} // namespace qv

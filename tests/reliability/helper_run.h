#pragma once

#include "reliability/scene.h"

#include <chrono>
#include <optional>
#include <string>

namespace qv::test {

// How a run of the file operations helper is cut short. File steps are the system calls on the scene's
// files and folders (opens, reads, writes, syncs, renames, mode changes, removals, stats), counted from
// the operation's start, as the tracer sees them.
struct Interruption {
    enum class Kind {
        None,           // runs to its end, its file steps counted
        KillAfterStep,  // SIGKILL once `step` file steps are done (0: before the first)
        FailStep,       // file step `step` (from 1) fails with EIO instead of running
        KillAfterDelay, // SIGKILL `delay` after the operation starts, not traced
    };
    Kind kind = Kind::None;
    long step = 0;
    std::chrono::microseconds delay{};
};

// A run without tracing to its end, however slow the machine.
inline const Interruption kUntracedToTheEnd{Interruption::Kind::KillAfterDelay, 0, std::chrono::seconds(60)};

struct HelperResult {
    bool finished = false; // ran to its end and reported
    bool killed = false;
    long fileSteps = 0;                   // file steps seen, in traced runs
    std::chrono::microseconds duration{}; // from the start of the operation to its end, untraced runs
    WriteReport writes;
    std::string trouble; // what went wrong with the run itself, if anything
};

// Whether this process may trace its children (a locked-down container may forbid it).
bool canTrace();
// Whether file steps can be made to fail on this machine (registers are set by hand: x86-64 only).
bool canFailSteps();

// Runs the helper over `scene` (as laid out), under `fileSizeLimit` when one is given.
HelperResult runHelper(const Scene& scene, const Interruption& interruption,
                       std::optional<unsigned long long> fileSizeLimit = std::nullopt);

} // namespace qv::test

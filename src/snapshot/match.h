#pragma once

namespace qv {

// How two files stand to each other: an executable to its snapshot, above all.
enum class Match {
    Equal,
    Different,
    NotComparable, // either file is missing or cannot be read whole
};

} // namespace qv

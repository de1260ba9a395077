// qvmon with its timers running $QV_TIME_SCALE times as fast (1 unless set), so that an hour of its
// ticks, bursts and fallback scans passes in minutes (bench/memory_hour.sh).

#include "qvmon/linux_services.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int scale = 1;
    if (const char* text = std::getenv("QV_TIME_SCALE")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || value < 1 || value > 1000) {
            std::fprintf(stderr,
                         "qv-bench-fast-qvmon: QV_TIME_SCALE must be a whole number from 1 to 1000\n");
            return 2;
        }
        scale = static_cast<int>(value);
    }
    return qv::app::runQvmon(argc, argv, qv::app::Timings{}.fasterBy(scale));
}

/*
 * Turns how a worker process ended into words for the user's report: empty when it exited by
 * itself with status 0.
 */
#include "worker_process.h"

#include <cstring>

std::string DescribeAbnormalEnd(const TProcessEnd& end) {
    if (end.bySignal) {
        const char* name = strsignal(end.number);
        // When no name for the signal is available, only its number is given.
        return "was ended by signal " + std::to_string(end.number) + (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    if (end.number != 0) return "ended with status " + std::to_string(end.number);
    return "";
}

/*
 * Turns a TLocalTime into the fixed-width date, time and stamp texts that the controller writes,
 * and reads the system clock in the local time zone into a TLocalTime.
 */
#include "clock.h"

#include <cstdio>
#include <ctime>

namespace {

// Decimal text of at least `width` digits, zero-padded.
std::string Padded(int value, int width) {
    char buffer[16];
    // The width is passed as an argument to %0*d, and a wider value keeps all its digits: 7 with
    // width 2 gives "07", and 2013 with width 2 stays "2013".
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

}  // namespace

std::string DateText(const TLocalTime& time) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const bool validMonth = time.month >= 1 && time.month <= 12;
    return Padded(time.day, 2) + " " + (validMonth ? kMonths[time.month - 1] : "???") + " " +
           Padded(time.year, 4);
}

std::string TimeText(const TLocalTime& time) {
    return Padded(time.hour, 2) + ":" + Padded(time.minute, 2) + ":" + Padded(time.second, 2);
}

std::string StampText(const TLocalTime& time) { return DateText(time) + " " + TimeText(time); }

TLocalTime TSystemClock::Now() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so tm_year 113 and tm_mon 2 become 2013
    // and 3.
    return TLocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     local.tm_sec};
}

// The local date and time as the controller writes them into its files.
#pragma once

#include <string>

// A moment in local time, as on a calendar and a 24-hour clock.
struct TLocalTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The date as "%d %b %Y": two-digit day, English month abbreviation whatever
// the machine's locale, four-digit year ("05 Mar 2013").
std::string DateText(const TLocalTime& time);
// The time as "%H:%M:%S" ("14:07:59").
std::string TimeText(const TLocalTime& time);
// Date text, a blank and time text ("05 Mar 2013 14:07:59").
std::string StampText(const TLocalTime& time);

class TClock {
public:
    virtual ~TClock() = default;
    virtual TLocalTime Now() const = 0;
};

// The machine's clock in its local time zone.
class TSystemClock : public TClock {
public:
    TLocalTime Now() const override;
};

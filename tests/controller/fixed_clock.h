// A clock that stands still at a time the test chooses.
#pragma once

#include "clock.h"

// The moment the clock shows at first, and its stamp.
inline const TLocalTime kStartTime{2013, 3, 5, 14, 7, 59};
inline const char* const kStartStamp = "05 Mar 2013 14:07:59";

class TFixedClock : public TClock {
public:
    TLocalTime Now() const override { return now; }
    TLocalTime now = kStartTime;
};

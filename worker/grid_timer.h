// A periodic timer on a fixed grid: tick k falls k periods after creation,
// however long the waiter was busy in between.
#pragma once

#include <cstdint>

#include "io.h"

class GridTimer : public TickTimer {
public:
    GridTimer(MonotonicClock& clock, int64_t periodMs);
    void Wait() override;

private:
    int64_t TicksPassed();

    MonotonicClock& clock_;
    int64_t periodMs_;
    int64_t startMs_;
    int64_t consumed_ = 0;  // ticks already taken by earlier waits
};

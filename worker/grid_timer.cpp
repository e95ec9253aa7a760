#include "grid_timer.h"

GridTimer::GridTimer(MonotonicClock& clock, int64_t periodMs)
    : clock_(clock), periodMs_(periodMs > 0 ? periodMs : 1), startMs_(clock.NowMs()) {}

int64_t GridTimer::TicksPassed() {
    const int64_t elapsed = clock_.NowMs() - startMs_;
    return elapsed > 0 ? elapsed / periodMs_ : 0;
}

void GridTimer::Wait() {
    int64_t passed = TicksPassed();
    // A sleep may end early on some clocks; wait again until the tick is due.
    while (passed <= consumed_) {
        clock_.SleepUntilMs(startMs_ + (consumed_ + 1) * periodMs_);
        passed = TicksPassed();
    }
    consumed_ = passed;
}

// The small interfaces through which the worker reaches time and output, so
// that the batch loop runs the same against the platform and against tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fd_write.h"

// A monotonic millisecond clock that one can also sleep on.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual int64_t NowMs() = 0;
    // Returns once NowMs() has reached ms (at once when it already has).
    virtual void SleepUntilMs(int64_t ms) = 0;
};

// A periodic timer that the worker blocks on between batches.
class TickTimer {
public:
    virtual ~TickTimer() = default;
    // Returns once at least one tick has passed since the previous wait and
    // consumes every tick that has passed.
    virtual void Wait() = 0;
};

// Receives whole lines (without line end).
class LineSink {
public:
    virtual ~LineSink() = default;
    // One line: the pieces one after the other. They are taken from where
    // they are held, without a copy: a progress line may hold hundreds of
    // millions of letters. 0 when the whole line was written; otherwise the
    // error number (an errno value) that says why not, and the line is lost.
    virtual int WritePieces(std::span<const std::string_view> pieces) = 0;
    int WriteLine(std::string_view text) { return WritePieces({&text, 1}); }
    // What stays in the output of the last line when it was not written whole;
    // nothing after a whole line.
    virtual TLeftBehind LeftBehind() const { return TLeftBehind::nothing; }
};

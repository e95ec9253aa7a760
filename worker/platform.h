// The worker's platform layer on Linux: clock and output.
#pragma once

#include <string>

#include "io.h"

// steady_clock in milliseconds.
class SteadyClock : public MonotonicClock {
public:
    int64_t NowMs() override;
    void SleepUntilMs(int64_t ms) override;
};

// Writes each line followed by `lineEnd` to a file descriptor in one go
// (one writev of its pieces, as far as the descriptor takes them),
// unbuffered and untranslated, so the reader sees it at once. A descriptor
// that is set non-blocking and full for now (a pipe whose reader is slow)
// is waited for, as a blocking one would be. A line that the descriptor
// takes only in part is cut off a regular file again (TakeBackWritten), so
// that the file holds whole lines only; LeftBehind tells when it could not
// be.
class FdLineSink : public LineSink {
public:
    FdLineSink(int fd, std::string lineEnd);
    int WritePieces(std::span<const std::string_view> pieces) override;
    TLeftBehind LeftBehind() const override { return leftBehind_; }

private:
    int fd_;
    std::string lineEnd_;
    TLeftBehind leftBehind_ = TLeftBehind::nothing;
};

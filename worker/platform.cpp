#include "platform.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "fd_write.h"

int64_t SteadyClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepUntilMs(int64_t ms) {
    using namespace std::chrono;
    std::this_thread::sleep_until(steady_clock::time_point(milliseconds(ms)));
}

FdLineSink::FdLineSink(int fd, std::string lineEnd) : fd_(fd), lineEnd_(std::move(lineEnd)) {}

int FdLineSink::WritePieces(std::span<const std::string_view> pieces) {
    // Straight from where the pieces are held, in groups of up to kGroup
    // pieces (a line has fewer), the line end after the last.
    constexpr size_t kGroup = 8;
    iovec group[kGroup + 1];
    size_t lineBytes = 0;  // what the descriptor has taken of the line
    leftBehind_ = TLeftBehind::nothing;
    size_t i = 0;
    do {
        int count = 0;
        for (; i < pieces.size() && count < static_cast<int>(kGroup); ++i, ++count) {
            group[count] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
        }
        if (i == pieces.size()) group[count++] = {lineEnd_.data(), lineEnd_.size()};
        size_t written = 0;
        const bool whole = WriteAllPieces(fd_, group, count, written, TWhenFull::wait);
        lineBytes += written;
        if (!whole) {
            leftBehind_ = TakeBackWritten(fd_, lineBytes);
            return errno;
        }
    } while (i < pieces.size());
    return 0;
}

#include "platform.h"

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

void FdLineSink::WriteLine(const std::string& text) {
    // When nobody reads any more, the line is lost; the search goes on.
    const std::string line = text + lineEnd_;
    WriteAll(fd_, line.data(), line.size());
}

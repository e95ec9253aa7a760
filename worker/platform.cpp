#include "platform.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <limits.h>
#include <unistd.h>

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
    const std::string line = text + lineEnd_;
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody reads any more; the line is lost
        done += static_cast<size_t>(n);
    }
}

bool ChangeToProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    std::string dir(path, static_cast<size_t>(n));
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return false;
    dir.resize(slash == 0 ? 1 : slash);
    return ::chdir(dir.c_str()) == 0;
}

// Writing a progress line from its pieces: on the descriptor, byte for byte
// the text the worker wrote when it built each line whole.
#include "driver.h"
#include "fd_write.h"
#include "platform.h"
#include "search.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The line as the worker built it before (ProgressLine), kept as the
// reference: the whole line, ...
std::string OldProgressLine(const std::string& previousPath, const std::string& currentPath,
                            int64_t perfects, int64_t ms) {
    const std::string counts = std::to_string(perfects) + ";" + std::to_string(ms);
    std::string line;
    line.reserve(previousPath.size() + currentPath.size() + 2 + counts.size());
    line.append(previousPath).append(";").append(currentPath).append(";").append(counts);
    return line;
}

// ... then a copy with its line end, written in one go (FdLineSink).
std::string OldWrittenLine(const std::string& text) { return text + "\r\n"; }

// How ThroughPipe's pipe is written and read.
struct PipeUse {
    bool nonBlocking = false;  // the writing end set non-blocking
    int readerDelayMs = 0;     // the reader starts this late
};

// What `write` writes to a pipe, read by a thread of its own while it
// writes, as the controller reads the worker's lines.
std::string ThroughPipe(const std::function<void(int fd)>& write, const PipeUse& use = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return "(no pipe)";
    if (use.nonBlocking && ::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) return "(blocking pipe)";
    std::string received;
    std::thread reader([&received, fd = fds[0], delay = use.readerDelayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::vector<char> buf(1 << 16);
        for (;;) {
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            received.append(buf.data(), static_cast<size_t>(n));
        }
    });
    write(fds[1]);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    return received;
}

// Equal texts, without printing megabytes when they are not.
void ExpectSameBytes(const std::string& written, const std::string& expected) {
    ASSERT_EQ(written.size(), expected.size());
    const auto diff = std::mismatch(written.begin(), written.end(), expected.begin());
    EXPECT_TRUE(diff.first == written.end())
        << "first difference at byte " << (diff.first - written.begin());
}

TEST(ProgressLine, IsWrittenAsTheOldLineTextByteForByte) {
    // Field size 1000, whose walks run to hundreds of thousands of moves: a
    // line passes the pipe in many parts.
    constexpr int32_t kSize = 1000;
    WorkerShare share;
    share.fieldSize = kSize;
    share.endDirections = Codes("W");
    ASSERT_EQ(InitEngine(share), 0);
    ModuleSearchEngine engine(kSize);
    EXPECT_EQ(engine.LongestPath(), size_t{kSize} * kSize - 2);
    std::string previous, current;
    ASSERT_EQ(engine.Advance(2000000), 0);
    engine.CurrentPath(previous);
    // The letters are those the old line took from the engine's codes.
    EXPECT_EQ(previous, DirectionsToPath(CurrentDirections()));
    ASSERT_EQ(engine.Advance(2000000), 0);
    engine.CurrentPath(current);
    EXPECT_EQ(current, DirectionsToPath(CurrentDirections()));
    ASSERT_GT(previous.size(), size_t{1} << 18);
    ASSERT_NE(previous, current);

    struct Case {
        std::string previous, current;
        int64_t perfects, ms;
    };
    const std::vector<Case> cases = {
        {previous, current, 0, 9987},
        {"ESx-", previous, 5000000012, 0},  // a first line: the start path as given
        {current, "W" + std::string(130000, 'N'), 123, 45},  // a final line
        {"", "", 0, 0},
        {"", "W", INT64_MAX, INT64_MAX},
    };
    for (const Case& c : cases) {
        const std::string written = ThroughPipe([&c](int fd) {
            FdLineSink sink(fd, "\r\n");
            WriteProgressLine(sink, c.previous, c.current, c.perfects, c.ms);
        });
        ExpectSameBytes(written,
                        OldWrittenLine(OldProgressLine(c.previous, c.current, c.perfects, c.ms)));
    }
}

TEST(ProgressLine, OtherLinesKeepTheirText) {
    const std::string written = ThroughPipe([](int fd) {
        FdLineSink out(fd, "\r\n");
        out.WriteLine("ATTENTION: No error checking is done!");
        const std::string_view many[] = {"a", "", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        out.WritePieces(many);
        out.WritePieces({});
        FdLineSink err(fd, "\n");
        err.WriteLine("kivo_worker: x");
    });
    EXPECT_EQ(written, "ATTENTION: No error checking is done!\r\nabcdefghij\r\n\r\nkivo_worker: x\n");
}

// A pipe set non-blocking whose reader starts late: what fills it waits
// for the reader and arrives whole, none of it lost.
TEST(ProgressLine, WaitsForAFullNonBlockingPipe) {
    struct Case {
        const char* name;
        size_t letters;  // of each line
        int count;
    };
    const Case cases[] = {
        {"a line longer than the pipe holds", 130000, 1},
        {"more lines of a 9 x 9 field than the pipe holds", 181, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line(c.letters, 'N');
        int failed = 0;
        const std::string written = ThroughPipe(
            [&](int fd) {
                FdLineSink out(fd, "\r\n");
                for (int i = 0; i < c.count; ++i) failed += out.WriteLine(line) != 0 ? 1 : 0;
            },
            {.nonBlocking = true, .readerDelayMs = 300});
        EXPECT_EQ(failed, 0);
        std::string expected;
        for (int i = 0; i < c.count; ++i) expected.append(line).append("\r\n");
        ExpectSameBytes(written, expected);
    }
}

void Interrupted(int) {}

// A signal that interrupts writev after part of the pieces has gone: the
// rest follows, from where the writing stopped.
TEST(WriteAllPieces, GoesOnAfterPartialWrites) {
    struct sigaction action {};
    action.sa_handler = Interrupted;  // without SA_RESTART
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    itimerval every{{0, 500}, {0, 500}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

    std::vector<std::string> pieces;
    std::string expected;
    for (int i = 0; i < 7; ++i) {
        pieces.push_back(std::string(size_t{3} << (18 + i % 3), static_cast<char>('a' + i)));
        if (i == 2) pieces.back().clear();
        expected += pieces.back();
    }
    bool complete = false;
    const std::string written = ThroughPipe([&](int fd) {
        std::vector<iovec> vec;
        for (std::string& p : pieces) vec.push_back({p.data(), p.size()});
        complete = WriteAllPieces(fd, vec.data(), static_cast<int>(vec.size()));
    });

    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    EXPECT_TRUE(complete);
    ExpectSameBytes(written, expected);
}

}  // namespace

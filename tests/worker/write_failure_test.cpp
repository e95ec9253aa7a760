// A line that cannot be written whole: the worker ends with a message on
// standard error and status 2, and a regular file keeps whole lines only (or
// the message says that it does not). A full pipe is no such line.
#include "child_process.h"
#include "driver.h"
#include "fd_write.h"
#include "temp_files.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kWorker = KIVO_WORKER_PATH;

const std::string kFirstUsageLine = "Usage: kivo_worker [field size] [start path] [end path]";

TEST(LineWriteFailure, EndsTheWorkerWithAMessageAndStatus2) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        size_t refusedFrom;  // the first line of standard output refused
        int error;
        TLeftBehind left;    // what stays of the refused line
        const char* message;
    };
    const Case cases[] = {
        {"the final line of a share", {"kivo_worker", "5", "", "W"}, 0, ENOSPC,
         TLeftBehind::nothing,
         "kivo_worker: could not write a progress line: No space left on device"},
        {"the first usage line", {"kivo_worker"}, 0, EBADF, TLeftBehind::nothing,
         "kivo_worker: could not write the usage lines: Bad file descriptor"},
        {"the second usage line", {"kivo_worker", "5", "E"}, 1, EFBIG, TLeftBehind::nothing,
         "kivo_worker: could not write the usage lines: File too large"},
        {"a final line that could not be cut off", {"kivo_worker", "5", "", "W"}, 0, EFBIG,
         TLeftBehind::atEnd,
         "kivo_worker: could not write a progress line: File too large; the output ends in a "
         "partial line"},
        {"a usage line with another writer's line after it", {"kivo_worker"}, 0, EFBIG,
         TLeftBehind::inside,
         "kivo_worker: could not write the usage lines: File too large; the output holds a "
         "partial line, followed by what another writer has added"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        RecordingSink out(c.refusedFrom, c.error, c.left);
        RecordingSink err;
        WorkerIo io{clock, out, err, [] { return uint64_t{1} << 30; }};
        EXPECT_EQ(RunWorker(c.args, io), 2);
        EXPECT_EQ(err.lines, std::vector<std::string>{c.message});
        // Nothing is written after the refused line.
        EXPECT_EQ(out.attempts, c.refusedFrom + 1);
    }
}

// A file in memory (a regular file without a name) that cannot be made
// shorter, as one that may only be appended to; -1 when none is made.
int UnshrinkableFile() {
    const int fd = ::memfd_create("kivo-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// The whole content of the file open at `fd`.
std::string ContentAt(int fd) {
    std::string content;
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()))) > 0) {
        content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

// What a write left of a line is cut off the file again, as long as it is
// still the end of the file, and the next line follows the last whole one;
// the result says what stays of it.
TEST(TakeBackWritten, CutsOnlyWhatIsStillTheEndOfTheFile) {
    struct Case {
        const char* name;
        int flags;
        bool unshrinkable;          // a file that cannot be made shorter
        std::string appendedSince;  // by another writer, after the fragment
        off_t cutSince;             // by another writer, to this size; -1: not cut
        TLeftBehind left;
        std::string kept;
    };
    const Case cases[] = {
        {"writing", O_RDWR, false, "", -1, TLeftBehind::nothing, "whole\r\n"},
        {"appending", O_RDWR | O_APPEND, false, "", -1, TLeftBehind::nothing, "whole\r\n"},
        {"another writer appended since", O_RDWR | O_APPEND, false, "other\r\n", -1,
         TLeftBehind::inside, "whole\r\nfragother\r\n"},
        {"another writer cut it off", O_RDWR | O_APPEND, false, "", 7, TLeftBehind::nothing,
         "whole\r\n"},
        {"a file that cannot be made shorter", O_RDWR, true, "", -1, TLeftBehind::atEnd,
         "whole\r\nfrag"},
        {"appending to a file that cannot be made shorter", O_RDWR | O_APPEND, true, "", -1,
         TLeftBehind::atEnd, "whole\r\nfrag"},
    };
    const TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.In(c.name);
        const int fd = c.unshrinkable ? UnshrinkableFile()
                                      : ::open(path.c_str(), c.flags | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fcntl(fd, F_SETFL, c.flags & O_APPEND), 0);
        ASSERT_TRUE(WriteAll(fd, "whole\r\nfrag", 11));
        if (!c.appendedSince.empty()) {
            const int other = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(other, 0);
            EXPECT_TRUE(WriteAll(other, c.appendedSince.data(), c.appendedSince.size()));
            ::close(other);
        }
        if (c.cutSince >= 0) {
            ASSERT_EQ(::truncate(path.c_str(), c.cutSince), 0);
        }
        errno = ENOSPC;
        EXPECT_EQ(TakeBackWritten(fd, 4), c.left);
        EXPECT_EQ(errno, ENOSPC);  // the error of the failed write, to report
        EXPECT_EQ(ContentAt(fd), c.kept);
        EXPECT_TRUE(WriteAll(fd, "next\r\n", 6));
        EXPECT_EQ(ContentAt(fd), c.kept + "next\r\n");
        ::close(fd);
    }
    // What went into a pipe stays there.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_TRUE(WriteAll(fds[1], "frag", 4));
    EXPECT_EQ(TakeBackWritten(fds[1], 4), TLeftBehind::atEnd);
    char got[8] = {};
    EXPECT_EQ(::read(fds[0], got, sizeof got), 4);
    ::close(fds[0]);
    ::close(fds[1]);
}

// ---- the real worker, its standard output a file --------------------------------

// What stands in standard output's file before the worker writes to it.
const std::string kEarlier = "earlier line\r\n";

// Starts the worker with its standard output on the file at `path`, opened
// with `flags` at its end; `room`: the bytes its file-size limit lets the
// file grow by, -1 for no limit.
std::unique_ptr<ChildProcess> StartWritingTo(const std::string& path, int flags, long room,
                                             const std::vector<std::string>& args) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || ::lseek(fd, 0, SEEK_END) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return nullptr;
    }
    ChildOptions options;
    options.standardOutput = fd;
    if (room >= 0) options.fileSizeLimit = static_cast<long>(info.st_size) + room;
    auto worker = std::make_unique<ChildProcess>(kWorker, args, options);
    ::close(fd);
    return worker;
}

// The worker's end: `message` on standard error and status 2, or neither and
// status 0; its file holds `earlier` and then whole lines (CR LF), one for
// each of `lines`, which they begin with.
void ExpectEnd(ChildProcess* worker, const std::string& path, const std::string& earlier,
               const std::string& message, const std::vector<std::string>& lines) {
    ASSERT_NE(worker, nullptr);
    const ChildResult r = worker->Finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, message.empty() ? 0 : kExitWriteFailed);
    EXPECT_EQ(r.err, message.empty() ? "" : message + "\n");
    const std::string file = ReadFile(path);
    ASSERT_EQ(file.substr(0, earlier.size()), earlier);
    const std::vector<std::string> written = CrLfLines(file.substr(earlier.size()));
    ASSERT_EQ(written.size(), lines.size()) << file.substr(earlier.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(written[i].substr(0, lines[i].size()), lines[i]);
    }
}

TEST(WorkerWriteFailure, ALineThatCannotBeWrittenEndsTheWorkerAndLeavesWholeLines) {
    const std::string progress = "kivo_worker: could not write a progress line: ";
    const std::string usage = "kivo_worker: could not write the usage lines: ";
    const std::vector<std::string> share = {"kivo_worker", "5", "", "W"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int flags;                       // standard output's file opened so
        long room;                       // file-size limit; -1: none
        std::string message;             // empty: none, status 0
        std::vector<std::string> lines;  // the beginnings of those written
    };
    const std::vector<Case> cases = {
        {"a descriptor that takes no writes", share, O_RDONLY, -1,
         progress + "Bad file descriptor", {}},
        {"the limit cuts the line", share, O_WRONLY, 5, progress + "File too large", {}},
        {"the limit leaves no room, appending", share, O_WRONLY | O_APPEND, 0,
         progress + "File too large", {}},
        {"a long line cut far into it", {"kivo_worker", "5", std::string(100000, 'N'), "W"},
         O_WRONLY, 70000, progress + "File too large", {}},
        {"room for the line", share, O_WRONLY | O_APPEND, 1000, "", {";W;412;"}},
        {"the usage lines, the second cut", {"kivo_worker"}, O_WRONLY | O_APPEND,
         static_cast<long>(kFirstUsageLine.size()) + 2 + 5, usage + "File too large",
         {kFirstUsageLine}},
        {"the usage lines to a descriptor that takes no writes", {"kivo_worker"}, O_RDONLY, -1,
         usage + "Bad file descriptor", {}},
    };
    const TTempDir dir;
    // A share's worker waits a second for its first batch: run them all at once.
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir.In(std::to_string(i));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_TRUE(fd >= 0 && WriteAll(fd, kEarlier.data(), kEarlier.size()));
        ::close(fd);
        workers.push_back(StartWritingTo(path, cases[i].flags, cases[i].room, cases[i].args));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectEnd(workers[i].get(), dir.In(std::to_string(i)), kEarlier, cases[i].message,
                  cases[i].lines);
    }
}

// What the file-size limit lets the worker write of its line stays when the
// file cannot be made shorter, and the message says so.
TEST(WorkerWriteFailure, APartialLineThatCannotBeCutOffIsNamedInTheMessage) {
    const std::string message =
        "kivo_worker: could not write a progress line: File too large; the output ends in a "
        "partial line\n";
    constexpr long kRoom = 5;
    const int flags[] = {0, O_APPEND};
    std::vector<int> files;
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (const int f : flags) {
        const int fd = UnshrinkableFile();
        ASSERT_GE(fd, 0);
        files.push_back(fd);
        ASSERT_TRUE(WriteAll(fd, kEarlier.data(), kEarlier.size()));
        ASSERT_EQ(::fcntl(fd, F_SETFL, f), 0);
        ChildOptions options;
        options.standardOutput = fd;
        options.fileSizeLimit = static_cast<long>(kEarlier.size()) + kRoom;
        workers.push_back(std::make_unique<ChildProcess>(
            kWorker, std::vector<std::string>{"kivo_worker", "5", "", "W"}, options));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(flags[i] == O_APPEND ? "appending" : "writing");
        const ChildResult r = workers[i]->Finish();
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitStatus, kExitWriteFailed);
        EXPECT_EQ(r.err, message);
        // The first bytes of the final line ";W;412;<ms>".
        EXPECT_EQ(ContentAt(files[i]), kEarlier + ";W;41");
        ::close(files[i]);
    }
}

// ---- a full file system ---------------------------------------------------------

// A small file system (tmpfs, `size` as its mount option gives it) at `dir`,
// mounted in a mount namespace of this process's own, so that nobody else
// sees it and nothing is left mounted should the process end early; unmounted
// at the end of its scope. Where mounting is not allowed (no root, a
// container), `refusal` says what failed.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& dir, const char* size) : dir_(dir) {
        static const bool ownNamespace =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const std::string options = std::string("size=") + size;
        if (!ownNamespace) {
            refusal = "no mount namespace of its own";
        } else if (::mkdir(dir.c_str(), 0700) != 0 ||
                   ::mount("kivo-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.c_str()) != 0) {
            refusal = "tmpfs not mounted";
        } else {
            mounted_ = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    std::string refusal;

private:
    std::string dir_;
    bool mounted_ = false;
};

// Writes pages to a new file at `path` until the file system is full;
// `pagesLeft` of them are then given back.
bool Fill(const std::string& path, off_t pagesLeft) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string page(4096, 'f');
    off_t size = 0;
    while (WriteAll(fd, page.data(), page.size())) size += 4096;
    const bool full = errno == ENOSPC && ::ftruncate(fd, size - pagesLeft * 4096) == 0;
    ::close(fd);
    return full;
}

TEST(WorkerWriteFailure, AFullFileSystemKeepsWholeLines) {
    const std::string message = "kivo_worker: could not write a progress line: No space left on device";
    struct Case {
        const char* name;
        std::string earlier;  // the output file's page holds nothing more
        off_t pagesLeft;
        std::string start;
    };
    const Case cases[] = {
        {"nothing fits", std::string(4094, 'x') + "\r\n", 0, ""},
        {"a part of the line fits", kEarlier, 1, std::string(20000, 'N')},
    };
    const TTempDir dir;
    std::vector<std::unique_ptr<SmallFileSystem>> fileSystems;
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string mountPoint = dir.In(std::to_string(i));
        fileSystems.push_back(std::make_unique<SmallFileSystem>(mountPoint, "64k"));
        if (!fileSystems.back()->refusal.empty()) GTEST_SKIP() << fileSystems.back()->refusal;
        const std::string path = mountPoint + "/out.txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_TRUE(fd >= 0 && WriteAll(fd, cases[i].earlier.data(), cases[i].earlier.size()));
        ::close(fd);
        ASSERT_TRUE(Fill(mountPoint + "/filler", cases[i].pagesLeft));
        workers.push_back(
            StartWritingTo(path, O_WRONLY, -1, {"kivo_worker", "5", cases[i].start, "W"}));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectEnd(workers[i].get(), dir.In(std::to_string(i)) + "/out.txt", cases[i].earlier,
                  message, {});
    }
}

// ---- standard output a non-blocking pipe --------------------------------------

// Returns once the pipe read at `readFd` is full or the process `pid` has
// ended (it is not reaped).
void WaitUntilFullOrEnded(int readFd, pid_t pid) {
    const int capacity = ::fcntl(readFd, F_GETPIPE_SZ);
    for (;;) {
        int unread = 0;
        siginfo_t ended{};
        if (::ioctl(readFd, FIONREAD, &unread) != 0 || unread >= capacity ||
            ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Standard output a pipe set non-blocking, as some launchers and event loops
// hand it over, and a line twice as long as the pipe holds: a full pipe is
// waited for, while a reader that goes away ends the worker as with a
// blocking pipe.
TEST(WorkerFullPipe, IsWaitedForUnlessTheReaderGoesAway) {
    const std::string start(130000, 'N');
    struct Case {
        const char* name;
        bool readerGoesAway;  // once the pipe is full; otherwise it reads late
        bool ignorePipeSignal;
        int signal;
        int exitStatus;
        std::string err;
        size_t lines;  // whole lines that reach the reader
    };
    const Case cases[] = {
        {"a reader that starts late", false, false, 0, 0, "", 1},
        {"a reader that goes away", true, false, SIGPIPE, -1, "", 0},
        {"a reader that goes away, SIGPIPE ignored", true, true, 0, kExitWriteFailed,
         "kivo_worker: could not write a progress line: Broken pipe; the output ends in a "
         "partial line\n",
         0},
    };
    // A share's worker waits a second for its first batch: run them all at once.
    std::vector<int> readEnds;
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
        readEnds.push_back(fds[0]);
        ChildOptions options;
        options.standardOutput = fds[1];
        options.ignorePipeSignal = c.ignorePipeSignal;
        workers.push_back(std::make_unique<ChildProcess>(
            kWorker, std::vector<std::string>{"kivo_worker", "5", start, "W"}, options));
        ::close(fds[1]);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        WaitUntilFullOrEnded(readEnds[i], workers[i]->pid());
        std::string received;
        if (c.readerGoesAway) {
            ::close(readEnds[i]);
        } else {
            // Later still: the worker meets the full pipe before anything is read.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            char buffer[1 << 16];
            ssize_t got = 0;
            while ((got = ::read(readEnds[i], buffer, sizeof buffer)) > 0) {
                received.append(buffer, static_cast<size_t>(got));
            }
            ::close(readEnds[i]);
        }
        const ChildResult r = workers[i]->Finish();
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.err, c.err);
        const std::vector<std::string> lines = CrLfLines(received);
        EXPECT_EQ(lines.size(), c.lines);
        if (c.lines > 0 && lines.size() == c.lines) {
            EXPECT_EQ(CheckedPerfectSum(lines, start, "W"), 412);
        }
    }
}

}  // namespace

// The whole program: the real kivo executable in a program directory of its
// own, and the controller's start-up, event loop and shutdown run in a child
// of the test with runs of a stand-in worker.
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>

#include <algorithm>
#include <optional>

#include "app.h"
#include "gui_support.h"

extern char** environ;

namespace {

using Lines = std::vector<std::string>;

// A program directory with kivo and the worker in it.
class TProgramDir {
public:
    explicit TProgramDir(const std::string& worker) {
        path = std::filesystem::canonical(dir_.path()).string();
        std::filesystem::copy_file(KIVO_PROGRAM, path + "/kivo");
        std::filesystem::copy_file(worker, path + "/kivo_worker");
    }
    std::string In(const std::string& name) const { return path + "/" + name; }
    std::string path;

private:
    TTempDir dir_;
};

// The real kivo, started from another directory on Qt's window-less platform.
class TKivoProcess {
public:
    explicit TKivoProcess(const TProgramDir& dir) {
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = dir.In("kivo");
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // What it writes is kept in its directory.
        const std::string out = dir.In("out.txt");
        const std::string err = dir.In("err.txt");
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TKivoProcess() {
        if (pid > 0 && !waited_) {
            kill(pid, SIGKILL);
            Wait();
        }
    }
    // The exit status, or 128 + the signal that ended it.
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_t pid = -1;

private:
    bool waited_ = false;
};

TEST(LifeTest, TheProgramKeepsItsFilesWhileItRunsAndEndsCleanlyOnSigterm) {
    const TProgramDir dir(KIVO_WORKER);
    TKivoProcess kivo(dir);
    ASSERT_GT(kivo.pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Exists(dir.In("~kivo.temp")); }));
    EXPECT_TRUE(Exists(dir.In("kivo.ini")));
    EXPECT_TRUE(Exists(dir.In("log/toc.txt")));
    EXPECT_EQ(ReadFile(dir.In("kivo.ini")).rfind("# config file for " + dir.In("kivo") + "\r\n", 0), 0u);
    // Caught from the start, the signal waits for the event loop.
    kill(kivo.pid, SIGTERM);
    EXPECT_EQ(kivo.Wait(), 0);
    EXPECT_FALSE(Exists(dir.In("~kivo.temp")));
    EXPECT_EQ(ReadFile(dir.In("log/toc.txt")), "");
}

// The directory a process works in, empty when it cannot be read.
std::string WorkingDirectoryOf(pid_t pid) {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    return error ? std::string() : cwd.string();
}

TEST(LifeTest, ASigtermDuringTheStartUpEndsTheProgramThroughItsExitPath) {
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        const TProgramDir dir(KIVO_WORKER);
        TKivoProcess kivo(dir);
        ASSERT_GT(kivo.pid, 0);
        // The program enters its own directory right at the start of main,
        // long before its window exists; the signal follows at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (WorkingDirectoryOf(kivo.pid) != dir.path) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        kill(kivo.pid, SIGTERM);
        EXPECT_EQ(kivo.Wait(), 0);
        EXPECT_FALSE(Exists(dir.In("~kivo.temp")));
    }
}

TEST(LifeTest, AKilledProgramLeavesItsMarkerAndTheNextStartReportsIt) {
    const TProgramDir dir(KIVO_WORKER);
    {
        TKivoProcess kivo(dir);
        ASSERT_TRUE(WaitFor([&] { return Exists(dir.In("~kivo.temp")); }));
        const std::string stamp = ReadFile(dir.In("~kivo.temp"));
        kill(kivo.pid, SIGKILL);
        EXPECT_EQ(kivo.Wait(), 128 + SIGKILL);
        ASSERT_TRUE(Exists(dir.In("~kivo.temp")));
        EXPECT_EQ(ReadFile(dir.In("~kivo.temp")), stamp);
    }
    // The next start logs the crash before its message box holds it up.
    TKivoProcess next(dir);
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile(dir.In("log/toc.txt")).find(": A crash of the program started ") != std::string::npos;
    }));
}

// The controller of a child process, with two runs of a stand-in worker that
// print a line each and then wait; `end` ends it. The controller leads a
// process group of its own, as a shell makes a program it starts.
void RunTwoRunsThen(const std::function<void(TMainWindow&)>& end) {
    setpgid(0, 0);
    std::filesystem::current_path(getenv("KIVO_LIFE_DIR"));
    QTimer::singleShot(0, [end] {
        TMainWindow* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = dynamic_cast<TMainWindow*>(widget)) window = found;
        }
        if (window == nullptr) std::_Exit(3);
        auto field = [window](TGadget g) { return static_cast<QLineEdit*>(window->Gadget(g)); };
        for (const char* initial : {"E", "S"}) {
            QTest::keyClicks(field(TGadget::initialField), initial);
            QTest::keyClicks(field(TGadget::finalField), "W");
            QTest::mouseClick(window->Gadget(TGadget::startButton), Qt::LeftButton);
            QTest::mouseClick(window->Gadget(TGadget::addWorkerButton), Qt::LeftButton);
        }
        if (!WaitFor([] { return Exists("printed-E") && Exists("printed-S"); })) std::_Exit(4);
        end(*window);
    });
    ControllerMain();
}

class LifeRunsTest : public testing::Test {
protected:
    void SetUp() override {
        // The child of a death test runs the test anew: it takes the
        // parent's directory instead of making its own.
        if (const char* inherited = getenv("KIVO_LIFE_DIR")) {
            path_ = inherited;
            return;
        }
        dir_ = std::make_unique<TTempDir>();
        path_ = std::filesystem::canonical(dir_->path()).string() + ProgramDirName();
        std::filesystem::create_directories(path_);
        std::filesystem::copy_file(KIVO_FAKE_WORKER, path_ + "/kivo_worker");
        for (const char* initial : {"E", "S"}) {
            WriteFile(path_ + "/script-" + initial + ".txt",
                      std::string("line ") + initial + ";" + initial + "N;7;1\ntouch printed-" + initial + "\nhang\n");
        }
        setenv("KIVO_LIFE_DIR", path_.c_str(), 1);
    }
    void TearDown() override { unsetenv("KIVO_LIFE_DIR"); }
    // The program directory within the temporary one.
    virtual std::string ProgramDirName() const { return ""; }
    std::string In(const std::string& name) const { return path_ + "/" + name; }

    // Both runs ended with "closed" in tab order, and nothing is left.
    void ExpectBothRunsClosed() {
        EXPECT_EQ(ReadFile(In("log/log1.txt")), "E;EN;7;1\r\n# closed\r\n");
        EXPECT_EQ(ReadFile(In("log/log2.txt")), "S;SN;7;1\r\n# closed\r\n");
        const std::string toc = ReadFile(In("log/toc.txt"));
        const size_t first = toc.find(" E-EN (log/log1.txt) [closed]: 7\r\n");
        const size_t second = toc.find(" S-SN (log/log2.txt) [closed]: 7\r\n");
        EXPECT_NE(first, std::string::npos) << toc;
        EXPECT_NE(second, std::string::npos) << toc;
        EXPECT_LT(first, second) << toc;
        EXPECT_FALSE(Exists(In("~controller_gui_tests.temp")));
        EXPECT_TRUE(WaitFor([&] { return !StandInAlive(In("pid-E.txt")) && !StandInAlive(In("pid-S.txt")); }));
    }

    std::unique_ptr<TTempDir> dir_;
    std::string path_;
};

TEST_F(LifeRunsTest, TheCloseBoxEndsEveryRunAsClosedAndTheProgramWithStatus0) {
    EXPECT_EXIT(RunTwoRunsThen([](TMainWindow& window) { window.close(); }), testing::ExitedWithCode(0), "");
    ExpectBothRunsClosed();
}

TEST_F(LifeRunsTest, SigtermEndsEveryRunAsClosedAndTheProgramWithStatus0) {
    EXPECT_EXIT(RunTwoRunsThen([](TMainWindow&) { raise(SIGTERM); }), testing::ExitedWithCode(0), "");
    ExpectBothRunsClosed();
}

// Ctrl+C in the terminal, or the terminal closed: the signal goes to the
// controller's whole process group.
class LifeGroupSignalTest : public LifeRunsTest, public testing::WithParamInterface<int> {};

TEST_P(LifeGroupSignalTest, ReachesTheControllerAloneWhichEndsEveryRunAsClosed) {
    const int signal = GetParam();
    // The pause gives a signal that reached the workers time to end them
    // before the controller reads what they wrote.
    EXPECT_EXIT(RunTwoRunsThen([signal](TMainWindow&) {
                    kill(0, signal);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }),
                testing::ExitedWithCode(0), "");
    ExpectBothRunsClosed();
}

INSTANTIATE_TEST_SUITE_P(Terminal, LifeGroupSignalTest, testing::Values(SIGINT, SIGHUP, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(LifeRunsTest, AWorkerThatWritesWithoutPauseLeavesTheShutdownItsWay) {
    WriteFile(In("script-E.txt"), "touch printed-E\nflood\n");
    WriteFile(In("kivo.ini"), "maxLines = 1000000\n");  // one log file for the whole run
    // The event loop runs its ticks for a while before the signal.
    EXPECT_EXIT(RunTwoRunsThen([](TMainWindow&) { QTimer::singleShot(2500, [] { raise(SIGTERM); }); }),
                testing::ExitedWithCode(0), "");
    const std::string log = ReadFile(In("log/log1.txt"));
    std::string expected;
    for (uint64_t k = 0; expected.size() < log.size(); ++k) expected += "E;E;1;" + std::to_string(k) + "\r\n";
    const size_t end = log.rfind("# closed\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end + 10, log.size());
    EXPECT_EQ(log.substr(0, end), expected.substr(0, end));
    const size_t lines = static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) - 1;
    EXPECT_NE(ReadFile(In("log/toc.txt")).find("(log/log1.txt) [closed]: " + std::to_string(lines) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return !StandInAlive(In("pid-E.txt")); }));
}

// RunTwoRunsThen under a file-size limit, which the program's own process
// gets with the signal's default action, as a shell hands both on; ends with
// SIGTERM once a run has ended as "log error".
void RunTwoRunsUnderAFileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(5);
    RunTwoRunsThen([](TMainWindow& window) {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (ReadFile("log/toc.txt").find("[log error]") == std::string::npos) return;
            poll->stop();
            raise(SIGTERM);
        });
        poll->start(10);
    });
}

// Started under a file-size limit, as some machines start every program: a
// log file that reaches it fails as on a full disk, with whole lines, and the
// program goes on and ends through its exit path.
TEST_F(LifeRunsTest, ALogFileThatReachesTheFileSizeLimitEndsItsRunAsLogError) {
    constexpr rlim_t kLimit = 8192;
    constexpr int kLogged = kLimit / 10;  // lines of 10 bytes with their CR LF
    std::string script;
    for (int k = 0; k < 1000; ++k) script += "line E;EN;1;0\n";
    WriteFile(In("script-E.txt"), script + "touch printed-E\nhang\n");
    EXPECT_EXIT(RunTwoRunsUnderAFileSizeLimit(kLimit), testing::ExitedWithCode(0),
                "Failed to write to the log file 'log/log1\\.txt'\\.\nWorker 1 has ended its run; its run line reads:\n"
                "[^\n]* E-EN \\(log/log1\\.txt\\) \\[log error\\]: " + std::to_string(kLogged) + "\n");
    std::string logged;
    for (int k = 0; k < kLogged; ++k) logged += "E;EN;1;0\r\n";
    EXPECT_EQ(ReadFile(In("log/log1.txt")), logged);
    EXPECT_EQ(ReadFile(In("log/log2.txt")), "S;SN;7;1\r\n# closed\r\n");
    const std::string toc = ReadFile(In("log/toc.txt"));
    EXPECT_NE(toc.find(" E-EN (log/log1.txt) [log error]: " + std::to_string(kLogged) + "\r\n"), std::string::npos)
        << toc;
    EXPECT_NE(toc.find(" S-SN (log/log2.txt) [closed]: 7\r\n"), std::string::npos) << toc;
    EXPECT_FALSE(Exists(In("~controller_gui_tests.temp")));
    EXPECT_TRUE(WaitFor([&] { return !StandInAlive(In("pid-E.txt")) && !StandInAlive(In("pid-S.txt")); }));
}

// A program directory whose path is no valid UTF-8.
class LifeOddDirTest : public LifeRunsTest {
protected:
    std::string ProgramDirName() const override { return "/kivo-\xff\xfe"; }
};

TEST_F(LifeOddDirTest, TheWorkerStartsFromAProgramDirectoryOfAnyBytes) {
    EXPECT_EXIT(RunTwoRunsThen([](TMainWindow& window) { window.close(); }), testing::ExitedWithCode(0), "");
    ExpectBothRunsClosed();
}

TEST_F(LifeRunsTest, AKilledControllerLeavesItsMarkerAndNoWorkerComputesOn) {
    EXPECT_EXIT(RunTwoRunsThen([](TMainWindow&) { raise(SIGKILL); }), testing::KilledBySignal(SIGKILL), "");
    EXPECT_TRUE(Exists(In("~controller_gui_tests.temp")));
    EXPECT_TRUE(WaitFor([&] { return !StandInAlive(In("pid-E.txt")) && !StandInAlive(In("pid-S.txt")); }));
    // The runs never ended: no run line.
    EXPECT_EQ(ReadFile(In("log/toc.txt")), "");
}

// The overview file of a disk that is full: the runs end as closed, and
// each run line goes to standard error with what failed. The overview file
// has no room left for a run line, the new log files have.
class LifeRunsOnAFullDiskTest : public LifeRunsTest {
protected:
    static constexpr size_t kRoom = 64 * 1024;
    void SetUp() override {
        LifeRunsTest::SetUp();
        // Also run in the child of the death test, where it is there already.
        std::error_code ignored;
        std::filesystem::create_directory(In("log"), ignored);
        if (!Exists(In("log/toc.txt"))) WriteFile(In("log/toc.txt"), std::string(kRoom - 10, 'x'));
        full_.emplace(kRoom);
        if (!full_->active()) GTEST_SKIP() << "no file size limit here";
    }
    void TearDown() override {
        full_.reset();
        LifeRunsTest::TearDown();
    }
    void ExpectRunsClosedAndNoMarker() {
        EXPECT_EQ(ReadFile(In("log/log1.txt")), "E;EN;7;1\r\n# closed\r\n");
        EXPECT_EQ(ReadFile(In("log/log2.txt")), "S;SN;7;1\r\n# closed\r\n");
        EXPECT_FALSE(Exists(In("~controller_gui_tests.temp")));
        EXPECT_EQ(ReadFile(In("log/toc.txt")), std::string(kRoom - 10, 'x'));
    }
    std::optional<TFileSizeLimit> full_;
    static constexpr const char* kLostRunLines =
        "Failed to write to 'log/toc\\.txt'\\.\nWorker 1 has ended its run; its run line reads:\n"
        "[^\n]* E-EN \\(log/log1\\.txt\\) \\[closed\\]: 7\n.*"
        "Failed to write to 'log/toc\\.txt'\\.\nWorker 2 has ended its run; its run line reads:\n"
        "[^\n]* S-SN \\(log/log2\\.txt\\) \\[closed\\]: 7\n";
};

TEST_F(LifeRunsOnAFullDiskTest, TheCloseBoxWritesTheLostRunLinesToStandardError) {
    EXPECT_EXIT(RunTwoRunsThen([](TMainWindow& window) { window.close(); }), testing::ExitedWithCode(0),
                kLostRunLines);
    ExpectRunsClosedAndNoMarker();
}

TEST_F(LifeRunsOnAFullDiskTest, SigtermWritesTheLostRunLinesToStandardError) {
    EXPECT_EXIT(RunTwoRunsThen([](TMainWindow&) { raise(SIGTERM); }), testing::ExitedWithCode(0), kLostRunLines);
    ExpectRunsClosedAndNoMarker();
}

}  // namespace

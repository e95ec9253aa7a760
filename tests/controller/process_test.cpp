// Tests that watch a whole process: the program directory, the end hooks on
// each way of ending, fatal errors, a controller that was killed, special
// files at start and two controllers that log into one directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "fixed_clock.h"
#include "test_support.h"
#include "text_files.h"

namespace {

// Outcome of one finished child. status stays -1 unless the child exited normally, and signal
// stays 0 unless a signal ended it. out and err stay empty when Finish returns early because there
// was no child or waitpid failed.
struct TRun {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended the process
    bool timedOut = false;  // killed because it had not ended in time
    // Whole content of the child's standard output file, read only after the child has ended.
    std::string out;
    std::string err;
};

// The program started with the arguments in the directory `cwd`; what it
// writes to standard output and standard error is collected.
class TChild {
public:
    // argv is built before fork, so after fork the child only opens, duplicates, changes directory
    // and execs. argv[0] is the program path, and the vector ends in the null pointer that execv
    // needs. Any failure in the child, including a failed exec, ends it with status 127, which
    // Finish reports as an ordinary exit status.
    TChild(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
        const std::string outPath = OutPath();
        const std::string errPath = ErrPath();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // In the parent, pid_ holds the child's id. If fork fails it holds -1, and Finish then
        // returns a TRun with its defaults.
        pid_ = fork();
        if (pid_ == 0) {
            // Output goes to files, which unlike a pipe never fill up, so a child that writes much
            // never blocks while Finish sleeps between polls.
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Both files are opened before chdir, so a relative capture path still resolves
            // against the test's own directory and not against `cwd`.
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(127);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    // Copies are forbidden: two owners would both wait for, and kill, the same pid and share one
    // capture directory.
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    // A zero deadline kills a child that is still running and reaps it, so no test leaves a
    // process or zombie behind. After an explicit Finish, pid_ is -1 and this does nothing.
    ~TChild() { Finish(std::chrono::seconds(0)); }

    // Waits until the child has ended; one that is still running after
    // `deadline` is killed.
    TRun Finish(std::chrono::seconds deadline = std::chrono::seconds(60)) {
        TRun run;
        // Already finished, or fork failed: there is nothing to wait for and nothing is read.
        if (pid_ <= 0) return run;
        const auto until = std::chrono::steady_clock::now() + deadline;
        int wstatus = 0;
        pid_t ended = 0;
        // Polls with WNOHANG every 5 ms instead of a blocking wait so that the deadline can be
        // checked. With a zero deadline waitpid is tried exactly once.
        while ((ended = waitpid(pid_, &wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // ended stays 0 only when the deadline passed with the child alive. A waitpid error gives
        // -1 and skips the kill. SIGKILL cannot be caught, so the blocking waitpid that follows
        // returns.
        if (ended == 0) {
            run.timedOut = true;
            kill(pid_, SIGKILL);
            ended = waitpid(pid_, &wstatus, 0);
        }
        // Cleared before any early return, so neither a second Finish nor the destructor waits on
        // this pid again.
        pid_ = -1;
        // waitpid failed: status, signal and the output fields keep their defaults.
        if (ended <= 0) return run;
        // Exactly one of these two holds. A child ended by a signal keeps status -1, which the
        // kill cases expect.
        if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
        run.out = ReadFile(OutPath());
        run.err = ReadFile(ErrPath());
        return run;
    }

private:
    std::string OutPath() const { return capture_.path() + "/out"; }
    std::string ErrPath() const { return capture_.path() + "/err"; }

    TTempDir capture_;
    pid_t pid_ = -1;
};

// Runs the program with the arguments in the directory `cwd` to its end.
TRun RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    // The temporary TChild lives to the end of the full expression, so Finish runs with its
    // 60-second default, and the destructor then finds pid_ cleared.
    return TChild(program, args, cwd).Finish();
}

// Each case ends the probe in one way. Output "second hook" before "first hook" shows the hooks
// run newest first on exit, on failure and on return from main. SIGKILL leaves no output, because
// no hook runs, and status -1.
TEST(EndHooksTest, RunNewestFirstOnEveryOrderlyExitButNotWhenKilled) {
    struct Case {
        const char* end;
        int status;
        int signal;
        const char* out;
    };
    const Case cases[] = {
        {"exit", 0, 0, "second hook\nfirst hook\n"},
        {"fail", 255, 0, "second hook\nfirst hook\n"},
        {"return", 0, 0, "second hook\nfirst hook\n"},
        {"kill", -1, SIGKILL, ""},
    };
    TTempDir cwd;
    for (const Case& c : cases) {
        const TRun run = RunProcess(KIVO_PROBE, {"hooks", c.end}, cwd.path());
        EXPECT_EQ(run.status, c.status) << c.end;
        EXPECT_EQ(run.signal, c.signal) << c.end;
        EXPECT_EQ(run.out, c.out) << c.end;
    }
}

// The probe copied into an empty program directory as "kivo", started from
// another directory.
class ControllerProcessTest : public testing::Test {
protected:
    // canonical turns the temporary path into an absolute one without links, so program_ can match
    // the full program path that the settings header is expected to show below.
    void SetUp() override {
        program_ = std::filesystem::canonical(dir_.path()).string() + "/kivo";
        // copy_file would fail if "kivo" existed; each test gets a new directory, so the copy
        // always lands in an empty program directory.
        std::filesystem::copy_file(KIVO_PROBE, program_);
    }
    // Started from elsewhere_ and not from dir_, so the tests show that the controller places its
    // files by the program's location, not by the working directory.
    TRun Start(const char* end) { return RunProcess(program_, {"start", end}, elsewhere_.path()); }
    std::string InDir(const std::string& name) const { return dir_.path() + "/" + name; }

    TTempDir dir_;
    TTempDir elsewhere_;
    std::string program_;
};

// Output of a start that ended normally: by the time the platform hook prints, the marker file is
// already gone.
const std::string kStartedAndEnded = "started\nplatform hook, marker gone\n";

TEST_F(ControllerProcessTest, WorksInTheProgramDirectoryAndCleansUpOnExit) {
    const TRun run = Start("exit");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // OnProgramEnd, registered last, has deleted the marker before the
    // platform's hook ran.
    EXPECT_EQ(run.out, kStartedAndEnded);
    // The settings file begins with a header naming the full program path, uses CR LF line ends,
    // and holds the default crash file name.
    const std::string settings = ReadFile(InDir("kivo.ini"));
    EXPECT_EQ(settings.rfind("# config file for " + program_ + "\r\n", 0), 0u);
    EXPECT_NE(settings.find("\r\ncrashFile = ~kivo.temp\r\n"), std::string::npos);
    EXPECT_TRUE(Exists(InDir("log/toc.txt")));
    EXPECT_FALSE(Exists(InDir("~kivo.temp")));
    // Nothing is created in the working directory, even though every name in the settings is
    // relative.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere_.path()));
}

TEST_F(ControllerProcessTest, KilledControllerIsReportedAtTheNextStart) {
    const TRun killed = Start("kill");
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(killed.out, "started\n");
    // The marker still holds the fixed clock's start stamp with CR LF; finding it at the next
    // start is what counts as a crash.
    EXPECT_EQ(ReadFile(InDir("~kivo.temp")), kStartStamp + std::string("\r\n"));

    const TRun next = Start("exit");
    EXPECT_EQ(next.status, 0);
    const std::string message = "A crash of the program started " + std::string(kStartStamp) +
                                " has been discovered\r\n"
                                "This error also might be caused by parallel executition of two instances "
                                "of this application";
    // The message box text goes to standard output behind "box: ". A note naming the overview file
    // follows, then the normal start and end lines.
    EXPECT_EQ(next.out, "box: " + message + "\r\nThe error has been logged in log/toc.txt\n" + kStartedAndEnded);
    std::string entry = kStartStamp + std::string(": ") + message + "\r\n";
    // The first '\n' is the one that ends the message's CR LF. Three spaces inserted after it
    // indent the "This error..." line of the logged entry.
    entry.insert(entry.find('\n') + 1, "   ");
    EXPECT_EQ(ReadFile(InDir("log/toc.txt")), entry);
    // The marker of the killed run is gone after this run's orderly end.
    EXPECT_FALSE(Exists(InDir("~kivo.temp")));
}

TEST_F(ControllerProcessTest, FatalErrorsEndWithTheirTextAndStatus255) {
    struct Case {
        const char* settings;
        const char* error;
    };
    const Case cases[] = {
        {"logDir = missing/log", "Failed to create 'missing/log/'"},
        {"logDir = file", "'file/' is not a directory!"},
        {"crashFile = marker", "crashfile 'marker' is a directory!"},
        {"crashFile = missing/marker", "Failed to write crashfile 'missing/marker'"},
    };
    // "file" is a regular file where a directory is expected, and "marker" is a directory where a
    // file is expected. The old marker must come through every failed start unchanged.
    WriteFile(InDir("file"), "");
    std::filesystem::create_directory(InDir("marker"));
    WriteFile(InDir("~kivo.temp"), "old start\r\n");
    for (const Case& c : cases) {
        // Each case rewrites the whole settings file, so only its one setting differs from the
        // defaults.
        WriteFile(InDir("kivo.ini"), c.settings);
        const TRun run = Start("exit");
        // Standard error holds exactly the error text, with no line end.
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.status, 255) << c.error;
        // Only the hooks registered before the start-up have run.
        EXPECT_EQ(run.out.rfind("platform hook, marker ", 0), 0u) << c.error;
    }
    // No case touched the earlier start's marker, not even the cases that failed on the crash
    // file.
    EXPECT_EQ(ReadFile(InDir("~kivo.temp")), "old start\r\n");
    // A directory named in a setting but missing is reported, not created.
    EXPECT_FALSE(Exists(InDir("missing")));
}

TEST_F(ControllerProcessTest, SpecialFilesAreRefusedWithoutBeingOpenedOrDeleted) {
    struct Case {
        const char* name;
        const char* special;   // its name in the program directory
        const char* settings;  // the settings file, unless it is the special file
        std::function<int(const std::string&)> make;  // 0 when the special file has been made
        const char* error;
    };
    // Each maker returns 0 on success, as the POSIX calls do. mknod of a character device usually
    // needs privileges, so those cases may be skipped.
    const auto fifo = [](const std::string& p) { return mkfifo(p.c_str(), 0600); };
    // Devices are made in the test's own directory.
    const auto zero = [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 5)); };
    const auto null = [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)); };
    const auto directory = [](const std::string& p) { return mkdir(p.c_str(), 0700); };
    // Wraps a maker so that the special file's parent, "log", is created first. create_directory
    // returns false without throwing when the directory exists.
    const auto inLog = [](std::function<int(const std::string&)> make) {
        return [make](const std::string& p) {
            std::filesystem::create_directory(std::filesystem::path(p).parent_path());
            return make(p);
        };
    };
    // A null settings entry writes no settings file, because the special file takes that name. An
    // empty string writes an empty settings file, so the default names apply.
    const Case cases[] = {
        {"a FIFO as the settings file", "kivo.ini", nullptr, fifo, "'kivo.ini' is not a regular file!"},
        {"an endless device as the settings file", "kivo.ini", nullptr, zero, "'kivo.ini' is not a regular file!"},
        {"a directory as the settings file", "kivo.ini", nullptr, directory, "'kivo.ini' is not a regular file!"},
        {"a FIFO as the overview file", "log/toc.txt", "", inLog(fifo), "'log/toc.txt' is not a regular file!"},
        {"a null device made here as the overview file", "log/toc.txt", "", inLog(null),
         "'log/toc.txt' is not a regular file!"},
        {"a FIFO as the marker", "marker.fifo", "crashFile = marker.fifo", fifo,
         "crashfile 'marker.fifo' is not a regular file!"},
        {"an endless device as the marker", "zero", "crashFile = zero", zero, "crashfile 'zero' is not a regular file!"},
        {"a null device made here as the marker", "null", "crashFile = null", null,
         "crashfile 'null' is not a regular file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string special = InDir(c.special);
        // Each case starts without a settings file, so an earlier case's crashFile line does not
        // carry over.
        std::filesystem::remove(InDir("kivo.ini"));
        if (c.settings != nullptr) WriteFile(InDir("kivo.ini"), c.settings);
        // A maker that fails, for example mknod without privilege, skips the case instead of
        // failing it.
        if (c.make(special) != 0) {
            std::printf("skipped, not permitted here: %s\n", c.name);
            continue;
        }
        // Opening a FIFO would block until a writer comes: the deadline
        // ends the probe instead.
        const TRun run = TChild(program_, {"start", "exit"}, elsewhere_.path()).Finish(std::chrono::seconds(30));
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, c.error);
        // The special file is still there and still not a regular file, so it was neither deleted
        // nor replaced by a regular file.
        EXPECT_NE(PathType(special), TPathType::file);
        // The default marker was not written either: the refusal comes before any start stamp.
        EXPECT_FALSE(Exists(InDir("~kivo.temp")));
        // Removed so that the next case can make its own special file under the same name.
        std::filesystem::remove(special);
    }
}

// The run lines of one directory's "toc.txt" by the initial path of their
// run, with the log files each names.
std::map<std::string, std::vector<std::string>> LogFilesOfRuns(const std::string& toc) {
    std::map<std::string, std::vector<std::string>> runs;
    size_t from = 0;
    for (size_t end = toc.find("\r\n"); end != std::string::npos; end = toc.find("\r\n", from)) {
        const std::string line = toc.substr(from, end - from);
        from = end + 2;
        // Skips "stamp - stamp ": two stamps plus the three characters " - " and the trailing
        // space.
        const size_t paths = std::string(kStartStamp).size() * 2 + 4;
        const size_t open = line.find(" (");
        const size_t close = line.find(") [");
        // Lines without a file list are skipped.
        if (open == std::string::npos || close == std::string::npos) continue;
        // operator[] creates the entry on first sight, so two lines with the same initial path
        // would merge their file lists.
        std::vector<std::string>& files = runs[line.substr(paths, line.find('-', paths) - paths)];
        // Example: "(log/log1.txt, log/log2.txt) [" yields "log/log1.txt" and then "log/log2.txt".
        // Taking the minimum with close ends the last name where no ", " follows.
        for (size_t at = open + 2; at < close;) {
            const size_t comma = std::min(line.find(", ", at), close);
            files.push_back(line.substr(at, comma - at));
            at = comma + 2;
        }
    }
    // Text after the last CR LF leaves from short of the size and fails here.
    EXPECT_EQ(from, toc.size()) << "toc.txt does not end in a whole line";
    return runs;
}

TEST(TwoControllersTest, RunsInOneLogDirectoryNeverWriteIntoEachOthersLogFiles) {
    // Every line makes a new log file, and both controllers make theirs at
    // the same time.
    constexpr int kLines = 400;
    TTempDir dir;
    std::filesystem::create_directory(dir.path() + "/log");
    TChild first(KIVO_PROBE, {"runs", "E", std::to_string(kLines)}, dir.path());
    TChild second(KIVO_PROBE, {"runs", "S", std::to_string(kLines)}, dir.path());
    // "go" is created only after both children have been started.
    WriteFile(dir.path() + "/go", "");
    EXPECT_EQ(first.Finish().status, 0);
    EXPECT_EQ(second.Finish().status, 0);

    const auto runs = LogFilesOfRuns(ReadFile(dir.path() + "/log/toc.txt"));
    // Exactly one run line for each initial path, E and S.
    ASSERT_EQ(runs.size(), 2u);
    std::set<std::string> named;
    for (const auto& [initial, files] : runs) {
        SCOPED_TRACE(initial);
        // Each line fills a log file of its own, and the end line takes one more: kLines + 1 files
        // per run.
        ASSERT_EQ(files.size(), kLines + 1u);
        for (size_t k = 0; k < files.size(); ++k) {
            // A file name may appear only once across both runs.
            EXPECT_TRUE(named.insert(files[k]).second) << files[k] << " is named twice";
            // File k holds line k + 1 of its own run. For E, k = 0 gives "E;1;1;1". The last file
            // holds only "# closed".
            const std::string line = k < kLines ? initial + ";" + std::to_string(k + 1) + ";1;1" : "# closed";
            EXPECT_EQ(ReadFile(dir.path() + "/" + files[k]), line + "\r\n") << files[k];
        }
    }
    // Every entry in the log directory except toc.txt must be named by a run line. Adding the bool
    // counts each such entry as 1.
    size_t onDisk = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/log")) {
        onDisk += entry.path().filename() != "toc.txt";
    }
    EXPECT_EQ(onDisk, named.size());
}

}  // namespace

/*
 * Tests the controller's start-up: log directory normalising, the files that RunStartup prepares,
 * the end hooks it registers, and how it reports an earlier crash or refuses a start. Each fixture
 * test runs in a fresh temporary directory with a fixed clock and a recording message box.
 * RunStartup fills a TControllerFiles and gets a TStartupServices holding the program path, clock,
 * box and end hooks. It returns no value on success or the error text otherwise. hooks_.RunAll()
 * then plays the program's end, so a test can check what was closed and deleted.
 */
#include "startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "fixed_clock.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

// The table pins each output. Backslashes become slashes and a slash is appended to the end, so
// "log" gives "log/". Roots such as "/", a lone drive like "C:" and a bare server like "//server"
// end with a doubled slash. A drive letter not followed by a slash gets one after its colon. Only
// a single letter before a colon counts as a drive, as "a::b" and "ab:/c:d/" show.
TEST(NormaliseLogDirTest, GivesOneSeparatorKindAndAClosingSlash) {
    const std::pair<std::string, std::string> cases[] = {
        {"log", "log/"},
        {"log/", "log/"},
        {"log\\", "log/"},
        {"log//", "log//"},
        {"", "/"},
        {"/", "//"},
        {"My Logs", "My Logs/"},
        {"/var/log/kivo/", "/var/log/kivo/"},
        {"a\\b\\c", "a/b/c/"},
        {"C:/", "C://"},
        {"c:\\", "c://"},
        {"C:", "C://"},
        {"C:logs", "C:/logs/"},
        {"C:logs\\", "C:/logs/"},
        {"C:\\data\\logs", "C:/data/logs/"},
        {"a::b", "a::b/"},
        {"C::", "C::/"},
        {"a/b:c", "a/b:c/"},
        {"ab:/c:d/", "ab:/c:d/"},
        {"//server", "//server//"},
        {"\\\\server", "//server//"},
        {"//server/", "//server//"},
        {"//server/share", "//server/share/"},
        {"\\\\server\\share\\", "//server/share/"},
        {"//server/share/", "//server/share/"},
        {"//", "////"},
    };
    for (const auto& [input, expected] : cases) {
        // Names the input, so a failing row can be found among the many cases.
        EXPECT_EQ(NormaliseLogDir(input), expected) << "logDir " << input;
    }
}

// Answers the box at once, noting what it showed and what the overview file
// and the marker held at that moment; the user takes a minute to answer.
class TRecordingBox : public TMessageBox {
public:
    // The clock is shared by reference with the fixture. Advancing it inside Show gives a marker
    // written after the box a later stamp, 14:08:59 in the crash tests, than a marker written when
    // no box appears.
    explicit TRecordingBox(TFixedClock& clock) : clock_(clock) {}
    void Show(const std::string& text) override {
        texts.push_back(text);
        // These snapshots prove the order of the steps: when the box shows, the crash entry is
        // already in the overview file and the old marker is still in place.
        tocWhenShown = ReadFile("log/toc.txt");
        markerWhenShown = ReadFile("~kivo.temp");
        clock_.now.minute += 1;
    }
    std::vector<std::string> texts;
    std::string tocWhenShown;
    std::string markerWhenShown;

private:
    TFixedClock& clock_;
};

// Every Start reuses the fixture's clock, box and hooks. Box texts and registered end hooks
// therefore pile up across several starts within one test.
class StartupTest : public TInTempDirTest {
protected:
    std::optional<std::string> Start(TControllerFiles& files) {
        // The program path lies in the temporary directory; the settings file's header line quotes
        // it.
        return RunStartup(files, TStartupServices{dir_.path() + "/kivo", clock_, box_, hooks_});
    }
    std::optional<std::string> Start() { return Start(files_); }

    TFixedClock clock_;
    TRecordingBox box_{clock_};
    TEndHooks hooks_;
    TControllerFiles files_;
};

// The second line of every crash report. The box shows it as it is; the overview entry indents it
// by three blanks.
const char* const kCrashLines =
    "This error also might be caused by parallel executition of two instances of this application";

// With nothing on disk, a start creates log/, an empty overview file and a marker holding the
// start stamp. It also writes a settings file whose first line names the program path, and it
// shows no box.
TEST_F(StartupTest, FirstStartPreparesEverythingAndTheEndHookCleansUp) {
    ASSERT_EQ(Start(), std::nullopt);
    EXPECT_EQ(files_.settings.logDir, "log/");
    EXPECT_EQ(files_.tocPath, "log/toc.txt");
    EXPECT_TRUE(files_.tocStream.IsOpen());
    EXPECT_EQ(ReadFile("log/toc.txt"), "");
    EXPECT_EQ(ReadFile("~kivo.temp"), kStartStamp + "\r\n"s);
    const std::string settingsFile = ReadFile("kivo.ini");
    // rfind with position 0 is a starts-with check on the header line.
    EXPECT_EQ(settingsFile.rfind("# config file for " + dir_.path() + "/kivo\r\n", 0), 0u);
    EXPECT_TRUE(box_.texts.empty());

    // Runs the hooks that the first start registered: the overview stream closes and the marker
    // goes, but the overview file stays.
    hooks_.RunAll();
    EXPECT_FALSE(files_.tocStream.IsOpen());
    EXPECT_FALSE(Exists("~kivo.temp"));
    EXPECT_TRUE(Exists("log/toc.txt"));

    // A second start reads the file it left and finds no crash.
    TControllerFiles again;
    // The end hook deleted the marker, so this start finds no crash and shows no box.
    ASSERT_EQ(Start(again), std::nullopt);
    EXPECT_EQ(again.settings.logDir, "log/");
    EXPECT_EQ(again.settings.parallelProcesses, 1);
    EXPECT_EQ(again.settings.maxLines, 10000);
    EXPECT_EQ(again.settings.crashFile, "~kivo.temp");
    // Reading the defaults back and writing them again gives the same bytes.
    EXPECT_EQ(ReadFile("kivo.ini"), settingsFile);
    EXPECT_TRUE(box_.texts.empty());
}

TEST_F(StartupTest, LogDirFromSettingsIsNormalisedAndCreatedOneLevelDeep) {
    // Backslashes in logDir are normalised to "runs/today/". Only the last level is created, so
    // "runs" must exist first.
    WriteFile("kivo.ini", "logDir = runs\\today\\\r\ncrashFile = runs\\marker\r\n");
    std::filesystem::create_directory("runs");
    ASSERT_EQ(Start(), std::nullopt);
    EXPECT_EQ(files_.tocPath, "runs/today/toc.txt");
    EXPECT_TRUE(Exists("runs/today/toc.txt"));
    // The marker path is used as the settings give it.
    EXPECT_TRUE(Exists("runs\\marker"));
}

// Covers a marker trimmed at both ends and a UTF-16 marker decoded. Later marker lines are
// indented by three blanks in the overview entry, but not in the box.
TEST_F(StartupTest, CrashMarkerIsReportedInTheOverviewFileBeforeTheBoxAndThenRenewed) {
    struct Case {
        const char* name;
        std::string marker;
        std::string quoted;         // the marker text as the box quotes it
        std::string quotedInEntry;  // and as the overview file does
    };
    const Case cases[] = {
        {"one stamp line", "04 Mar 2013 10:00:00\r\n", "04 Mar 2013 10:00:00", "04 Mar 2013 10:00:00"},
        {"empty marker", "", "", ""},
        {"several lines, trimmed", " \t first\r\nsecond\r\n\r\n", "first\r\nsecond", "first\r\n   second"},
        {"UTF-16 marker", "\xFF\xFE" "0\0" "1\0\r\0\n\0"s, "01", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets everything that a case changes. The clock is reset because the box moved it
        // forward one minute; create_directory is a no-op once log exists.
        std::filesystem::create_directory("log");
        WriteFile("log/toc.txt", "an earlier run line\r\n");
        WriteFile("~kivo.temp", c.marker);
        clock_.now = kStartTime;
        box_.texts.clear();
        TControllerFiles files;
        // A discovered crash is reported, not fatal: the start still succeeds.
        ASSERT_EQ(Start(files), std::nullopt);

        // The entry is the start stamp, ": ", the message and the crash lines. Every line after
        // the first is indented by three blanks.
        const std::string entry = kStartStamp + ": A crash of the program started "s + c.quotedInEntry +
                                  " has been discovered\r\n   " + kCrashLines + "\r\n";
        // The entry was appended after the earlier content before the box appeared.
        EXPECT_EQ(box_.tocWhenShown, "an earlier run line\r\n" + entry);
        // The old marker is replaced only after the box has been answered.
        EXPECT_EQ(box_.markerWhenShown, c.marker);
        ASSERT_EQ(box_.texts.size(), 1u);
        // The box ends by naming the overview file in which the report was logged.
        EXPECT_EQ(box_.texts[0], "A crash of the program started " + c.quoted + " has been discovered\r\n" +
                                     kCrashLines + "\r\nThe error has been logged in log/toc.txt");
        EXPECT_EQ(ReadFile("log/toc.txt"), "an earlier run line\r\n" + entry);
        // The renewed marker carries the clock as the box left it, one minute on.
        EXPECT_EQ(ReadFile("~kivo.temp"), "05 Mar 2013 14:08:59\r\n");
    }
}

// Each setting or prepared file makes the start fail with the given text. The failure comes before
// a new marker is written or the end hook is registered, so the old marker survives RunAll.
TEST_F(StartupTest, FatalErrorsComeBeforeAnyNewMarkerOrEndHook) {
    struct Case {
        const char* settings;
        const char* error;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"logDir = missing/log", "Failed to create 'missing/log/'", [] {}},
        {"", "'log/' is not a directory!", [] { WriteFile("log", "a file"); }},
        {"", "'log/toc.txt' is not a regular file!", [] { std::filesystem::create_directories("log/toc.txt"); }},
        {"crashFile = markers", "crashfile 'markers' is a directory!",
         [] { std::filesystem::create_directory("markers"); }},
        {"crashFile = ~kivo.temp/", "Error reading from stream", [] {}},
        {"crashFile = nowhere/m.temp", "Failed to write crashfile 'nowhere/m.temp'", [] {}},
        {"crashFile =", "Failed to write crashfile ''", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Drops the log directory that an earlier case may have made, so each case starts with
        // only what its prepare step creates.
        std::filesystem::remove_all("log");
        WriteFile("kivo.ini", c.settings);
        WriteFile("~kivo.temp", "old start\r\n");
        c.prepare();
        TControllerFiles files;
        EXPECT_EQ(Start(files), c.error);
        // OnProgramEnd would delete the old marker.
        hooks_.RunAll();
        EXPECT_EQ(ReadFile("~kivo.temp"), "old start\r\n");
    }
    // A missing parent is never created: CreateDirectoryLevel makes one level only.
    EXPECT_FALSE(Exists("missing"));
    // None of these failing starts showed the box.
    EXPECT_TRUE(box_.texts.empty());
}

// The marker is written at every start and deleted at every end: a name
// that leads to a file the program keeps is refused, and nothing is touched.
TEST_F(StartupTest, ACrashFileThatIsOneOfTheProgramsOwnFilesIsRefused) {
    struct Case {
        const char* crashFile;
        std::optional<std::string> error;
        std::function<void()> prepare;
    };
    // Shared tail of the overview-file refusals.
    const std::string toc = "'log/toc.txt'!";
    // Paths are compared as files, not as texts: "..", doubled slashes, symbolic links and hard
    // links that lead to the overview, settings or a log file are refused. A log file name is
    // refused even if no such file exists, like log7.txt. "log07.txt" is allowed, because no log
    // file takes a leading zero.
    const Case cases[] = {
        {"log/toc.txt", "crashfile 'log/toc.txt' is the overview file " + toc, [] {}},
        {"./log//../log/toc.txt", "crashfile './log//../log/toc.txt' is the overview file " + toc, [] {}},
        {"history", "crashfile 'history' is the overview file " + toc,
         [] { std::filesystem::create_symlink("log/toc.txt", "history"); }},
        {"also-toc", "crashfile 'also-toc' is the overview file " + toc,
         [] { std::filesystem::create_hard_link("log/toc.txt", "also-toc"); }},
        {"kivo.ini", "crashfile 'kivo.ini' is the settings file 'kivo.ini'!", [] {}},
        {"log/../kivo.ini", "crashfile 'log/../kivo.ini' is the settings file 'kivo.ini'!", [] {}},
        {"log/log2.txt", "crashfile 'log/log2.txt' is a log file in 'log/'!", [] {}},
        {"log/log7.txt", "crashfile 'log/log7.txt' is a log file in 'log/'!", [] {}},
        {"old-run", "crashfile 'old-run' is a log file in 'log/'!",
         [] { std::filesystem::create_symlink("log/log2.txt", "old-run"); }},
        // Names that no log file takes.
        {"log/log07.txt", std::nullopt, [] {}},
        {"log/marker.temp", std::nullopt, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crashFile);
        // Empties the whole directory, links included, so no case sees another's files.
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry);
        std::filesystem::create_directory("log");
        const std::string settings = "crashFile = "s + c.crashFile + "\r\n";
        WriteFile("kivo.ini", settings);
        WriteFile("log/toc.txt", "an earlier run line\r\n");
        // An existing log file, which the "log/log2.txt" and "old-run" cases point at.
        WriteFile("log/log2.txt", "E;EN;1;0\r\n# stopped\r\n");
        c.prepare();
        TControllerFiles files;
        // The cases with no expected error start normally.
        EXPECT_EQ(Start(files), c.error);
        // For the successful cases, the end hook deletes only their own marker.
        hooks_.RunAll();
        EXPECT_EQ(ReadFile("kivo.ini"), settings);
        EXPECT_EQ(ReadFile("log/toc.txt"), "an earlier run line\r\n");
        EXPECT_EQ(ReadFile("log/log2.txt"), "E;EN;1;0\r\n# stopped\r\n");
        // Neither the refusal nor the check creates a log file that was only named.
        EXPECT_FALSE(Exists("log/log7.txt"));
    }
    EXPECT_TRUE(box_.texts.empty());
}

// A settings file that the program may write but not read holds the user's
// settings: it is kept as it is, and the program says that it goes on with
// the defaults. Run as an ordinary user, where the file's mode is obeyed.
TEST_F(StartupTest, ASettingsFileThatCannotBeReadIsKeptAndTheDefaultsAreUsed) {
    const std::string settings = "maxLines = 5\r\nlogDir = runs\r\n";
    WriteFile("kivo.ini", settings);
    // Write-only mode 0200: the file exists but cannot be read.
    chmod("kivo.ini", 0200);
    constexpr uid_t kNobody = 65534;
    // Root ignores file modes, so the child changes to kNobody. The file must belong to that user,
    // and the directory must be writable by it.
    if (geteuid() == 0) {
        // The ordinary user must be able to work in the directory.
        ASSERT_EQ(chown("kivo.ini", kNobody, kNobody), 0);
        ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    }
    // EXPECT_EXIT runs the block in a child process, so changing the user leaves the test process
    // untouched. Exit 0 means the start succeeded with the default maxLines and logDir, and exit 2
    // means the user could not be changed. The pattern requires stderr to hold exactly the one
    // warning line.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) std::exit(2);
            TControllerFiles files;
            const bool started = Start(files) == std::nullopt;
            std::exit(started && files.settings.maxLines == 10000 && files.settings.logDir == "log/" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^'kivo\\.ini' cannot be read \\(Permission denied\\); the default settings are used\\.\n$");
    // Restores read permission so the parent can check that the file is unchanged.
    chmod("kivo.ini", 0600);
    EXPECT_EQ(ReadFile("kivo.ini"), settings);
    // The logDir from the unreadable file was never applied.
    EXPECT_FALSE(Exists("runs"));
}

TEST_F(StartupTest, AStartRefusedOnAFullDiskLeavesNoMarkerAndNoSettingsFile) {
    std::filesystem::create_directory("log");
    WriteFile("~kivo.temp", "04 Mar 2013 10:00:00\r\n");
    {
        // Less room than the marker's one line takes.
        const TFileSizeLimit full(16);
        // Where the limit cannot be set, the test stops instead of passing vacuously.
        ASSERT_TRUE(full.active());
        EXPECT_EQ(Start(), "Failed to write crashfile '~kivo.temp'");
    }
    // The old marker is reported, but its entry did not fit.
    ASSERT_EQ(box_.texts.size(), 1u);
    const std::string& text = box_.texts[0];
    // Only the box's last line, which says whether logging worked.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "The error could not be logged in log/toc.txt");
    // The overview file was created, but the entry did not fit and left nothing behind.
    EXPECT_EQ(ReadFile("log/toc.txt"), "");
    // A marker that could not be written whole is not left on disk, and the settings file is not
    // written at all.
    EXPECT_FALSE(Exists("~kivo.temp"));
    EXPECT_FALSE(Exists("kivo.ini"));

    // With room again, the next start finds no crash and writes both whole.
    TControllerFiles next;
    ASSERT_EQ(Start(next), std::nullopt);
    // Still only the first start's box: with no marker there was no crash to report.
    EXPECT_EQ(box_.texts.size(), 1u);
    EXPECT_EQ(ReadFile("~kivo.temp"), "05 Mar 2013 14:08:59\r\n");
    const std::string settingsFile = ReadFile("kivo.ini");
    // The settings file is whole: its last line is the crashFile setting.
    EXPECT_EQ(settingsFile.substr(settingsFile.rfind("\r\ncrashFile")), "\r\ncrashFile = ~kivo.temp\r\n");
}

TEST_F(StartupTest, ACrashEntryThatCannotBeWrittenIsNotCalledLogged) {
    WriteFile("kivo.ini", "");
    std::filesystem::create_directory("log");
    // The overview file has room for less than the entry; the new marker fits.
    const std::string earlier = std::string(100, 'x') + "\r\n";
    WriteFile("log/toc.txt", earlier);
    WriteFile("~kivo.temp", "04 Mar 2013 10:00:00\r\n");
    {
        // Allows 50 bytes beyond the 102 earlier ones in the overview file. That is too few for
        // the crash entry, but enough for the 22-byte marker in its own file.
        const TFileSizeLimit full(earlier.size() + 50);
        ASSERT_TRUE(full.active());
        ASSERT_EQ(Start(), std::nullopt);
    }
    ASSERT_EQ(box_.texts.size(), 1u);
    EXPECT_EQ(box_.texts[0], "A crash of the program started 04 Mar 2013 10:00:00 has been discovered\r\n"s +
                                 kCrashLines + "\r\nThe error could not be logged in log/toc.txt");
    // The partly written entry was taken back, leaving the earlier content exactly.
    EXPECT_EQ(ReadFile("log/toc.txt"), earlier);
    EXPECT_EQ(ReadFile("~kivo.temp"), "05 Mar 2013 14:08:59\r\n");
}

TEST_F(StartupTest, AHugeMarkerIsQuotedOnlyUpToItsBound) {
    std::filesystem::create_directory("log");
    // 10 << 20 is 10,485,760 bytes of marker, far above the bound.
    WriteFile("~kivo.temp", std::string(10 << 20, 'x'));
    ASSERT_EQ(Start(), std::nullopt);
    // Only the first kCrashMarkerBound bytes of the marker are quoted.
    const std::string message = "A crash of the program started " + std::string(kCrashMarkerBound, 'x') +
                                " has been discovered\r\n" + kCrashLines;
    ASSERT_EQ(box_.texts.size(), 1u);
    EXPECT_EQ(box_.texts[0], message + "\r\nThe error has been logged in log/toc.txt");
    std::string entry = kStartStamp + ": "s + message + "\r\n";
    // The overview entry indents the line after the first line break by three blanks.
    entry.insert(entry.find('\n') + 1, "   ");
    EXPECT_EQ(ReadFile("log/toc.txt"), entry);
}

}  // namespace

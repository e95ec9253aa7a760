/*
 * Checks how LoadSettings turns the file kivo.ini into a TSettings, and how DefaultCrashFile names
 * the crash file. When the file is missing, LoadSettings returns the defaults and writes
 * kDefaultFile. A file that exists is only read, whatever it holds. A write that cannot finish
 * leaves no file behind. Only the first kSettingsFileBound bytes of the file are read.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "test_support.h"

using namespace std::string_literals;

namespace {

const char* const kExe = "/opt/tools/kivo";
// The exact bytes expected, CRLF line ends included; its crashFile value is what DefaultCrashFile
// gives for kExe.
const char* const kDefaultFile =
    "# config file for /opt/tools/kivo\r\n"
    "# delete this file to restore default settings\r\n"
    "# directory to save log files (see 'logDir'/toc.txt for an overview)\r\n"
    "logDir = log\r\n"
    "# number of parallel processes (best to be the number of CPU kernels you want to use\r\n"
    "parallelProcesses = 1\r\n"
    "# the maximum number of lines per log file\r\n"
    "maxLines = 10000\r\n"
    "# a file, which will be created on application start and deleted on proper termination\r\n"
    "# enabling the application to discover its crashs and report them\r\n"
    "crashFile = ~kivo.temp\r\n";

void ExpectDefaults(const TSettings& settings) {
    EXPECT_EQ(settings.logDir, "log");
    EXPECT_EQ(settings.parallelProcesses, 1);
    EXPECT_EQ(settings.maxLines, 10000);
    EXPECT_EQ(settings.crashFile, "~kivo.temp");
}

// The result is "~", then the last path component without its last extension, then ".temp":
// "a.b.exe" keeps "a.b", and a dot in a directory name is ignored.
TEST(DefaultCrashFileTest, TakesTheFileNameWithoutItsLastExtension) {
    EXPECT_EQ(DefaultCrashFile("/opt/tools/kivo"), "~kivo.temp");
    EXPECT_EQ(DefaultCrashFile("/opt/tools/kivo.exe"), "~kivo.temp");
    EXPECT_EQ(DefaultCrashFile("/opt/a.b.exe"), "~a.b.temp");
    EXPECT_EQ(DefaultCrashFile("/opt/v1.2/kivo"), "~kivo.temp");
    EXPECT_EQ(DefaultCrashFile("kivo"), "~kivo.temp");
    EXPECT_EQ(DefaultCrashFile(""), "~.temp");
}

using SettingsFileTest = TInTempDirTest;

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndIsWrittenByteForByte) {
    const TSettings settings = LoadSettings("kivo.ini", kExe);
    ExpectDefaults(settings);
    EXPECT_EQ(ReadFile("kivo.ini"), kDefaultFile);
}

TEST_F(SettingsFileTest, DefaultFileReadsBackToTheDefaultsAndStaysUntouched) {
    LoadSettings("kivo.ini", kExe);
    // Taken after the first load creates the file, so an equal time after the second load shows it
    // was not rewritten.
    const auto written = std::filesystem::last_write_time("kivo.ini");
    ExpectDefaults(LoadSettings("kivo.ini", kExe));
    EXPECT_EQ(ReadFile("kivo.ini"), kDefaultFile);
    EXPECT_EQ(std::filesystem::last_write_time("kivo.ini"), written);
}

TEST_F(SettingsFileTest, FilesWithoutSettingsGiveDefaultsAndAreNeverRewritten) {
    // A '#' after leading blanks still starts a comment; lines without '=', with an empty key,
    // with spaces inside the key or with an unknown key are skipped.
    const char* const contents[] = {
        "",
        "# logDir = elsewhere\r\n  \t# maxLines=5\r\n",
        "no equals sign\r\n=5\r\nlog dir = x\r\nmax lines = 7\r\nunknown = 3\r\n",
    };
    for (const char* content : contents) {
        WriteFile("kivo.ini", content);
        ExpectDefaults(LoadSettings("kivo.ini", kExe));
        EXPECT_EQ(ReadFile("kivo.ini"), content);
    }
}

TEST_F(SettingsFileTest, SettingLinesAreReadAsTheyAreDocumented) {
    struct Case {
        std::string content;
        const char* logDir;
        int32_t parallelProcesses;
        int32_t maxLines;
        const char* crashFile;
    };
    // Keys match without regard to case, and keys and values are trimmed of spaces and tabs; only
    // the first '=' splits. Numbers take their leading digits ("12abc" is 12); "$10" reads as
    // hexadecimal 16 and "%101" as binary 5. Values below 1, unparsable or empty give 1, and too
    // large ones give 2147483647. The last of two lines wins, and an unterminated last line
    // counts. A NUL ends a line, while CR bytes are dropped even inside a key. An empty string
    // value stays empty.
    const Case cases[] = {
        {" \t MaxLines \t = \t 250 \t \r\n", "log", 1, 250, "~kivo.temp"},
        {"LOGDIR=upper\r\n", "upper", 1, 10000, "~kivo.temp"},
        {"logdir=lower\nCrashFILE=  my marker.tmp \n", "lower", 1, 10000, "my marker.tmp"},
        {"logDir = a=b\r\n", "a=b", 1, 10000, "~kivo.temp"},
        {"logDir = My Logs\r\n", "My Logs", 1, 10000, "~kivo.temp"},
        {"logDir =\r\ncrashFile=\r\n", "", 1, 10000, ""},
        {"maxLines = 0\nparallelProcesses = -5\n", "log", 1, 1, "~kivo.temp"},
        {"maxLines = abc\nparallelProcesses =\n", "log", 1, 1, "~kivo.temp"},
        {"maxLines = 12abc\nparallelProcesses = $10\n", "log", 16, 12, "~kivo.temp"},
        {"maxLines = %101\nparallelProcesses = +7\n", "log", 7, 5, "~kivo.temp"},
        {"maxLines = 99999999999\nparallelProcesses = -99999999999\n", "log", 1, 2147483647, "~kivo.temp"},
        {"maxLines = 5\nmaxLines = 6\r\n", "log", 1, 6, "~kivo.temp"},
        {"# maxLines = 5\nlogDir = last line", "last line", 1, 10000, "~kivo.temp"},
        {"maxLines = 3\0logDir = after zero\n"s, "after zero", 1, 3, "~kivo.temp"},
        {"max\rLines = 4\r\r\n", "log", 1, 4, "~kivo.temp"},
    };
    for (const Case& c : cases) {
        WriteFile("kivo.ini", c.content);
        const TSettings settings = LoadSettings("kivo.ini", kExe);
        SCOPED_TRACE(testing::PrintToString(c.content));
        EXPECT_EQ(settings.logDir, c.logDir);
        EXPECT_EQ(settings.parallelProcesses, c.parallelProcesses);
        EXPECT_EQ(settings.maxLines, c.maxLines);
        EXPECT_EQ(settings.crashFile, c.crashFile);
    }
}

TEST_F(SettingsFileTest, UnwritableFileLeavesTheDefaults) {
    // A directory of that name can be neither read nor written as a file.
    std::filesystem::create_directory("kivo.ini");
    // Neither reading nor writing succeeds, so the defaults come back and the directory stays as
    // it was.
    ExpectDefaults(LoadSettings("kivo.ini", kExe));
    EXPECT_TRUE(std::filesystem::is_directory("kivo.ini"));
}

TEST_F(SettingsFileTest, ADefaultFileThatCannotBeWrittenWholeIsNotLeftBehind) {
    // Room for no byte, for a few lines, and for all but the last line.
    for (const rlim_t room : {rlim_t{0}, rlim_t{100}, rlim_t{std::strlen(kDefaultFile) - 5}}) {
        SCOPED_TRACE(room);
        {
            const TFileSizeLimit full(room);
            // Asserted so that a run where the limit could not be set cannot pass without testing
            // anything.
            ASSERT_TRUE(full.active());
            ExpectDefaults(LoadSettings("kivo.ini", kExe));
        }
        // Even a partial write is gone, so the next start cannot read a truncated default file.
        EXPECT_FALSE(Exists("kivo.ini"));
    }
    // With room again, the next start writes it whole.
    ExpectDefaults(LoadSettings("kivo.ini", kExe));
    EXPECT_EQ(ReadFile("kivo.ini"), kDefaultFile);
}

TEST_F(SettingsFileTest, OnlyTheLinesWithinTheBoundAreRead) {
    const std::string within = "maxLines = 7\r\n";
    const std::string cut = "maxLines = 12345\r\n";
    // The bound falls right after the "12" of the cut line.
    const std::string padding = "# " + std::string(kSettingsFileBound - within.size() - 13 - 4, 'x') + "\r\n";
    ASSERT_EQ(padding.size() + within.size() + cut.find("12") + 2, kSettingsFileBound);
    WriteFile("kivo.ini", padding + within + cut + "logDir = beyond\r\n");
    const TSettings settings = LoadSettings("kivo.ini", kExe);
    // 7 rather than 12 shows that the cut line is not read, not even in part; the logDir beyond
    // the bound keeps its default.
    EXPECT_EQ(settings.maxLines, 7);
    EXPECT_EQ(settings.logDir, "log");
}

}  // namespace

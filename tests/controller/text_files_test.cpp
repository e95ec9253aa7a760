/*
 * Tests the text-file helpers: TTextReader's line splitting and read bound, and TTextWriter's
 * modes. The writer puts each line on disk at once and takes back a line stored only in part. Also
 * covered are whole-file reading with byte order marks, path classification, one-level directory
 * creation, Trim and the clock's stamp texts. File tests run in their own temporary directory
 * through TInTempDirTest. A reader is opened with a byte bound, SIZE_MAX being no practical limit,
 * and read with AtEnd and ReadLine until it reports the end.
 */
#include "text_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "clock.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

using TextFilesTest = TInTempDirTest;

// Reads every line with no bound. A failed open fails the test, but the helper still returns what
// it got.
std::vector<std::string> ReadAllLines(const std::string& path) {
    TTextReader reader;
    EXPECT_TRUE(reader.Open(path, SIZE_MAX));
    std::vector<std::string> lines;
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
    return lines;
}

// A line ends at an LF, a zero byte or the end of the file. A CR is dropped wherever it stands, so
// "a\rb" gives "ab". No empty line follows a final terminator, but a lone CR after the last LF
// still yields an empty line. Bytes above 0x7F are kept as they are.
TEST_F(TextFilesTest, ReaderSplitsLinesAtLfZeroByteAndEndAndDropsEveryCr) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"\n\n", {"", ""}},
        {"a\rb\r\rc\r\n\r", {"abc", ""}},
        {std::string("ab\0cd\0", 6), {"ab", "cd"}},
        {"\xE4\xFF\n", {"\xE4\xFF"}},
    };
    for (const Case& c : cases) {
        WriteFile("in.txt", c.bytes);
        EXPECT_EQ(ReadAllLines("in.txt"), c.lines) << testing::PrintToString(c.bytes);
    }
}

// A failed open leaves the reader at its end, and ReadLine then returns an empty string.
TEST_F(TextFilesTest, ReaderFailsOnMissingFileAndDirectory) {
    std::filesystem::create_directory("dir");
    TTextReader reader;
    EXPECT_FALSE(reader.Open("missing.txt", SIZE_MAX));
    EXPECT_FALSE(reader.Open("dir", SIZE_MAX));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), "");
}

// Each line is on disk with CR LF right after WriteLine returns, without any Close.
TEST_F(TextFilesTest, WriterPutsEachLineOnDiskAtOnceWithCrLf) {
    TTextWriter writer;
    ASSERT_TRUE(writer.Open("out.txt", TTextWriter::TMode::create));
    ASSERT_TRUE(writer.WriteLine("first"));
    EXPECT_EQ(ReadFile("out.txt"), "first\r\n");
    ASSERT_TRUE(writer.WriteLine(""));
    EXPECT_EQ(ReadFile("out.txt"), "first\r\n\r\n");
}

// Opening an open writer moves it to the new file. create truncates, append keeps the content, and
// append makes a missing file. After Close, WriteLine fails.
TEST_F(TextFilesTest, CreateEmptiesAndAppendKeepsExistingContent) {
    WriteFile("create.txt", "old\r\n");
    WriteFile("append.txt", "old\r\n");
    TTextWriter writer;
    ASSERT_TRUE(writer.Open("create.txt", TTextWriter::TMode::create));
    writer.WriteLine("new");
    ASSERT_TRUE(writer.Open("append.txt", TTextWriter::TMode::append));
    writer.WriteLine("new");
    ASSERT_TRUE(writer.Open("fresh.txt", TTextWriter::TMode::append));
    writer.Close();
    EXPECT_FALSE(writer.WriteLine("after close"));
    EXPECT_EQ(ReadFile("create.txt"), "new\r\n");
    EXPECT_EQ(ReadFile("append.txt"), "old\r\nnew\r\n");
    EXPECT_EQ(ReadFile("fresh.txt"), "");
}

// A file in a missing directory is not created, so the writer stays closed.
TEST_F(TextFilesTest, WriterFailsInMissingDirectory) {
    TTextWriter writer;
    EXPECT_FALSE(writer.Open("missing/out.txt", TTextWriter::TMode::append));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.WriteLine("x"));
}

// Without a mark the bytes are kept, zero bytes included. A UTF-8 mark is dropped, and UTF-16 in
// either byte order becomes UTF-8. An unpaired surrogate becomes the replacement character, and an
// odd last byte is dropped.
TEST_F(TextFilesTest, WholeTextFileHonoursByteOrderMarks) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"no mark, bytes kept", "a\r\n\xE4\x00z"s, "a\r\n\xE4\x00z"s},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF" "a\xC3\xA4", "a\xC3\xA4"},
        {"UTF-16 LE", "\xFF\xFE" "a\0\r\0\n\0\xE4\0"s, "a\r\n\xC3\xA4"},
        {"UTF-16 BE", "\xFE\xFF" "\0a\x20\xAC"s, "a\xE2\x82\xAC"},
        {"UTF-16 surrogate pair", "\xFF\xFE" "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"UTF-16 lone surrogate", "\xFF\xFE" "\x00\xDC" "b\0"s, "\xEF\xBF\xBD" "b"},
        {"UTF-16 high surrogate at end", "\xFF\xFE" "b\0\x3D\xD8"s, "b\xEF\xBF\xBD"},
        {"UTF-16 odd last byte", "\xFF\xFE" "b\0c"s, "b"},
        {"UTF-16 mark alone", "\xFE\xFF", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        WriteFile("text.txt", c.bytes);
        EXPECT_EQ(ReadWholeTextFile("text.txt", SIZE_MAX), c.text) << c.name;
    }
    std::filesystem::create_directory("dir");
    // A missing file or a directory gives no value, which differs from an empty text.
    EXPECT_EQ(ReadWholeTextFile("missing.txt", SIZE_MAX), std::nullopt);
    EXPECT_EQ(ReadWholeTextFile("dir", SIZE_MAX), std::nullopt);
}

// Trailing slashes are ignored. A missing path and the empty path are none.
TEST_F(TextFilesTest, PathTypeIgnoresTrailingSlashes) {
    WriteFile("file", "x");
    std::filesystem::create_directory("dir");
    EXPECT_EQ(PathType("file"), TPathType::file);
    EXPECT_EQ(PathType("file/"), TPathType::file);
    EXPECT_EQ(PathType("dir"), TPathType::directory);
    EXPECT_EQ(PathType("dir//"), TPathType::directory);
    EXPECT_EQ(PathType("/"), TPathType::directory);
    EXPECT_EQ(PathType("missing/"), TPathType::none);
    EXPECT_EQ(PathType(""), TPathType::none);
}

// Succeeds for a new or an existing directory, but makes no parent. Fails where a file stands or
// the name is empty.
TEST_F(TextFilesTest, CreateDirectoryLevelMakesOneLevelOnly) {
    WriteFile("file", "x");
    EXPECT_TRUE(CreateDirectoryLevel("new"));
    EXPECT_EQ(PathType("new"), TPathType::directory);
    EXPECT_TRUE(CreateDirectoryLevel("new"));
    EXPECT_FALSE(CreateDirectoryLevel("missing/child"));
    EXPECT_FALSE(Exists("missing"));
    EXPECT_FALSE(CreateDirectoryLevel("file"));
    EXPECT_FALSE(CreateDirectoryLevel(""));
}

// Strips bytes up to the blank (0x20) from both ends, the zero byte included. Inner blanks and
// bytes above 0x7F, such as 0xA0, stay.
TEST(TrimTest, RemovesCodesUpToBlankFromBothEndsOnly) {
    EXPECT_EQ(Trim(" \t\r\n\x01 a b\t\x1F\x20"), "a b");
    EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(Trim("\xA0x\xFF"), "\xA0x\xFF");
    EXPECT_EQ(Trim(" \t "), "");
}

// The stamp is "DD Mon YYYY HH:MM:SS" with English month names; the year is padded to four digits,
// so 987 gives 0987.
TEST(ClockTest, DateAndTimeTextsUseTwoDigitsAndEnglishMonths) {
    struct Case {
        TLocalTime time;
        const char* stamp;
    };
    const Case cases[] = {
        {{2013, 3, 5, 14, 7, 59}, "05 Mar 2013 14:07:59"},
        {{1999, 1, 31, 0, 0, 0}, "31 Jan 1999 00:00:00"},
        {{2024, 12, 9, 23, 59, 5}, "09 Dec 2024 23:59:05"},
        {{987, 5, 1, 9, 1, 2}, "01 May 0987 09:01:02"},
    };
    for (const Case& c : cases) EXPECT_EQ(StampText(c.time), c.stamp);
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(DateText({2000, m, 10, 0, 0, 0}), std::string("10 ") + months[m - 1] + " 2000");
    }
    EXPECT_EQ(TimeText({2000, 1, 1, 7, 8, 9}), "07:08:09");
}

// Only plausibility can be checked against the real time.
TEST(ClockTest, SystemClockGivesAPlausibleLocalTime) {
    const TLocalTime now = TSystemClock().Now();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
}

// "first line\r\n" is 12 bytes, so the limit leaves exactly `room` bytes. The long line does not
// fit, and whatever part of it was stored is cut away again. The file then holds its last whole
// line, and the next write follows that line directly.
TEST_F(TextFilesTest, ALineThatTheFileTakesOnlyInPartIsTakenBack) {
    struct Case {
        const char* name;
        TTextWriter::TMode mode;
        rlim_t room;  // bytes that still fit after the first line
    };
    const Case cases[] = {
        {"appending, a fragment fits", TTextWriter::TMode::append, 6},
        {"appending, nothing fits", TTextWriter::TMode::append, 0},
        {"a new file, a fragment fits", TTextWriter::TMode::create, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("out.txt");
        TTextWriter writer;
        ASSERT_TRUE(writer.Open("out.txt", c.mode));
        ASSERT_TRUE(writer.WriteLine("first line"));
        {
            const TFileSizeLimit full(12 + c.room);
            ASSERT_TRUE(full.active());
            EXPECT_FALSE(writer.WriteLine("14 Dec 2026 10:00:00 - 14 Dec 2026 10:05:00 E-ES (log/log1.txt)"));
            EXPECT_EQ(ReadFile("out.txt"), "first line\r\n");
        }
        // Once there is room again, the next line follows the last whole one.
        ASSERT_TRUE(writer.WriteLine("next"));
        EXPECT_EQ(ReadFile("out.txt"), "first line\r\nnext\r\n");
    }
}

// Opening refuses FIFOs, whether or not they have a reader, as well as directories and devices in
// either mode. It must also return at once for a FIFO that has no reader.
TEST_F(TextFilesTest, OnlyARegularFileIsOpenedForWritingAndOpeningNeverBlocks) {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkfifo("read fifo", 0600), 0);
    // A FIFO with a reader would take the lines.
    const int reader = open("read fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::filesystem::create_directory("dir");
    std::vector<std::string> names = {"fifo", "read fifo", "dir"};
    // A device made here, where that is permitted.
    if (mknod("null", S_IFCHR | 0600, makedev(1, 3)) == 0) names.push_back("null");
    for (const std::string& name : names) {
        for (TTextWriter::TMode mode : {TTextWriter::TMode::create, TTextWriter::TMode::append}) {
            TTextWriter writer;
            EXPECT_FALSE(writer.Open(name, mode)) << name;
            EXPECT_FALSE(writer.IsOpen()) << name;
            EXPECT_FALSE(writer.WriteLine("a line")) << name;
        }
        EXPECT_NE(PathType(name), TPathType::file) << name;
    }
    char byte = 0;
    // The reader got no byte, so nothing reached the FIFO; read gives 0 or -1 here.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

// createNew fails on any name already taken, even a dangling symbolic link, and does not create
// the link's target.
TEST_F(TextFilesTest, CreateNewNeverOpensWhatStandsAtTheName) {
    WriteFile("kept.txt", "kept\r\n");
    std::filesystem::create_directory("dir");
    std::filesystem::create_symlink("target.txt", "link.txt");
    TTextWriter writer;
    for (const char* taken : {"kept.txt", "dir", "link.txt"}) {
        EXPECT_FALSE(writer.Open(taken, TTextWriter::TMode::createNew)) << taken;
        EXPECT_FALSE(writer.IsOpen());
    }
    EXPECT_EQ(ReadFile("kept.txt"), "kept\r\n");
    EXPECT_FALSE(Exists("target.txt"));
    ASSERT_TRUE(writer.Open("new.txt", TTextWriter::TMode::createNew));
    ASSERT_TRUE(writer.WriteLine("new"));
    EXPECT_EQ(ReadFile("new.txt"), "new\r\n");
}

// PathType follows symbolic links, so a link to a file is a file and a dangling link is none.
// PathExists sees the link itself.
TEST_F(TextFilesTest, OnlyARegularFileIsAFile) {
    WriteFile("file", "x");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const bool haveZero = mknod("zero", S_IFCHR | 0600, makedev(1, 5)) == 0;
    std::filesystem::create_symlink("file", "link");
    std::filesystem::create_symlink("nowhere", "dangling");
    EXPECT_EQ(PathType("file"), TPathType::file);
    EXPECT_EQ(PathType("link"), TPathType::file);
    EXPECT_EQ(PathType("fifo"), TPathType::special);
    if (haveZero) {
        EXPECT_EQ(PathType("zero"), TPathType::special);
    }
    EXPECT_EQ(PathType("dangling"), TPathType::none);
    EXPECT_TRUE(PathExists("dangling"));
    EXPECT_TRUE(PathExists("fifo"));
    EXPECT_FALSE(PathExists("missing"));

    // An endless device is not read, however much may be read.
    if (haveZero) {
        TTextReader reader;
        // A device is refused even with no bound. The bounded whole-file read gives no value
        // rather than its first 10 bytes.
        EXPECT_FALSE(reader.Open("zero", SIZE_MAX));
        EXPECT_EQ(ReadWholeTextFile("zero", 10), std::nullopt);
    }
}

// The file "abc\ndef\nghi" has 11 bytes. A line that the bound cuts, even one cut just before its
// LF as with bound 7, is dropped; bound 8 ends on def's LF. Empty lines are skipped in the loop
// below, so the check sees only whole non-empty lines.
TEST_F(TextFilesTest, ReadingStopsAtTheBoundAndDropsALineThatItCuts) {
    struct Case {
        size_t bound;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {11, {"abc", "def", "ghi"}},  // the whole file
        {10, {"abc", "def"}},         // "gh" of the last line
        {8, {"abc", "def"}},          // up to a line end
        {7, {"abc"}},                 // "def" without its end
        {2, {}},
        {0, {}},
    };
    WriteFile("in.txt", "abc\ndef\nghi");
    for (const Case& c : cases) {
        TTextReader reader;
        ASSERT_TRUE(reader.Open("in.txt", c.bound));
        std::vector<std::string> lines;
        while (!reader.AtEnd()) {
            const std::string line = reader.ReadLine();
            if (!line.empty()) lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << "bound " << c.bound;
    }
    WriteFile("text.txt", "\xEF\xBB\xBF" "abcdef");
    // The 3-byte UTF-8 mark counts toward the bound of 7, leaving "abcd". Whole-file reading keeps
    // a cut tail.
    EXPECT_EQ(ReadWholeTextFile("text.txt", 7), "abcd");
}

}  // namespace

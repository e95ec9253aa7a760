// Names of new log files: the lowest number from 1 under which nothing stands
// in the log directory, chosen without reading the directory for each.
#include <unistd.h>

#include <filesystem>

#include "test_support.h"
#include "log_file_names.h"

namespace {

using LogFileNameTest = TInTempDirTest;

TEST_F(LogFileNameTest, TakesTheLowestNumberUnderWhichNothingStands) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // in the log directory
        std::vector<std::string> directories;
        std::vector<std::string> links;  // links to nothing
        const char* next;
    };
    // Only names of the form log<number>.txt, in lower case and with no leading zero, block a
    // number. A directory or a dangling link blocks its number as a file does.
    const Case cases[] = {
        {"an empty directory", {}, {}, {}, "log/log1.txt"},
        {"a gap", {"log1.txt", "log3.txt"}, {}, {}, "log/log2.txt"},
        {"no gap", {"log1.txt", "log2.txt", "log3.txt"}, {}, {}, "log/log4.txt"},
        {"a directory takes its number", {"log1.txt"}, {"log2.txt"}, {}, "log/log3.txt"},
        {"a link to nothing takes its number", {}, {}, {"log1.txt"}, "log/log2.txt"},
        {"names of other numbers or none",
         {"log01.txt", "log1.TXT", "log1.txt.bak", "xlog1.txt", "log.txt", "logx.txt", "log-1.txt", "toc.txt",
          "log99999999999999999999.txt"},
         {},
         {},
         "log/log1.txt"},
        {"numbers far above", {"log1.txt", "log1000000.txt"}, {}, {}, "log/log2.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty log directory.
        std::filesystem::remove_all("log");
        std::filesystem::create_directory("log");
        for (const std::string& file : c.files) WriteFile("log/" + file, "");
        for (const std::string& directory : c.directories) std::filesystem::create_directory("log/" + directory);
        for (const std::string& link : c.links) std::filesystem::create_symlink("nowhere", "log/" + link);
        // The argument is the directory with its trailing slash, and the result is the path built
        // on it.
        EXPECT_EQ(NextLogFileName("log/"), c.next);
    }
}

TEST_F(LogFileNameTest, ANumberFreedIsTakenAgain) {
    std::filesystem::create_directory("log");
    for (int k = 1; k <= 300; ++k) WriteFile("log/log" + std::to_string(k) + ".txt", "");
    EXPECT_EQ(NextLogFileName("log/"), "log/log301.txt");
    std::filesystem::remove("log/log150.txt");
    // NextLogFileName finds the freed number 150 on a later call. It keeps nothing between calls.
    EXPECT_EQ(NextLogFileName("log/"), "log/log150.txt");
}

TEST_F(LogFileNameTest, FilesCreatedOneAfterTheOtherFillTheGapsAndPassOverNamesTakenMeanwhile) {
    std::filesystem::create_directory("log");
    for (const char* kept : {"log1.txt", "log3.txt", "log6.txt"}) WriteFile(std::string("log/") + kept, "kept\r\n");
    // Unlike NextLogFileName, a TLogFileNames object keeps what it has learned about the directory
    // between calls to CreateNext.
    TLogFileNames names("log/");
    std::vector<std::string> created;
    auto create = [&] {
        TTextWriter log;
        std::string name;
        EXPECT_TRUE(names.CreateNext(log, name));
        EXPECT_TRUE(log.WriteLine(name));
        created.push_back(name);
    };
    create();
    // Another controller takes the next two free numbers, a file and a link
    // that leads nowhere.
    WriteFile("log/log4.txt", "other\r\n");
    std::filesystem::create_symlink("nowhere", "log/log5.txt");
    // Files 1, 3 and 6 were kept and 2 was taken. Number 4 is now a file and 5 a link, and 6 is
    // kept, so the next two creates give 7 and 8.
    create();
    create();
    EXPECT_EQ(created, (std::vector<std::string>{"log/log2.txt", "log/log7.txt", "log/log8.txt"}));
    for (const char* kept : {"log1.txt", "log3.txt", "log6.txt"}) {
        EXPECT_EQ(ReadFile(std::string("log/") + kept), "kept\r\n") << kept;
    }
    EXPECT_EQ(ReadFile("log/log4.txt"), "other\r\n");
    // Nothing was written through the link at log5.txt, so its target still does not exist.
    EXPECT_FALSE(Exists("nowhere"));
    // Each created file holds only the line written to it, so none was opened on an existing file.
    for (const std::string& name : created) EXPECT_EQ(ReadFile(name), name + "\r\n");

    // A number freed by deleting its file is taken again once the directory
    // is read anew.
    std::filesystem::remove("log/log3.txt");
    // After Forget, the next CreateNext reads the directory again and finds 3 free.
    names.Forget();
    create();
    EXPECT_EQ(created.back(), "log/log3.txt");
}

TEST_F(LogFileNameTest, ALogDirectoryThatCannotBeListedIsAskedNameByName) {
    if (geteuid() == 0) GTEST_SKIP() << "root lists every directory";
    std::filesystem::create_directory("log");
    WriteFile("log/log1.txt", "");
    // The directory can still be written and entered but no longer listed, so numbers are found by
    // asking for each name in turn, from 1.
    std::filesystem::permissions("log", std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
    TLogFileNames names("log/");
    TTextWriter log;
    std::string name;
    EXPECT_TRUE(names.CreateNext(log, name));
    EXPECT_EQ(name, "log/log2.txt");
    EXPECT_TRUE(names.CreateNext(log, name));
    EXPECT_EQ(name, "log/log3.txt");
    // Restores the permissions so the temporary directory can be removed.
    std::filesystem::permissions("log", std::filesystem::perms::owner_all);
}

TEST_F(LogFileNameTest, AMissingLogDirectoryCreatesNothing) {
    TLogFileNames names("log/");
    TTextWriter log;
    std::string name;
    // CreateNext fails yet still sets the name it tried, and the writer stays closed.
    EXPECT_FALSE(names.CreateNext(log, name));
    EXPECT_EQ(name, "log/log1.txt");
    EXPECT_FALSE(log.IsOpen());
}

}  // namespace

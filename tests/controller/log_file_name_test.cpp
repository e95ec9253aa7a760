// Names of new log files: the lowest number from 1 under which nothing stands
// in the log directory.
#include <filesystem>

#include "test_support.h"
#include "worker.h"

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
        std::filesystem::remove_all("log");
        std::filesystem::create_directory("log");
        for (const std::string& file : c.files) WriteFile("log/" + file, "");
        for (const std::string& directory : c.directories) std::filesystem::create_directory("log/" + directory);
        for (const std::string& link : c.links) std::filesystem::create_symlink("nowhere", "log/" + link);
        EXPECT_EQ(NextLogFileName("log/"), c.next);
    }
}

TEST_F(LogFileNameTest, ANumberFreedIsTakenAgain) {
    std::filesystem::create_directory("log");
    for (int k = 1; k <= 300; ++k) WriteFile("log/log" + std::to_string(k) + ".txt", "");
    EXPECT_EQ(NextLogFileName("log/"), "log/log301.txt");
    std::filesystem::remove("log/log150.txt");
    EXPECT_EQ(NextLogFileName("log/"), "log/log150.txt");
}

}  // namespace

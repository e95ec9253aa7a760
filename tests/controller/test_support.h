// Helpers shared by the controller tests: a temporary directory that can be
// made the current one, and whole-file reading and writing.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "temp_files.h"

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// While it lives, no file that this process writes grows beyond `bytes`, as
// on a disk that is full: a write that would go further takes what still
// fits and fails, and the next one fails at once. (The signal that the
// system sends for such a write is ignored meanwhile.) Processes started
// meanwhile inherit the limit.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        previousAction_ = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        active_ = bytes <= previous_.rlim_max && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    ~TFileSizeLimit() {
        if (active_) setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousAction_);
    }
    bool active() const { return active_; }

private:
    rlimit previous_ {};
    void (*previousAction_)(int) = SIG_DFL;
    bool active_ = false;
};

// A test that runs in its own empty directory, made current for its duration.
class TInTempDirTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    TTempDir dir_;

private:
    std::filesystem::path previous_;
};


// The names of the runs' log files: "log" + k + ".txt" in the log directory,
// k the lowest number from 1 under which nothing stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text_files.h"

// Chooses and creates the log files of every run of one controller. The
// numbers taken in the log directory are read from it once and then kept up
// to date with every file created here and every name found taken at its
// creation, so that a run that starts a file per line does not read a
// directory of thousands of files for each one. Forget makes the next choice
// read the directory again; the controller forgets at the start of each
// handler, so that a number freed by deleting its file is taken again from
// the next handler on.
class TLogFileNames {
public:
    explicit TLogFileNames(std::string logDir) : logDir_(std::move(logDir)) {}

    // The name with the lowest number that is free as far as known.
    std::string Next();
    // Creates the next log file, only where nothing stands at the moment of
    // creation: a log file is never opened again or emptied. A name taken
    // between the choice and the creation (by another controller in the same
    // directory) is passed over for the next free one. Sets `name` to the
    // file created, or to the one that could not be created, and gives
    // whether it was.
    bool CreateNext(TTextWriter& log, std::string& name);
    // The next choice reads the directory again.
    void Forget() { taken_.reset(); }

private:
    uint64_t NextNumber();
    void MarkTaken(uint64_t k);
    std::string NameOf(uint64_t k) const;

    std::string logDir_;
    // Element k - 1 tells whether the number k is taken; nothing while the
    // directory has not been read.
    std::optional<std::vector<bool>> taken_;
    size_t lowestFree_ = 0;  // no number below this index + 1 is free
};

// k for a name "log" + k + ".txt", k written in decimal without leading
// zeros, from 1; nothing for any other name.
std::optional<uint64_t> LogFileNumber(const std::string& name);

// The name of a new log file: logDir + "log" + k + ".txt" with the lowest k
// from 1 under which nothing exists, not even a link that leads nowhere.
std::string NextLogFileName(const std::string& logDir);

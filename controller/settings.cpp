/*
 * Builds the settings from their defaults and the lines of a key=value file, and writes a
 * commented default file where none stands. LoadSettings sets crashFile's default from
 * DefaultCrashFile first, so that a file line can still override it. It then feeds every line that
 * TTextReader yields, within the byte bound, to ApplySettingLine. When the file cannot be opened,
 * the type of the path decides whether the problem is reported, the path is left alone, or a new
 * file is written through TTextWriter.
 */
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "number.h"
#include "text_files.h"

std::string DefaultCrashFile(const std::string& executablePath) {
    // Without a "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is taken as the
    // name.
    std::string name = executablePath.substr(executablePath.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    // A name whose only dot leads loses everything: ".kivo" gives an empty name and so "~.temp".
    if (dot != std::string::npos) name.erase(dot);
    return "~" + name + ".temp";
}

void ApplySettingLine(TSettings& settings, const std::string& line) {
    const std::string text = Trim(line);
    // Trim runs first, so a "#" after leading blanks still marks a comment.
    if (text.empty() || text[0] == '#') return;
    const size_t equals = text.find('=');
    // The split is at the first "=", so the value keeps any later ones: "logDir = a=b" gives
    // "a=b".
    if (equals == std::string::npos) return;
    std::string key = Trim(text.substr(0, equals));
    const std::string value = Trim(text.substr(equals + 1));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Each key overwrites its field, so the last line with a key wins.
    if (key == "logdir") {
        settings.logDir = value;
    } else if (key == "parallelprocesses") {
        // Any value that ReadInteger turns into 0 or less becomes 1.
        settings.parallelProcesses = std::max(1, ReadInteger(value));
    } else if (key == "maxlines") {
        settings.maxLines = std::max(1, ReadInteger(value));
    } else if (key == "crashfile") {
        settings.crashFile = value;
    }
}

namespace {

// The default file: every key with its value and comments that explain them.
std::vector<std::string> DefaultSettingsLines(const TSettings& settings,
                                              const std::string& executablePath) {
    return {
        "# config file for " + executablePath,
        "# delete this file to restore default settings",
        "# directory to save log files (see 'logDir'/toc.txt for an overview)",
        "logDir = " + settings.logDir,
        "# number of parallel processes (best to be the number of CPU kernels you want to use",
        "parallelProcesses = " + std::to_string(settings.parallelProcesses),
        "# the maximum number of lines per log file",
        "maxLines = " + std::to_string(settings.maxLines),
        "# a file, which will be created on application start and deleted on proper termination",
        "# enabling the application to discover its crashs and report them",
        "crashFile = " + settings.crashFile,
    };
}

}  // namespace

TSettings LoadSettings(const std::string& settingsPath, const std::string& executablePath, std::string* problem) {
    TSettings settings;
    settings.crashFile = DefaultCrashFile(executablePath);
    TTextReader reader;
    if (reader.Open(settingsPath, kSettingsFileBound)) {
        while (!reader.AtEnd()) ApplySettingLine(settings, reader.ReadLine());
        return settings;
    }
    // Copied before PathType, whose stat may overwrite errno.
    const int error = errno;
    switch (PathType(settingsPath)) {
        // No file: leaves the switch and goes on to write the default file.
        case TPathType::none:
            break;
        case TPathType::file:
            // The user's own file, which only this program may not read, is
            // kept as it is.
            if (problem != nullptr) {
                *problem = "'" + settingsPath + "' cannot be read (" + std::strerror(error) +
                           "); the default settings are used.";
            }
            return settings;
        case TPathType::directory:
        case TPathType::special:
            return settings;
    }
    // A settings file that cannot be written leaves the defaults in force.
    // One that could not be written whole is removed: it would be read as it
    // stands at the next start and never be written again.
    TTextWriter writer;
    // The create mode truncates, so the default lines replace whatever stands there.
    if (!writer.Open(settingsPath, TTextWriter::TMode::create)) return settings;
    for (const std::string& line : DefaultSettingsLines(settings, executablePath)) {
        if (!writer.WriteLine(line)) {
            // Closed before the delete, so no descriptor stays on the removed file.
            writer.Close();
            DeleteFile(settingsPath);
            break;
        }
    }
    return settings;
}

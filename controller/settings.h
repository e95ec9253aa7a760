// The controller's four settings and its settings file "kivo.ini".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline const char* const kSettingsFileName = "kivo.ini";
// Bytes of the settings file that are read, far more than the default file
// holds (eleven lines and the executable's path).
inline constexpr size_t kSettingsFileBound = 1 << 20;

struct TSettings {
    std::string logDir = "log";     // directory of the overview and log files
    int32_t parallelProcesses = 1;  // kept in the settings file only
    int32_t maxLines = 10000;       // lines per log file
    std::string crashFile;          // path of the crash marker
};

// "~" + the executable's file name without directory and last extension +
// ".temp": "/opt/kivo" gives "~kivo.temp", "a.b.exe" gives "~a.b.temp".
std::string DefaultCrashFile(const std::string& executablePath);

// Applies one line of a settings file: comments, lines without "=" and
// unknown keys change nothing. Keys ignore case; numbers are at least 1.
void ApplySettingLine(TSettings& settings, const std::string& line);

// The settings at start-up: the defaults, with crashFile's from the
// executable's path, overridden by the lines of the settings file at
// `settingsPath` within its first kSettingsFileBound bytes. Where no file
// stands, a new one is written with the defaults and comments that document
// them; when that fails, the defaults are used all the same, and a file that
// could not be written whole is deleted. A file that stands there but cannot
// be read is left as it is: the defaults are used, and `problem` (when
// given) says why the file was not read. A special file or a directory at
// `settingsPath` is neither read nor written (the text files take regular
// files only; the start-up refuses both).
TSettings LoadSettings(const std::string& settingsPath, const std::string& executablePath,
                       std::string* problem = nullptr);

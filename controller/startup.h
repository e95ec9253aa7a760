// The controller's start-up before its window exists: settings, log
// directory, overview file "toc.txt" and the crash marker that shows whether
// the previous start ended through the program's exit path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "clock.h"
#include "message_box.h"
#include "program.h"
#include "settings.h"
#include "text_files.h"

// Bytes of a crash marker found at start that are read and quoted: far more
// than the one stamp line that a start writes.
inline constexpr size_t kCrashMarkerBound = 4096;

// The log directory with "/" as its only separator, a drive or server prefix
// completed ("C:logs" gives "C:/logs/", "\\server" gives "//server//") and
// exactly one closing "/" added to the text without its own closing "/";
// a root keeps its "/", so "C:/" gives "C://" and "" gives "/".
std::string NormaliseLogDir(const std::string& logDir);

// The settings and the files that the controller holds for its whole run.
class TControllerFiles {
public:
    TSettings settings;     // logDir ends in "/" once the start-up is done
    std::string tocPath;    // logDir + "toc.txt"
    TTextWriter tocStream;  // the overview file, open for appending until OnProgramEnd

    // The end hook: closes the overview file and deletes the crash marker.
    void OnProgramEnd();
};

// What the start-up takes from the platform.
struct TStartupServices {
    std::string executablePath;  // full path of the running executable
    const TClock& clock;
    TMessageBox& messageBox;
    TEndHooks& endHooks;  // receives OnProgramEnd once the start-up succeeded
};

// Runs the start-up in the current directory, which is the program
// directory: reads (or writes) "kivo.ini", makes sure the log directory
// exists, opens "toc.txt" for appending, reports a crash marker left by an
// earlier start in "toc.txt" and then in the message box, writes a new
// marker with the stamp of this start and registers OnProgramEnd.
// A settings file, overview file or marker that is a FIFO or a device, or a
// settings file that is a directory, is refused untouched.
// Returns the text of a fatal error, in which case OnProgramEnd is not
// registered and no new marker exists. The end hook refers to `files`, so
// the program keeps it for the whole life of the process.
std::optional<std::string> RunStartup(TControllerFiles& files, const TStartupServices& services);

// RunStartup with the running executable and the process's end hooks; a
// fatal error ends the process through FatalError. Expects the program
// directory to be current already (EnterProgramDirectory).
void StartController(TControllerFiles& files, const TClock& clock, TMessageBox& messageBox);

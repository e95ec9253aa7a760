#include "startup.h"

#include <sys/stat.h>

#include <filesystem>

#include "log_file_names.h"

namespace {

// "C:" gets a "/" right after its first ":" unless that ":" is followed by a
// second one or a "/" stands at or before the character right after it.
void CompleteDrivePrefix(std::string& path) {
    const size_t colon = path.find(':');
    if (colon == std::string::npos) return;
    if (colon + 1 < path.size() && path[colon + 1] == ':') return;
    const size_t slash = path.find('/');
    if (slash != std::string::npos && slash <= colon + 1) return;
    path.insert(path.begin() + static_cast<std::ptrdiff_t>(colon) + 1, '/');
}

// "/", a drive root such as "C:/" and a share root such as "//server/".
bool IsRoot(const std::string& path) {
    if (path == "/") return true;
    const size_t colon = path.find(':');
    if (colon != std::string::npos && path.size() == colon + 2 && path[colon + 1] == '/') return true;
    return path.rfind("//", 0) == 0 && path.find('/', 2) == path.size() - 1;
}

std::string CrashMessage(const std::string& markerText) {
    return "A crash of the program started " + markerText + " has been discovered\r\n"
           "This error also might be caused by parallel executition of two instances of this application";
}

// Three blanks after every LF, so that continuation lines stand indented.
std::string IndentLines(const std::string& text) {
    std::string indented;
    for (char c : text) {
        indented += c;
        if (c == '\n') indented += "   ";
    }
    return indented;
}

// A marker that could not be written whole is deleted: the next start would
// report it as a crash.
bool WriteCrashMarker(const std::string& crashFile, const std::string& stamp) {
    TTextWriter marker;
    if (!marker.Open(crashFile, TTextWriter::TMode::create)) return false;
    if (marker.WriteLine(stamp)) return true;
    marker.Close();
    DeleteFile(crashFile);
    return false;
}

// The start-up's refusal of anything but a regular file (or nothing) at the
// name of a file that it opens: a FIFO or a device may block it or belong to
// the system, and a directory would be taken for a file that is missing.
std::optional<std::string> NotARegularFile(const std::string& path) {
    const TPathType type = PathType(path);
    if (type != TPathType::special && type != TPathType::directory) return std::nullopt;
    return "'" + path + "' is not a regular file!";
}

// Where a name leads: the file itself, links followed, where it exists;
// otherwise the place at which it would be created.
std::filesystem::path Destination(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path).lexically_normal() : resolved;
}

// Whether two names lead to one file: the same file where both exist (hard
// links and symbolic links included), the same place where one does not.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    return Destination(a) == Destination(b);
}

// The crash marker is written at every start and deleted at every end: at
// the name of a file that the program keeps, it would destroy that file.
std::optional<std::string> CrashFileClash(const TControllerFiles& files) {
    const std::string& crashFile = files.settings.crashFile;
    if (crashFile.empty()) return std::nullopt;
    const std::string quoted = "crashfile '" + crashFile + "'";
    if (SameFile(crashFile, files.tocPath)) return quoted + " is the overview file '" + files.tocPath + "'!";
    if (SameFile(crashFile, kSettingsFileName)) {
        return quoted + " is the settings file '" + kSettingsFileName + "'!";
    }
    const std::filesystem::path destination = Destination(crashFile);
    if (LogFileNumber(destination.filename().string()) &&
        SameFile(destination.parent_path().string(), files.settings.logDir)) {
        return quoted + " is a log file in '" + files.settings.logDir + "'!";
    }
    return std::nullopt;
}

}  // namespace

std::string NormaliseLogDir(const std::string& logDir) {
    std::string path = logDir;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.rfind("//", 0) == 0) {
        if (path.find('/', 2) == std::string::npos) path += '/';
    } else {
        CompleteDrivePrefix(path);
    }
    if (!path.empty() && path.back() == '/' && !IsRoot(path)) path.pop_back();
    return path + '/';
}

void TControllerFiles::OnProgramEnd() {
    tocStream.Close();
    DeleteFile(settings.crashFile);
}

std::optional<std::string> RunStartup(TControllerFiles& files, const TStartupServices& services) {
    TSettings& settings = files.settings;
    if (std::optional<std::string> refused = NotARegularFile(kSettingsFileName)) return refused;
    std::string settingsProblem;
    settings = LoadSettings(kSettingsFileName, services.executablePath, &settingsProblem);
    if (!settingsProblem.empty()) WriteToStandardError(settingsProblem + "\n");

    settings.logDir = NormaliseLogDir(settings.logDir);
    switch (PathType(settings.logDir)) {
        case TPathType::directory:
            break;
        case TPathType::none:
            if (!CreateDirectoryLevel(settings.logDir.substr(0, settings.logDir.size() - 1))) {
                return "Failed to create '" + settings.logDir + "'";
            }
            break;
        case TPathType::file:
        case TPathType::special:
            return "'" + settings.logDir + "' is not a directory!";
    }

    files.tocPath = settings.logDir + "toc.txt";
    if (std::optional<std::string> refused = NotARegularFile(files.tocPath)) return refused;
    if (std::optional<std::string> clash = CrashFileClash(files)) return clash;
    if (!files.tocStream.Open(files.tocPath, TTextWriter::TMode::append)) {
        return "Failed to open '" + files.tocPath + "'";
    }

    switch (PathType(settings.crashFile)) {
        case TPathType::none:
            break;
        case TPathType::directory:
            return "crashfile '" + settings.crashFile + "' is a directory!";
        case TPathType::special:
            // Never opened, never deleted: a device or FIFO may block the
            // start-up, never end, or belong to the system.
            return "crashfile '" + settings.crashFile + "' is not a regular file!";
        case TPathType::file: {
            const std::optional<std::string> marker = ReadWholeTextFile(settings.crashFile, kCrashMarkerBound);
            if (!marker) return "Error reading from stream";
            const std::string message = CrashMessage(Trim(*marker));
            // The entry is on disk before the box can hold the start-up.
            const bool logged =
                files.tocStream.WriteLine(StampText(services.clock.Now()) + ": " + IndentLines(message));
            services.messageBox.Show(message + (logged ? "\r\nThe error has been logged in "
                                                       : "\r\nThe error could not be logged in ") +
                                     files.tocPath);
            break;
        }
    }

    if (!WriteCrashMarker(settings.crashFile, StampText(services.clock.Now()))) {
        return "Failed to write crashfile '" + settings.crashFile + "'";
    }
    services.endHooks.Add([&files] { files.OnProgramEnd(); });
    return std::nullopt;
}

void StartController(TControllerFiles& files, const TClock& clock, TMessageBox& messageBox) {
    const TStartupServices services{ExecutablePath(), clock, messageBox, ProgramEndHooks()};
    if (const std::optional<std::string> fatal = RunStartup(files, services)) FatalError(*fatal);
}

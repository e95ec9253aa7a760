/*
 * Finds the executable's path through /proc/self/exe, cuts it down to its directory and enters
 * that directory.
 */
#include "program_dir.h"

#include <unistd.h>

std::string ExecutablePath() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink truncates without telling, so a result that fills the whole 4096-byte buffer may be
    // cut and counts as unknown.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return "";
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool EnterProgramDirectory() {
    const std::string directory = DirectoryOf(ExecutablePath());
    return !directory.empty() && chdir(directory.c_str()) == 0;
}

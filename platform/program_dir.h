// Where the running program lives.
#pragma once

#include <string>

// Full path of the running executable with "/" as the separator, from
// /proc/self/exe; empty when the platform does not tell.
std::string ExecutablePath();

// Everything before the last "/" of a path ("/" for a file in the root,
// empty for a bare name).
std::string DirectoryOf(const std::string& path);

// Makes the directory that holds the executable the current directory, so
// that every relative path of the program resolves there. False when the
// executable's path is unknown or the directory cannot be entered.
bool EnterProgramDirectory();

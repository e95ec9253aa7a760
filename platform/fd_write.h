// Writing to a file descriptor without losing part of the data.
#pragma once

#include <cstddef>

// Writes all `size` bytes, going on after partial writes and interruptions
// by signals. False when the descriptor stops taking bytes.
bool WriteAll(int fd, const char* data, size_t size);

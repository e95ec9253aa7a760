// Writing to a file descriptor without losing part of the data.
#pragma once

#include <cstddef>

#include <sys/uio.h>

// Writes all `size` bytes, going on after partial writes and interruptions
// by signals. False when the descriptor stops taking bytes.
bool WriteAll(int fd, const char* data, size_t size);
// The same, telling in `written` how many bytes the descriptor took, also
// when it stopped taking them part-way.
bool WriteAll(int fd, const char* data, size_t size, size_t& written);

// WriteAll for the `count` pieces of `pieces`, one after the other, with as
// few calls of writev as the descriptor allows; the pieces are not copied.
// Changes the entries of `pieces` as it goes.
bool WriteAllPieces(int fd, iovec* pieces, int count);

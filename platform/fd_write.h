// Writing to a file descriptor without losing part of the data, and taking
// back what a failed write left of a line.
#pragma once

#include <cstddef>

#include <sys/uio.h>

// What a write does when the descriptor has no room for now (EAGAIN: a full
// pipe or socket whose file is set non-blocking).
enum class TWhenFull {
    fail,  // false, errno EAGAIN
    wait,  // waits until the descriptor takes bytes again, as a blocking one
};

// Writes all `size` bytes, going on after partial writes and interruptions
// by signals. False when the descriptor stops taking bytes; errno then tells
// why (EIO when it took none without giving a reason).
bool WriteAll(int fd, const char* data, size_t size);
// The same, telling in `written` how many bytes the descriptor took, also
// when it stopped taking them part-way.
bool WriteAll(int fd, const char* data, size_t size, size_t& written);

// WriteAll for the `count` pieces of `pieces`, one after the other, with as
// few calls of writev as the descriptor allows; the pieces are not copied.
// Changes the entries of `pieces` as it goes.
bool WriteAllPieces(int fd, iovec* pieces, int count);
// The same, telling in `written` how many bytes the descriptor took. With
// TWhenFull::wait, a descriptor that is full for now is waited for; one that
// will never take bytes again (a pipe without a reader) fails as a blocking
// one would, by the write's own error (EPIPE, and SIGPIPE).
bool WriteAllPieces(int fd, iovec* pieces, int count, size_t& written,
                    TWhenFull whenFull = TWhenFull::fail);

// What stays of a line that a descriptor took only in part.
enum class TLeftBehind {
    nothing,  // none of it: nothing was taken, or it was cut off again
    atEnd,    // the output ends in it
    inside,   // another writer has added to the file after it
};

// Cuts the last `bytes` bytes written through `fd` off its file again, so
// that a line the file took only in part leaves nothing behind. Only a
// regular file is cut, and only while those bytes are still its last ones:
// a line that another writer has appended since stays. What went to a pipe,
// a terminal or a socket has gone, and a file that cannot be shortened (one
// that may only be appended to, say) keeps the bytes. Returns what stays of
// them; keeps errno.
TLeftBehind TakeBackWritten(int fd, size_t bytes);

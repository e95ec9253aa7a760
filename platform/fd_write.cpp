#include "fd_write.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// After a call of writev that returned `taken`: false when the descriptor
// stopped taking bytes, with errno set for a call that gave no reason.
bool Took(ssize_t taken) {
    if (taken == 0) errno = EIO;
    return taken > 0;
}

// Blocks until `fd` can take bytes or has an error or hang-up to report;
// `ready` then tells whether it takes bytes. False when poll fails.
bool WaitUntilWritable(int fd, bool& ready) {
    pollfd watched{fd, POLLOUT, 0};
    for (;;) {
        if (poll(&watched, 1, -1) >= 0) {
            ready = (watched.revents & POLLOUT) != 0;
            return true;
        }
        if (errno != EINTR) return false;
    }
}

}  // namespace

bool WriteAll(int fd, const char* data, size_t size) {
    size_t written = 0;
    return WriteAll(fd, data, size, written);
}

bool WriteAll(int fd, const char* data, size_t size, size_t& written) {
    iovec piece{const_cast<char*>(data), size};
    return WriteAllPieces(fd, &piece, 1, written);
}

bool WriteAllPieces(int fd, iovec* pieces, int count) {
    size_t written = 0;
    return WriteAllPieces(fd, pieces, count, written);
}

bool WriteAllPieces(int fd, iovec* pieces, int count, size_t& written, TWhenFull whenFull) {
    written = 0;
    // Whether poll last said the descriptor takes bytes: after an error or
    // a hang-up it is written to once more, to learn the error (EPIPE, say),
    // but not waited for again when that write still finds it full.
    bool writable = true;
    for (;;) {
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0) return true;
        const ssize_t taken = writev(fd, pieces, count);
        if (taken < 0 && errno == EINTR) continue;
        if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            whenFull == TWhenFull::wait && writable) {
            if (!WaitUntilWritable(fd, writable)) return false;
            continue;
        }
        if (!Took(taken)) return false;
        writable = true;
        written += static_cast<size_t>(taken);
        // Past the pieces written whole, into the one written in part.
        size_t left = static_cast<size_t>(taken);
        while (left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
            if (count == 0) return true;
        }
        pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
        pieces->iov_len -= left;
    }
}

TLeftBehind TakeBackWritten(int fd, size_t bytes) {
    if (bytes == 0) return TLeftBehind::nothing;
    const int error = errno;
    TLeftBehind left = TLeftBehind::atEnd;
    // After a write the offset stands at the end of the bytes written, in
    // append mode too. Only bytes that are still the last ones of the file
    // are cut, so that a line another process has appended since stays.
    // Anything else (a pipe, a terminal, a file that refuses to be cut)
    // ends in what it took.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    const off_t start = end - static_cast<off_t>(bytes);
    struct stat info {};
    if (start >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size > end) {
            left = TLeftBehind::inside;
        } else if (info.st_size <= start) {
            left = TLeftBehind::nothing;  // another process has cut them off already
        } else if (info.st_size == end && ftruncate(fd, start) == 0) {
            lseek(fd, start, SEEK_SET);
            left = TLeftBehind::nothing;
        }
    }
    errno = error;
    return left;
}

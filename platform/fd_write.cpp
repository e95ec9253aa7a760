#include "fd_write.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const char* data, size_t size) {
    size_t written = 0;
    return WriteAll(fd, data, size, written);
}

bool WriteAll(int fd, const char* data, size_t size, size_t& written) {
    written = 0;
    while (written < size) {
        const ssize_t taken = write(fd, data + written, size - written);
        if (taken < 0 && errno == EINTR) continue;
        if (taken <= 0) return false;
        written += static_cast<size_t>(taken);
    }
    return true;
}

bool WriteAllPieces(int fd, iovec* pieces, int count) {
    for (;;) {
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0) return true;
        const ssize_t written = writev(fd, pieces, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // Past the pieces written whole, into the one written in part.
        size_t left = static_cast<size_t>(written);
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

#include "fd_write.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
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

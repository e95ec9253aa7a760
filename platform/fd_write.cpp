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

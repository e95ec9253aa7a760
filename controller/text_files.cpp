/*
 * Wraps POSIX file calls for the controller: classifying paths, listing a directory, making one
 * directory level, and reading and writing text. Both readers go through OpenForReading, which
 * admits regular files only. TTextReader hands out lines while it counts a byte bound down in
 * remaining_, and ReadWholeTextFile returns bounded content with a byte-order mark turned into
 * UTF-8. TTextWriter appends CR LF to each line, writes it in one call, and reports the line as
 * lost when the file has no name left.
 */
#include "text_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "fd_write.h"

namespace {

// Opens a regular file for reading. Anything else is refused before it is
// opened; and should something else come to stand at the name in between,
// opening without blocking keeps a FIFO from holding the program up.
int OpenForReading(const std::string& path) {
    // The type check keeps anything else from being opened; the fstat after open checks the
    // descriptor itself, in case the name changed in between.
    if (PathType(path) != TPathType::file) return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Trim takes every byte up to 32 as blank: spaces, tabs, CR, LF and other control codes. Bytes
// from 128 upward stay, since the comparison is unsigned.
bool IsControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Encodes one code point in one to four bytes: 0xFFFD gives EF BF BD.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 code units from the bytes after the two-byte mark.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
    constexpr uint32_t kReplacement = 0xFFFD;
    // An odd trailing byte is dropped: the mark and five more bytes give two units.
    const size_t units = (bytes.size() - 2) / 2;
    auto unitAt = [&](size_t k) {
        const auto first = static_cast<unsigned char>(bytes[2 + 2 * k]);
        const auto second = static_cast<unsigned char>(bytes[3 + 2 * k]);
        return bigEndian ? uint32_t(first << 8 | second) : uint32_t(second << 8 | first);
    };
    std::string out;
    for (size_t k = 0; k < units; ++k) {
        const uint32_t unit = unitAt(k);
        // A high surrogate followed by a low one forms one code point: 0xD83D then 0xDE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && k + 1 < units) {
            const uint32_t low = unitAt(k + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        // A surrogate half without its partner, including a high one in the last unit, becomes
        // U+FFFD.
        AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
    }
    return out;
}

}  // namespace

TPathType PathType(const std::string& path) {
    std::string probe = path;
    while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
    struct stat info {};
    if (probe.empty() || stat(probe.c_str(), &info) != 0) return TPathType::none;
    if (S_ISDIR(info.st_mode)) return TPathType::directory;
    return S_ISREG(info.st_mode) ? TPathType::file : TPathType::special;
}

// lstat does not follow links, so a dangling symbolic link exists here while PathType reports none
// for it.
bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::optional<std::vector<std::string>> DirectoryNames(const std::string& path) {
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, cleared here, tells the
    // two apart.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const bool complete = errno == 0;
    closedir(dir);
    if (!complete) return std::nullopt;
    return names;
}

bool CreateDirectoryLevel(const std::string& path) {
    // mkdir's result is not needed: the check afterwards counts an existing directory as success.
    // The call makes one level only, so a missing parent fails.
    if (!path.empty()) mkdir(path.c_str(), 0777);
    return PathType(path) == TPathType::directory;
}

void DeleteFile(const std::string& path) { unlink(path.c_str()); }

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsControl(text[first])) ++first;
    while (last > first && IsControl(text[last - 1])) --last;
    return text.substr(first, last - first);
}

TTextReader::~TTextReader() { Close(); }

bool TTextReader::Open(const std::string& path, size_t maxBytes) {
    Close();
    const int fd = OpenForReading(path);
    if (fd < 0) return false;
    file_ = fdopen(fd, "rb");
    if (file_ == nullptr) {
        close(fd);
        return false;
    }
    remaining_ = maxBytes;
    return true;
}

// Peeks one byte and puts it back. An exhausted bound also counts as the end, even when the file
// goes on.
bool TTextReader::AtEnd() {
    if (file_ == nullptr || remaining_ == 0) return true;
    const int c = std::getc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
}

std::string TTextReader::ReadLine() {
    std::string line;
    if (file_ == nullptr) return line;
    for (;;) {
        // When the file ends exactly at the bound, the last line is kept whole.
        if (remaining_ == 0) {
            // The file goes on past the bound: the line's end lies beyond it.
            if (std::getc(file_) != EOF) line.clear();
            return line;
        }
        const int c = std::getc(file_);
        if (c == EOF) return line;
        --remaining_;
        // A NUL byte ends a line like LF. A CR is dropped anywhere, so CR LF and LF lines read
        // alike.
        if (c == '\n' || c == '\0') return line;
        if (c != '\r') line += static_cast<char>(c);
    }
}

void TTextReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

TTextWriter::~TTextWriter() { Close(); }

bool TTextWriter::Open(const std::string& path, TMode mode) {
    Close();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    switch (mode) {
        case TMode::create:
            flags |= O_TRUNC;
            break;
        case TMode::createNew:
            flags |= O_EXCL;
            break;
        case TMode::append:
            flags |= O_APPEND;
            break;
    }
    // Opening without blocking keeps a FIFO without a reader from holding
    // the program up; only a regular file is kept open.
    fd_ = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd_ < 0) return false;
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Close sets fd_ to -1, so every later WriteLine returns false.
        Close();
        return false;
    }
    return true;
}

bool TTextWriter::WriteLine(const std::string& text) {
    if (fd_ < 0) return false;
    // One write per line, so that lines of two processes appending to the
    // same file never interleave.
    const std::string line = text + "\r\n";
    size_t written = 0;
    if (!WriteAll(fd_, line.data(), line.size(), written)) {
        TakeBackWritten(fd_, written);
        return false;
    }
    // A file whose last name is gone (its directory removed, say) takes
    // bytes that nobody will ever read.
    struct stat info {};
    // The write itself succeeded, but with no link left the line still counts as lost.
    return fstat(fd_, &info) == 0 && info.st_nlink > 0;
}

void TTextWriter::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::optional<std::string> ReadWholeTextFile(const std::string& path, size_t maxBytes) {
    const int fd = OpenForReading(path);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // Bytes past maxBytes are never read, and the result gives no sign that any were there.
    while (bytes.size() < maxBytes) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    // A UTF-8 mark is stripped and a UTF-16 mark selects the byte order of the conversion; without
    // a mark the bytes are returned as read.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    if (bytes.rfind("\xFF\xFE", 0) == 0) return Utf16ToUtf8(bytes, false);
    if (bytes.rfind("\xFE\xFF", 0) == 0) return Utf16ToUtf8(bytes, true);
    return bytes;
}

// File services of the controller: path types, directories and 8-bit text
// files whose lines end in CR LF.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A file is a regular file; anything else that exists and is no directory
// (a device, a FIFO, a socket) is special: it may block whoever opens it,
// never end, or belong to the system.
enum class TPathType { none, file, directory, special };

// What stands at the path, links followed. Trailing "/" are ignored, so
// "log/" is a file when a file "log" exists.
TPathType PathType(const std::string& path);

// Whether anything stands at the name itself, a link that leads nowhere
// included.
bool PathExists(const std::string& path);

// The names in a directory, "." and ".." left out; nothing when it cannot
// be read.
std::optional<std::vector<std::string>> DirectoryNames(const std::string& path);

// Creates one directory level (a missing parent is not created). True when a
// directory stands at the path afterwards, also one that was there before.
bool CreateDirectoryLevel(const std::string& path);

// Deletes a file; failures are ignored.
void DeleteFile(const std::string& path);

// Removes every character with a code from 0 to 32 from both ends.
std::string Trim(const std::string& text);

// Reads 8-bit text line by line: a line ends at LF, at a zero byte or at the
// end of the file, and every CR is dropped wherever it stands.
class TTextReader {
public:
    TTextReader() = default;
    TTextReader(const TTextReader&) = delete;
    TTextReader& operator=(const TTextReader&) = delete;
    ~TTextReader();

    // False when the path cannot be opened for reading or is no regular
    // file; it is never opened when it is special. Reads at most `maxBytes`
    // bytes of the file, and a last line that this bound cuts off is not
    // given at all.
    bool Open(const std::string& path, size_t maxBytes);
    bool AtEnd();
    // The next line without its end; empty at the end of the file.
    std::string ReadLine();
    void Close();

private:
    std::FILE* file_ = nullptr;
    size_t remaining_ = 0;  // bytes that may still be read
};

// Writes 8-bit text lines, each followed by CR LF. Every line goes to the
// file at once, so nothing is lost when the process is killed, and a file
// holds whole lines only: a line that the file takes only in part (the disk
// is full) is cut off again.
class TTextWriter {
public:
    enum class TMode {
        create,     // a new empty file, emptying one that exists
        createNew,  // a new empty file; fails when anything stands at the name
        append,     // lines are added at the end; the file is created when missing
    };

    TTextWriter() = default;
    TTextWriter(const TTextWriter&) = delete;
    TTextWriter& operator=(const TTextWriter&) = delete;
    ~TTextWriter();

    // False when the file cannot be opened or is no regular file; opening
    // never blocks, and a FIFO or device is never kept open.
    bool Open(const std::string& path, TMode mode);
    bool IsOpen() const { return fd_ >= 0; }
    // The bytes of the text as they are, then CR LF. False when not open,
    // when the file does not take every byte (what it took of the line is
    // cut off again), or when the file has been deleted, so that its lines
    // are lost.
    bool WriteLine(const std::string& text);
    void Close();

private:
    int fd_ = -1;
};

// The whole content of a text file. A UTF-8 byte-order mark is dropped and
// the bytes after it kept; UTF-16 text with a little- or big-endian mark is
// converted to UTF-8 (a broken surrogate becomes U+FFFD, an odd last byte is
// dropped); without a mark every byte is one character. Only the first
// `maxBytes` bytes of the file are read. Nothing when the file cannot be read
// or is no regular file; a special file is never opened.
std::optional<std::string> ReadWholeTextFile(const std::string& path, size_t maxBytes);

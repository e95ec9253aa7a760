// How much memory the worker may take for its search: the machine's
// available memory, or the process's own limits where they are lower.
// Linux grants allocations that it cannot back, so trying an allocation does
// not tell whether a search of a size fits; these figures do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The figures that bound the memory of the process, each absent where the
// system does not have or set it.
struct MemoryFigures {
    std::optional<uint64_t> machineAvailable;  // MemAvailable of /proc/meminfo
    std::optional<uint64_t> addressSpaceLimit;  // RLIMIT_AS
    std::optional<uint64_t> addressSpaceInUse;  // VmSize of /proc/self/status
    std::optional<uint64_t> dataLimit;          // RLIMIT_DATA
    std::optional<uint64_t> dataInUse;          // VmData of /proc/self/status
    std::optional<uint64_t> groupLimit;  // memory.max or memory.limit_in_bytes of the cgroup
    std::optional<uint64_t> groupInUse;  // memory.current or memory.usage_in_bytes
};

// The bytes that the process can still obtain: the least of the machine's
// available memory and the room left under each limit. Without any figure,
// no bound is known: UINT64_MAX.
uint64_t MemoryRoom(const MemoryFigures& figures);

// The figures of the running process, read from /proc, getrlimit and the
// cgroup file system.
MemoryFigures ReadMemoryFigures();

// MemoryRoom of the running process.
uint64_t AvailableMemoryBytes();

// ---- the readers, for tests -------------------------------------------------

// The value of the line "<key>: <number> kB" of /proc/meminfo or
// /proc/self/status text, in bytes.
std::optional<uint64_t> KilobyteEntry(const std::string& text, const std::string& key);

// The path of the process's memory cgroup in /proc/self/cgroup text: the v1
// hierarchy that lists "memory", else the v2 hierarchy "0::".
struct CgroupPath {
    std::string path;
    bool v2 = false;
};
std::optional<CgroupPath> MemoryCgroup(const std::string& procSelfCgroup);

// A limit file's content: a number of bytes; "max" means none, and so does a
// value of 2^62 or more (cgroup v1 writes its "unlimited" as a huge number).
std::optional<uint64_t> LimitValue(const std::string& text);

/*
 * Gathers the figures that bound the process's memory and folds them into one byte count.
 * ReadMemoryFigures reads MemAvailable, VmSize and VmData from /proc, the address-space and data
 * limits from getrlimit, and the memory cgroup's limit and usage from its files. Any figure that
 * cannot be read stays absent. MemoryRoom then subtracts each in-use figure from its limit and
 * takes the least of those rooms and the machine's available memory.
 */
#include "memory_limit.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/resource.h>

namespace {

// Gives the whole file as text, or nothing when it cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Skips leading spaces and tabs, then reads digits up to the first non-digit, so " 1024 kB" gives
// 1024. Text that does not start with a digit gives nothing.
std::optional<uint64_t> ParseNumber(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text[i] < '0' || text[i] > '9') return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Saturates at UINT64_MAX instead of wrapping.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

// Room under a limit with `inUse` already taken (nothing known taken: all
// of it).
std::optional<uint64_t> RoomUnder(const std::optional<uint64_t>& limit,
                                  const std::optional<uint64_t>& inUse) {
    if (!limit) return std::nullopt;
    const uint64_t used = inUse.value_or(0);
    // A limit of 100 with 150 already in use gives 0, not a wrapped huge value.
    return *limit > used ? *limit - used : 0;
}

std::optional<uint64_t> ResourceLimit(int resource) {
    rlimit limit{};
    // An unlimited resource, or a failed query, bounds nothing.
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace

uint64_t MemoryRoom(const MemoryFigures& f) {
    // Starts at UINT64_MAX, so absent figures leave that value unchanged.
    uint64_t room = std::numeric_limits<uint64_t>::max();
    for (const std::optional<uint64_t>& bound :
         {f.machineAvailable, RoomUnder(f.addressSpaceLimit, f.addressSpaceInUse),
          RoomUnder(f.dataLimit, f.dataInUse), RoomUnder(f.groupLimit, f.groupInUse)}) {
        if (bound) room = std::min(room, *bound);
    }
    return room;
}

std::optional<uint64_t> KilobyteEntry(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The key must fill the line's start and be followed at once by ':'. A line whose name
        // merely begins with the key is skipped.
        if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() ||
            line[key.size()] != ':') {
            continue;
        }
        const std::optional<uint64_t> kb = ParseNumber(line.substr(key.size() + 1));
        if (!kb) return std::nullopt;
        // Converting kB to bytes saturates at UINT64_MAX.
        if (*kb > std::numeric_limits<uint64_t>::max() / 1024) {
            return std::numeric_limits<uint64_t>::max();
        }
        return *kb * 1024;
    }
    return std::nullopt;
}

std::optional<CgroupPath> MemoryCgroup(const std::string& procSelfCgroup) {
    std::istringstream lines(procSelfCgroup);
    std::string line;
    std::optional<CgroupPath> v2;
    while (std::getline(lines, line)) {
        // hierarchy-id:controller-list:path
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        // Lines with fewer than two colons are skipped.
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // A v2 entry is only remembered. A later v1 line that lists "memory" still wins, because
        // it returns at once.
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            v2 = CgroupPath{path, true};
            continue;
        }
        std::istringstream names(controllers);
        std::string name;
        while (std::getline(names, name, ',')) {
            if (name == "memory") return CgroupPath{path, false};
        }
    }
    return v2;
}

std::optional<uint64_t> LimitValue(const std::string& text) {
    const std::optional<uint64_t> value = ParseNumber(text);
    // ParseNumber yields nothing for "max", since it has no leading digit. It also caps huge
    // values at UINT64_MAX, which this bound then rejects as unlimited.
    if (!value || *value >= (uint64_t{1} << 62)) return std::nullopt;
    return value;
}

MemoryFigures ReadMemoryFigures() {
    MemoryFigures f;
    if (const auto meminfo = ReadFile("/proc/meminfo")) {
        f.machineAvailable = KilobyteEntry(*meminfo, "MemAvailable");
    }
    if (const auto status = ReadFile("/proc/self/status")) {
        f.addressSpaceInUse = KilobyteEntry(*status, "VmSize");
        f.dataInUse = KilobyteEntry(*status, "VmData");
    }
    f.addressSpaceLimit = ResourceLimit(RLIMIT_AS);
    f.dataLimit = ResourceLimit(RLIMIT_DATA);

    // The cgroup's files, where its directory is visible; a container may show
    // its own group as the root of the mount.
    if (const auto groups = ReadFile("/proc/self/cgroup")) {
        if (const std::optional<CgroupPath> group = MemoryCgroup(*groups)) {
            const std::string base = group->v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
            const std::string limitName = group->v2 ? "memory.max" : "memory.limit_in_bytes";
            const std::string usageName = group->v2 ? "memory.current" : "memory.usage_in_bytes";
            // The group's own directory is tried first, then the mount root. The loop stops at the
            // first readable limit file, even when its value means no limit; usage is read only
            // under a real limit.
            for (const std::string& dir : {base + group->path, base}) {
                const auto limit = ReadFile(dir + "/" + limitName);
                if (!limit) continue;
                f.groupLimit = LimitValue(*limit);
                if (f.groupLimit) {
                    if (const auto usage = ReadFile(dir + "/" + usageName)) {
                        f.groupInUse = LimitValue(*usage);
                    }
                }
                break;
            }
        }
    }
    return f;
}

uint64_t AvailableMemoryBytes() { return MemoryRoom(ReadMemoryFigures()); }

#include "driver.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "grid_timer.h"
#include "memory_limit.h"
#include "number.h"
#include "search.h"

namespace {

using Cell = std::pair<int32_t, int32_t>;

bool Inside(int32_t x, int32_t y, int32_t fieldSize) {
    return x >= 0 && y >= 0 && x < fieldSize && y < fieldSize;
}

const int8_t* EngineCodes(const Directions& codes) {
    return reinterpret_cast<const int8_t*>(codes.data());
}

int32_t EngineLength(const Directions& codes) { return static_cast<int32_t>(codes.size()); }

// The value text for a message: one line, whatever the argument held.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return out;
}

}  // namespace

Steps NextWalk(const Steps& steps, int32_t fieldSize) {
    if (steps.empty()) return {};

    // The leading moves that form a walk on their own: inside the field, each
    // following from its predecessor, entering no cell twice.
    std::set<Cell> entered = {{0, 0}, {1, 0}};
    size_t walkLength = 0;
    int32_t px = 1, py = 0;
    for (const TStep& s : steps) {
        if (s.dir < 0 || s.dir > 3 || s.x != px + dirDx[s.dir] || s.y != py + dirDy[s.dir]) break;
        if (!Inside(s.x, s.y, fieldSize) || !entered.insert({s.x, s.y}).second) break;
        px = s.x;
        py = s.y;
        ++walkLength;
    }

    // Advance the last move that has a walk before it, to its first later
    // direction that leads to a free cell inside the field; if none does,
    // the move before it, down to the first move.
    for (size_t j = std::min(walkLength, steps.size() - 1) + 1; j-- > 0;) {
        if (j < walkLength) entered.erase({steps[j].x, steps[j].y});
        const int32_t fromX = j == 0 ? 1 : steps[j - 1].x;
        const int32_t fromY = j == 0 ? 0 : steps[j - 1].y;
        for (int32_t d = 0; d <= 3; ++d) {
            if (d <= steps[j].dir) continue;
            const int32_t x = fromX + dirDx[d], y = fromY + dirDy[d];
            if (!Inside(x, y, fieldSize) || entered.count({x, y})) continue;
            Steps next(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(j));
            next.push_back(CreateStep(x, y, d));
            return next;
        }
    }
    return {};
}

int32_t InitEngine(WorkerShare& share) {
    share.perfectsBeforeSearch = 0;
    const int32_t r = searchInitMovingOn(share.fieldSize, EngineCodes(share.startDirections),
                                         EngineLength(share.startDirections),
                                         EngineCodes(share.endDirections),
                                         EngineLength(share.endDirections));
    if (r == -1) return 1;  // a size the engine cannot set up
    if (searchStartMoved()) {
        // The search starts after its start walk, so a moved start that is a
        // perfect walk would be lost. It lies after the start path as given
        // and all of its extensions, so it belongs to the share when it comes
        // before the end path.
        share.startDirections = ::CurrentDirections();
        const size_t cells = static_cast<size_t>(share.fieldSize) * share.fieldSize;
        if (share.startDirections.size() + 2 == cells &&
            PathBefore(share.startDirections, share.endDirections)) {
            share.perfectsBeforeSearch = 1;
        }
    }
    return r;
}

bool PathBefore(const Directions& a, const Directions& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

Directions CurrentDirections() {
    Directions codes(static_cast<size_t>(std::max(searchPathLength(), 0)));
    searchCopyPath(codes.data());
    return codes;
}

uint64_t WorkerBytesFor(int32_t size, uint64_t startLetters, uint64_t endLetters) {
    const uint64_t engine = searchBufferBytes(size);
    if (engine == 0) return 0;
    const uint64_t cells = static_cast<uint64_t>(size) * static_cast<uint64_t>(size);
    const uint64_t paths = 2 * (cells - 2);
    const uint64_t start = startLetters + kReplayBytesPerMove * std::min(startLetters, cells);
    return engine + paths + start + endLetters + kAllocatorMarginBytes;
}

int32_t LargestFieldSizeFor(uint64_t availableBytes, uint64_t startLetters,
                            uint64_t endLetters) {
    const auto fits = [&](int32_t size) {
        return WorkerBytesFor(size, startLetters, endLetters) <= availableBytes;
    };
    // From 18 up the engine keeps one byte per cell and smaller records, and
    // the needs grow with the side; below, with the side too, but 17 needs
    // more than 18.
    if (fits(18)) {
        int32_t fitting = 18, tooLarge = kMaxFieldSize + 1;
        while (tooLarge - fitting > 1) {
            const int32_t mid = fitting + (tooLarge - fitting) / 2;
            (fits(mid) ? fitting : tooLarge) = mid;
        }
        return fitting;
    }
    for (int32_t size = 17; size >= 2; --size) {
        if (fits(size)) return size;
    }
    return 0;
}

std::string MemoryAmount(uint64_t bytes, bool roundUp) {
    constexpr uint64_t kKiB = 1024, kMiB = 1024 * 1024;
    const uint64_t unit = bytes < kMiB ? kKiB : kMiB;
    return std::to_string(bytes / unit + (roundUp && bytes % unit != 0 ? 1 : 0)) +
           (unit == kKiB ? " KiB" : " MiB");
}

std::string FieldSizeProblem(const std::string& text, int32_t size, uint64_t availableBytes,
                             uint64_t startLetters, uint64_t endLetters) {
    const std::string what =
        "field size \"" + Printable(text) + "\" (read as " + std::to_string(size) + ")";
    if (size < 2) return what + " is below 2";
    if (size > kMaxFieldSize) {
        return what + " is above " + std::to_string(kMaxFieldSize) +
               ": the number of cells does not fit a 32-bit integer";
    }
    const uint64_t needed = WorkerBytesFor(size, startLetters, endLetters);
    if (needed > availableBytes) {
        const int32_t largest = LargestFieldSizeFor(availableBytes, startLetters, endLetters);
        return what + ": not enough memory for the search of a field that size (it needs " +
               MemoryAmount(needed, true) + ", " + MemoryAmount(availableBytes, false) +
               " are available; " +
               (largest == 0 ? std::string("no size fits")
                             : "the largest size is " + std::to_string(largest)) +
               ")";
    }
    // With an empty start and end path the engine refuses a set-up only when
    // it cannot allocate its buffers.
    if (searchInit(size, nullptr, 0, nullptr, 0) != 0) {
        return what + ": not enough memory for the search of a field that size";
    }
    return {};
}

int32_t ModuleSearchEngine::Advance(int32_t budget) { return searchAdvance(budget); }
int64_t ModuleSearchEngine::PerfectCount() { return searchPerfectCount() + perfectsBeforeSearch_; }
void ModuleSearchEngine::ResetPerfectCount() {
    searchResetPerfectCount();
    perfectsBeforeSearch_ = 0;
}
void ModuleSearchEngine::CurrentPath(std::string& path) {
    path.resize(static_cast<size_t>(std::max(searchPathLength(), 0)));
    searchCopyPath(reinterpret_cast<uint8_t*>(path.data()));
    CodesToLetters(path);
}

size_t ModuleSearchEngine::LongestPath() {
    if (fieldSize_ < 2) return 0;
    return static_cast<size_t>(fieldSize_) * static_cast<size_t>(fieldSize_) - 2;
}

int32_t BatchBudget(double budgetEstimate) {
    if (budgetEstimate >= static_cast<double>(kBudgetLimit)) return kBudgetLimit;
    if (!(budgetEstimate > 0.0)) return 0;
    return static_cast<int32_t>(budgetEstimate);
}

double NextBudgetEstimate(double budgetEstimate, int32_t budget, int64_t ms) {
    // The single-precision values nearest 0.9 and 0.1, used as doubles.
    constexpr double kKeep = 0.89999997615814208984375;
    constexpr double kMove = 0.100000001490116119384765625;
    const double batchMs = ms < 1 ? 1.0 : static_cast<double>(ms);
    return kKeep * budgetEstimate + ((kMove * static_cast<double>(budget)) * 900.0) / batchMs;
}

int WriteProgressLine(LineSink& out, std::string_view previousPath,
                      std::string_view currentPath, int64_t perfects, int64_t ms) {
    const auto decimal = [](char (&digits)[24], int64_t value) {
        return std::string_view(digits, std::to_chars(digits, digits + 24, value).ptr);
    };
    char perfectDigits[24], msDigits[24];
    const std::string_view pieces[] = {previousPath, ";", currentPath, ";",
                                       decimal(perfectDigits, perfects), ";",
                                       decimal(msDigits, ms)};
    return out.WritePieces(pieces);
}

int RunBatches(SearchEngine& engine, MonotonicClock& clock, TickTimer& batchTimer,
               LineSink& out, std::string_view startPath, std::string_view endPath) {
    double budgetEstimate = kFirstBudgetEstimate;
    int batches = 0;     // since the last line
    int64_t msSum = 0;   // search time since the last line
    // The current walk's path is read into the two buffers by turns: the
    // other one holds the previous line's current path.
    std::string paths[2];
    for (std::string& path : paths) path.reserve(engine.LongestPath());
    int next = 0;  // the buffer of the next line's current path
    std::string_view previousPath = startPath;
    for (;;) {
        batchTimer.Wait();
        const int32_t budget = BatchBudget(budgetEstimate);
        const int64_t t0 = clock.NowMs();
        const bool done = engine.Advance(budget) != 0;
        const int64_t ms = std::max<int64_t>(clock.NowMs() - t0, 0);
        msSum += ms;
        ++batches;
        if (batches == kBatchesPerLine || done) {
            const int64_t perfects = engine.PerfectCount();
            engine.ResetPerfectCount();
            std::string_view currentPath = endPath;
            if (!done) {
                engine.CurrentPath(paths[next]);
                currentPath = paths[next];
                next = 1 - next;
            }
            const int error = WriteProgressLine(out, previousPath, currentPath, perfects, msSum);
            if (error != 0) return error;
            msSum = 0;
            batches = 0;
            previousPath = currentPath;
        }
        if (done) return 0;
        budgetEstimate = NextBudgetEstimate(budgetEstimate, budget, ms);
    }
}

int ReportOutOfMemory(LineSink& err) {
    err.WriteLine("kivo_worker: not enough memory to go on with the search (an allocation failed)");
    return kExitOutOfMemory;
}

int ReportWriteFailure(LineSink& err, std::string_view what, int error, TLeftBehind left) {
    std::string_view leftNote;
    switch (left) {
        case TLeftBehind::nothing:
            break;
        case TLeftBehind::atEnd:
            leftNote = "; the output ends in a partial line";
            break;
        case TLeftBehind::inside:
            leftNote =
                "; the output holds a partial line, followed by what another writer has added";
            break;
    }
    const std::string_view message[] = {"kivo_worker: could not write ", what, ": ",
                                        std::strerror(error), leftNote};
    err.WritePieces(message);
    return kExitWriteFailed;
}

namespace {

// RunWorker once the argument list holds the three arguments.
int SearchShare(const std::vector<std::string>& args, WorkerIo& io) {
    WorkerShare share;
    share.fieldSize = ReadInteger(args[1]);
    const uint64_t available = io.availableMemory ? io.availableMemory() : AvailableMemoryBytes();
    const std::string problem =
        FieldSizeProblem(args[1], share.fieldSize, available, args[2].size(), args[3].size());
    if (!problem.empty()) {
        io.err.WriteLine("kivo_worker: " + problem);
        return kExitBadFieldSize;
    }
    share.startDirections = PathToDirections(args[2]);
    share.endDirections = PathToDirections(args[3]);
    // Nothing to search ends at once without a line, unless the moved start
    // is itself a walk of the share: the first batch then finds the search
    // finished and writes the final line with it.
    if (InitEngine(share) != 0 && share.perfectsBeforeSearch == 0) return 0;

    GridTimer batchTimer(io.clock, kBatchPeriodMs);
    ModuleSearchEngine engine(share.fieldSize, share.perfectsBeforeSearch);
    const int error = RunBatches(engine, io.clock, batchTimer, io.out, args[2], args[3]);
    return error == 0 ? 0
                      : ReportWriteFailure(io.err, "a progress line", error, io.out.LeftBehind());
}

}  // namespace

int RunWorker(const std::vector<std::string>& args, WorkerIo& io) {
    // No argument list at all. The kernel hands a program started without
    // one a single empty name, so that counts as none too.
    if (args.empty() || (args.size() == 1 && args[0].empty())) return 0;
    try {
        if (args.size() < 4) {
            const std::string_view usage[] = {"Usage: ", args[0],
                                              " [field size] [start path] [end path]"};
            int error = io.out.WritePieces(usage);
            if (error == 0) error = io.out.WriteLine("ATTENTION: No error checking is done!");
            return error == 0 ? 0
                              : ReportWriteFailure(io.err, "the usage lines", error,
                                                   io.out.LeftBehind());
        }
        return SearchShare(args, io);
    } catch (const std::bad_alloc&) {
        return ReportOutOfMemory(io.err);
    }
}

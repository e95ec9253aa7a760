#include "search.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>

// Layout
// ------
// The field lies in a grid padded with two rings of cells on every side; the
// rings count as occupied, so no move and no look-up needs a bounds test.
// Field cell (x, y) is index (x + 2) + (y + 2) * stride. Index 0 lies in the
// rings, never in the field, and stands for "no cell".
//
// Occupancy is the only grid. Fields up to 12 wide keep it as one bit per
// cell in rows of 16 bits (stride 16): a push or a pop writes one row, where
// per-cell counts or neighbourhood bytes would take a dozen stores, and stores
// are what the loop is shortest of. Wider fields keep one byte per cell
// (stride width + 4), read by the same code.
//
// What the rules ask of a candidate cell c comes from its neighbourhood: the
// eight cells around it and the four cells two steps away in a straight line.
// Gathered into a 13-bit index (below), one table look-up gives the split
// test, the free flags, and which free neighbours have 2 or more blocked
// sides (a neighbour's sides are c, two of c's corners and the cell two steps
// away). blockedSides of any cell is counted from its four sides.

namespace {

using Cell = uint32_t;  // index into the padded grid; fits widths up to 46340
constexpr Cell kNoCell = 0;

constexpr int32_t kMaxWidth = 46340;  // largest width whose square fits 32 bits
constexpr int32_t kRowStride = 16;    // the bit rows' stride
constexpr int32_t kMaxRowWidth = kRowStride - 4;

// Direction codes N 0, E 1, S 2, W 3; free flags and sides use the same bits.
enum : unsigned {
    kN = 1u << 0,
    kE = 1u << 1,
    kS = 1u << 2,
    kW = 1u << 3,
    kSides = kN | kE | kS | kW,
    kAllDirs = 0x10,  // above the four side bits: "no direction left" is 4
};

// Bits of the neighbourhood index of a cell (set: occupied). Bits 0-4 are the
// row of the cell from two west to two east (bit 2, the cell itself, is 0 for
// a candidate), so that a bit row shifted right by x - 2 gives them at once.
enum : unsigned {
    kAtW2 = 1u << 0,
    kAtW = 1u << 1,
    kAtE = 1u << 3,
    kAtE2 = 1u << 4,
    kAtNW = 1u << 5,  // bits 5-7: the row above, west to east
    kAtN = 1u << 6,
    kAtNE = 1u << 7,
    kAtSW = 1u << 8,  // bits 8-10: the row below, west to east
    kAtS = 1u << 9,
    kAtSE = 1u << 10,
    kAtN2 = 1u << 11,
    kAtS2 = 1u << 12,
    kNeighbourhoods = 1u << 13,
};

// For a free candidate with neighbourhood m: 0 when the split test rejects it
// or it has no free neighbour; otherwise its free flags (bit d: the neighbour
// in direction d is inside the field and free) in bits 0-3 and, in bits 4-7,
// the flagged sides whose neighbour has 2 or more blocked sides before the
// candidate joins the walk. A split needs two free flags, so 0 is a rejection
// exactly when some flag is set.
constexpr std::array<uint8_t, kNeighbourhoods> kCandidate = [] {
    std::array<uint8_t, kNeighbourhoods> t{};
    for (unsigned m = 0; m < kNeighbourhoods; ++m) {
        const auto occ = [m](unsigned bit) { return (m & bit) != 0; };
        unsigned f = 0;
        if (!occ(kAtN)) f |= kN;
        if (!occ(kAtE)) f |= kE;
        if (!occ(kAtS)) f |= kS;
        if (!occ(kAtW)) f |= kW;
        const auto has = [f](unsigned bits) { return (f & bits) == bits; };
        const bool splits = (has(kN | kE) && occ(kAtNE)) || (has(kN | kW) && occ(kAtNW)) ||
                            (has(kS | kE) && occ(kAtSE)) || (has(kS | kW) && occ(kAtSW)) ||
                            (has(kN | kS) && !(f & (kE | kW))) ||
                            (!(f & (kN | kS)) && has(kE | kW));
        if (splits || f == 0) continue;
        const auto atLeastTwo = [&occ](unsigned a, unsigned b, unsigned c) {
            return int{occ(a)} + int{occ(b)} + int{occ(c)} >= 2;
        };
        unsigned dead = 0;
        if (atLeastTwo(kAtNW, kAtNE, kAtN2)) dead |= kN;
        if (atLeastTwo(kAtNE, kAtSE, kAtE2)) dead |= kE;
        if (atLeastTwo(kAtSE, kAtSW, kAtS2)) dead |= kS;
        if (atLeastTwo(kAtSW, kAtNW, kAtW2)) dead |= kW;
        t[m] = static_cast<uint8_t>(f | (dead & f) << 4);
    }
    return t;
}();

// One record per walk cell after (0,0); record i holds walk cell i + 1. The
// move that entered a record's cell is the nextDir of the record before it
// (record 0: E), so it is not stored. While a record is the head, its
// changing values live in Search and are stored when it stops being the head.
struct Step {
    Cell cell;
    Cell pending;      // dead end this cell's push created; kNoCell = none
    uint8_t nextDir;   // below the head: move taken out
    uint8_t todo;      // below the head: free sides still to try after nextDir
    uint8_t unused[2];
};

// The search state, all of it in one place.
struct SearchState {
    uint8_t* occupancy = nullptr;  // bit rows or bytes, by field width
    Step* steps = nullptr;         // room for fieldCells records
    Step* top = nullptr;           // the head's record
    Cell head = kNoCell;           // the head's cell
    int32_t dir = 0;               // the head's nextDir
    unsigned todo = 0;             // the head's free sides from dir on
    Cell pending = kNoCell;        // the head's pending cell
    Cell forcedEnd = kNoCell;
    int32_t pathCells = 0;  // cells on the walk, (0,0) included
    int32_t fieldCells = 0;
    int32_t gridStride = 0;
    int32_t gridOffset[5] = {};  // index step of each direction; [4] = 0
    const int8_t* endPath = nullptr;
    int32_t endPathLength = 0;
    int32_t endMatched = 0;
    int64_t perfectCount = 0;
    int64_t pushCount = 0;
};

// The operations on the state. searchAdvance works on a copy in locals, so
// that the compiler keeps the hot fields in registers, and writes it back when
// it returns. kBitRows: the field has bit rows of stride 16; otherwise bytes
// with the stride of the set-up.
template <bool kBitRows>
struct Search : SearchState {
    explicit Search(const SearchState& from) : SearchState(from) {}

    // Index step of direction d; 0 for d = 4.
    int32_t offset(int32_t d) const {
        if constexpr (kBitRows) {
            constexpr int32_t kOffsets[5] = {-kRowStride, 1, kRowStride, -1, 0};
            return kOffsets[d];
        } else {
            return gridOffset[d];
        }
    }

    int32_t position() const { return pathCells - 2; }  // the head's nextDir's place in the path

    // ---- occupancy ----
    uint16_t* rows() const { return reinterpret_cast<uint16_t*>(occupancy); }

    void occupy(Cell c) {
        if constexpr (kBitRows) {
            rows()[c / kRowStride] |= static_cast<uint16_t>(1u << (c % kRowStride));
        } else {
            occupancy[c] = 1;
        }
    }
    void vacate(Cell c) {
        if constexpr (kBitRows) {
            rows()[c / kRowStride] &= static_cast<uint16_t>(~(1u << (c % kRowStride)));
        } else {
            occupancy[c] = 0;
        }
    }

    // The neighbourhood index of c (bits kAt...).
    unsigned neighbourhood(Cell c) const {
        if constexpr (kBitRows) {
            // Each row shifted right by x - 2 holds the columns x - 2 to
            // x + 2 in bits 0-4. Rows are read one by one, each with the
            // width of the stores that write it, so reads right after a push
            // take their value from the store buffer.
            const uint16_t* const r = rows() + c / kRowStride;
            const unsigned shift = c % kRowStride - 2;
            const unsigned n2 = r[-2] >> shift, n = r[-1] >> shift, row = r[0] >> shift;
            const unsigned s = r[1] >> shift, s2 = r[2] >> shift;
            return (row & 0x1Bu) | (n & 0xEu) << 4 | (s & 0xEu) << 7 | (n2 & 0x4u) << 9 |
                   (s2 & 0x4u) << 10;
        } else {
            const uint8_t* const p = occupancy + c;
            const ptrdiff_t w = gridStride;
            return unsigned{p[-2]} | unsigned{p[-1]} << 1 | unsigned{p[1]} << 3 |
                   unsigned{p[2]} << 4 | unsigned{p[-w - 1]} << 5 | unsigned{p[-w]} << 6 |
                   unsigned{p[-w + 1]} << 7 | unsigned{p[w - 1]} << 8 | unsigned{p[w]} << 9 |
                   unsigned{p[w + 1]} << 10 | unsigned{p[-2 * w]} << 11 |
                   unsigned{p[2 * w]} << 12;
        }
    }

    // Sides of c that are the field border or lead to the walk.
    unsigned occupiedSides(Cell c) const {
        if constexpr (kBitRows) {
            const uint16_t* const r = rows() + c / kRowStride;
            const unsigned x = c % kRowStride;
            const unsigned row = r[0] >> (x - 1);  // bit 0: west, bit 2: east
            return (r[-1] >> x & 1u) | (row >> 1 & 2u) | (r[1] >> x & 1u) << 2 | (row & 1u) << 3;
        } else {
            const uint8_t* const p = occupancy + c;
            const ptrdiff_t w = gridStride;
            return unsigned{p[-w]} | unsigned{p[1]} << 1 | unsigned{p[w]} << 2 |
                   unsigned{p[-1]} << 3;
        }
    }
    unsigned freeSides(Cell c) const { return ~occupiedSides(c) & kSides; }

    // blockedSides of c (0 to 4): its sides on the border or next to the walk.
    unsigned blockedSides(Cell c) const {
        if constexpr (kBitRows) {
            const uint16_t* const r = rows() + c / kRowStride;
            const unsigned x = c % kRowStride;
            const unsigned row = r[0] >> (x - 1);  // bit 0: west, bit 2: east
            return (r[-1] >> x & 1u) + (r[1] >> x & 1u) + (row & 1u) + (row >> 2 & 1u);
        } else {
            const uint8_t* const p = occupancy + c;
            const ptrdiff_t w = gridStride;
            return unsigned{p[-w]} + unsigned{p[1]} + unsigned{p[w]} + unsigned{p[-1]};
        }
    }

    // ---- the rules ----

    // Dead-end bookkeeping for candidate c reached from the head; `dead` are
    // c's free sides whose neighbour has 2 or more blocked sides. False
    // rejects c; what it changed before stays changed. Otherwise q is c's
    // pending cell.
    bool deadEnds(Cell c, unsigned dead, Cell& q) {
        // Step 1: the head's pending cell.
        if (c == forcedEnd && pending != kNoCell) {
            forcedEnd = pending;
            pending = c;
        }
        if (pending != kNoCell && c != pending) {
            if (forcedEnd != kNoCell) return false;
            forcedEnd = pending;
        }
        // Step 2, in the order N, E, S, W: the first such neighbour is c's
        // pending cell, the second the forced end cell; a third always finds
        // one already set.
        q = dead != 0 ? c + offset(std::countr_zero(dead | kAllDirs)) : kNoCell;
        const unsigned rest = dead & (dead - 1);
        if (rest == 0) return true;
        if (forcedEnd != kNoCell) return false;
        forcedEnd = c + offset(std::countr_zero(rest));
        return (rest & (rest - 1)) == 0;
    }

    // Push of an accepted c with free flags `flags`: steps 1 and 2, then the
    // caller's extra step, then finishPush for the rest. todoAfter: the
    // head's free sides still to try after dir.
    void startPush(Cell c, unsigned todoAfter) {
        top->nextDir = static_cast<uint8_t>(dir);
        top->todo = static_cast<uint8_t>(todoAfter);
        top->pending = pending;
        ++top;
        top->cell = c;
    }
    void finishPush(Cell c, Cell q, unsigned flags) {
        occupy(c);
        pathCells += 1;
        head = c;
        dir = 0;
        todo = flags;
        pending = q;
    }

    // End test after a push; true when the search is finished.
    bool endTestAfterPush() {
        const int32_t k = position();
        if (endMatched == k && endPath[k] == 0) {
            endMatched = k + 1;
            return endMatched >= endPathLength;
        }
        return false;
    }

    // End test after the head's nextDir advanced to d; true when finished.
    bool endTestAfterAdvance(int32_t d) {
        const int32_t k = position();
        if (endMatched > k) {
            endMatched = endPathLength;
            return true;
        }
        if (endMatched == k) {
            const int32_t e = endPath[k];
            if (d > e) {
                endMatched = endPathLength;
                return true;
            }
            if (d == e) {
                endMatched = k + 1;
                return endMatched >= endPathLength;
            }
        }
        return false;
    }

    // Moves the head's nextDir on to its next free side (4 when none is
    // left): NEXT, passing over occupied cells at once, since trying one of
    // those is NEXT straight away. The end test runs for every value passed,
    // but only a walk that still agrees with the end path up to the head can
    // finish, so the values are stepped through one by one only then. True
    // when the search is finished.
    bool advanceToFree() {
        const int32_t to = std::countr_zero(todo | kAllDirs);
        if (endMatched >= position()) {
            for (int32_t d = dir + 1; d <= to; ++d) {
                if (endTestAfterAdvance(d)) {
                    dir = d;
                    return true;
                }
            }
        }
        dir = to;
        return false;
    }

    // POP of the head, whose directions are spent; the head's direction is
    // then the one the new head took, not yet advanced. True when it was
    // record 0: the enumeration is exhausted.
    bool popHead() {
        vacate(head);
        if (forcedEnd != kNoCell) {
            if (blockedSides(forcedEnd) <= 2) {
                forcedEnd = kNoCell;
            } else if (forcedEnd == pending && pathCells < fieldCells - 1) {
                forcedEnd = kNoCell;
            }
        }
        pathCells -= 1;
        if (top == steps) return true;
        --top;
        head = top->cell;
        dir = top->nextDir;
        todo = top->todo;
        pending = top->pending;
        if (pending == forcedEnd) forcedEnd = kNoCell;
        return false;
    }

    int32_t advance(int32_t budget);
    bool replayEndTest(int32_t k, int32_t d, const int8_t* end, int32_t endLen);
    int32_t replay(const int8_t* start, int32_t startLen, const int8_t* end, int32_t endLen);
};

// ---- module-level state ----------------------------------------------------
SearchState state;
int32_t fieldWidth = 2;
bool searchReady = false;  // a set-up returned 0 and its buffers are held
bool advanceDone = false;  // searchAdvance has returned 1 since set-up

void releaseBuffers() {
    std::free(state.occupancy);
    std::free(state.steps);
    state.occupancy = nullptr;
    state.steps = nullptr;
    state.top = nullptr;
    searchReady = false;
}

// The search loop, one iteration per push. A candidate is tried only when its
// cell is free: the head's nextDir always moves straight on to a free side.
template <bool kBitRows>
int32_t Search<kBitRows>::advance(int32_t budget) {
    int32_t remaining = budget;
    const int32_t lastCells = fieldCells - 1;  // a walk this long has one free cell left
    for (;;) {
        if (remaining <= 0) return 0;
        --remaining;
        bool backtracked = false;
        // The head's nextDir is untried here, but its cell may be occupied.
        if (advanceToFree()) return 1;
        for (;;) {
            while (dir > 3) {  // POP
                if (popHead() || advanceToFree()) return 1;
                backtracked = true;
            }
            // TRY the head's direction; its cell c is free.
            const Cell c = head + offset(dir);
            if (backtracked) {
                // A pending cell that has lost its dead-end status since the
                // push is dropped. Nothing changes it again before the next
                // push, so once per iteration is enough.
                backtracked = false;
                if (pending != kNoCell && blockedSides(pending) <= 2) pending = kNoCell;
            }
            const unsigned look = kCandidate[neighbourhood(c)];
            if (look != 0) {  // the split test passed and c has a free neighbour
                Cell q;
                if (deadEnds(c, look >> 4, q)) {
                    startPush(c, todo & (todo - 1));
                    if (q == forcedEnd && pathCells < fieldCells - 2) forcedEnd = kNoCell;
                    finishPush(c, q, look & kSides);
                    ++pushCount;
                    if (endTestAfterPush()) return 1;
                    break;
                }
            } else if (pathCells == lastCells) {
                // c is the last free cell (so it has no free neighbour and
                // passes the split test): a perfect walk. It is never pushed.
                ++perfectCount;
                if (remaining == 0) remaining = 1;
            }
            todo &= todo - 1;  // NEXT
            if (advanceToFree()) return 1;
        }
    }
}

// Set-up's end test at position k once the walk's direction d there is fixed.
// True when the walk has reached or passed the end path.
template <bool kBitRows>
bool Search<kBitRows>::replayEndTest(int32_t k, int32_t d, const int8_t* end, int32_t endLen) {
    if (endMatched != k || k >= endLen) return false;
    const int32_t e = end[k];
    if (d > e) return true;
    if (d == e) {
        endMatched = k + 1;
        return endMatched == endLen;
    }
    return false;
}

// Set-up's replay of the start path, under the same pruning rules as the
// search; a move that leaves the field or re-enters a cell is rejected like a
// pruned one. Returns set-up's result.
template <bool kBitRows>
int32_t Search<kBitRows>::replay(const int8_t* start, int32_t startLen, const int8_t* end,
                                 int32_t endLen) {
    for (int32_t i = 0; i < startLen; ++i) {
        const int32_t d = start[i];
        if (d < 0 || d > 3) return -1;
        dir = d;
        todo = freeSides(head) & (kSides << d);
        if (!(todo & (1u << d))) return -1;  // the rings or the walk
        const Cell c = head + offset(d);
        const unsigned look = kCandidate[neighbourhood(c)];
        if (look == 0 && freeSides(c) != 0) return -1;  // the split test
        Cell q;
        if (!deadEnds(c, look >> 4, q)) return -1;
        const unsigned flags = freeSides(c);
        startPush(c, todo & (0x1Eu << d));
        finishPush(c, q, flags);
        if (replayEndTest(i, d, end, endLen)) return 1;
    }
    todo = freeSides(head) & (kSides << dir);
    return replayEndTest(startLen, dir, end, endLen) ? 1 : 0;
}

// searchAdvance on a copy of the state in locals.
template <bool kBitRows>
int32_t advanceWith(int32_t budget) {
    Search<kBitRows> s(state);
    const int32_t result = s.advance(budget);
    // The head's record gets its values back, so that the stack alone tells
    // the walk, as after every push.
    s.top->nextDir = static_cast<uint8_t>(s.dir);
    s.top->pending = s.pending;
    state = s;
    return result;
}

// Set-up once the arguments passed searchInit's checks: buffers, grid, and
// the replay with the same rules as the search. Leaves its state in `state`
// whatever it returns.
template <bool kBitRows>
int32_t setUp(int32_t size, const int8_t* start, int32_t startLen, const int8_t* end,
              int32_t endLen) {
    SearchState& s = state;
    fieldWidth = size;
    s.fieldCells = size * size;
    const size_t stride = kBitRows ? kRowStride : static_cast<size_t>(size) + 4;
    const size_t rows = static_cast<size_t>(size) + 4;
    const size_t bytes = kBitRows ? rows * sizeof(uint16_t) : stride * rows;
    s.occupancy = static_cast<uint8_t*>(std::calloc(bytes, 1));
    s.steps = static_cast<Step*>(std::malloc(static_cast<size_t>(s.fieldCells) * sizeof(Step)));
    if (!s.occupancy || !s.steps) {
        releaseBuffers();
        return -1;
    }
    const auto cellAt = [stride](int32_t x, int32_t y) {
        return static_cast<Cell>((static_cast<size_t>(x) + 2) +
                                 (static_cast<size_t>(y) + 2) * stride);
    };
    s.gridStride = static_cast<int32_t>(stride);
    s.gridOffset[0] = -s.gridStride;
    s.gridOffset[1] = 1;
    s.gridOffset[2] = s.gridStride;
    s.gridOffset[3] = -1;
    s.gridOffset[4] = 0;

    Search<kBitRows> r(state);
    // The rings, (0,0) and (1,0) are occupied.
    for (int32_t y = -2; y < size + 2; ++y) {
        for (int32_t x = -2; x < size + 2; ++x) {
            if (x < 0 || y < 0 || x >= size || y >= size) r.occupy(cellAt(x, y));
        }
    }
    r.occupy(cellAt(0, 0));
    r.occupy(cellAt(1, 0));
    // Record 0, (1,0); out of it the first direction tried is E, since N
    // leaves the field.
    r.steps[0] = Step{cellAt(1, 0), kNoCell, 1, 0, {}};
    r.top = r.steps;
    r.head = cellAt(1, 0);
    r.dir = 1;
    r.pending = kNoCell;
    r.pathCells = 2;
    r.endMatched = 0;
    const int32_t result = r.replay(start, startLen, end, endLen);
    state = r;
    return result;
}

}  // namespace

int32_t searchInit(int32_t size, const int8_t* start, int32_t startLen, const int8_t* end,
                   int32_t endLen) {
    state.forcedEnd = kNoCell;
    releaseBuffers();
    state.endPath = nullptr;
    state.endPathLength = 0;
    advanceDone = false;
    state.perfectCount = 0;
    state.pushCount = 0;
    if (size < 2 || size > kMaxWidth) return -1;
    const int32_t result = size <= kMaxRowWidth
                               ? setUp<true>(size, start, startLen, end, endLen)
                               : setUp<false>(size, start, startLen, end, endLen);
    if (result == 0) {
        state.endPath = end;
        state.endPathLength = endLen;
        searchReady = true;
    }
    return result;
}

int32_t searchAdvance(int32_t budget) {
    if (!searchReady || advanceDone || state.endMatched >= state.endPathLength) return 1;
    const int32_t result =
        fieldWidth <= kMaxRowWidth ? advanceWith<true>(budget) : advanceWith<false>(budget);
    if (result == 1) advanceDone = true;
    return result;
}

int32_t searchPathLength() { return state.steps ? state.pathCells - 2 : 0; }

void searchCopyPath(uint8_t* dst) {
    if (!state.steps) return;
    for (int32_t i = 0; i < state.pathCells - 2; ++i) dst[i] = state.steps[i].nextDir;
}

int32_t searchFinished() {
    if (!searchReady) return 1;
    return (advanceDone || state.endMatched >= state.endPathLength) ? 1 : 0;
}

int64_t searchPerfectCount() { return state.perfectCount; }

void searchResetPerfectCount() { state.perfectCount = 0; }

void searchFree() {
    releaseBuffers();
    state.endPath = nullptr;
    state.pathCells = 0;
    fieldWidth = 2;
}

int64_t searchPushCount() { return state.pushCount; }

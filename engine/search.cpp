#include "search.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <vector>

// Layout
// ------
// The field lies in a grid padded with two rings of cells on every side; the
// rings count as occupied, so no move and no look-up needs a bounds test.
// Index 0 lies in the rings, never in the field, and stands for "no cell".
//
// Occupancy is the only grid. Fields up to 17 wide keep it as "tri-rows": one
// 64-bit word per grid row r, holding three bits per column j at bit 3j: the
// occupancy of (j, r), of the cell above it and of the cell below it. Cell
// (x, y) is index (y + 3) * 64 + 3 * (x + 2), so its word is index / 64 and
// its bits start at index % 64 (word 0 and the last word only take the outer
// ring's bits for its neighbours). A push writes three words, and keeps
// their old values in its record for its pop to write back; in return the
// 3 x 3 block around any cell is nine consecutive bits of one word, and
// trying a candidate, the most frequent step of the search, is a shift, a mask
// and one look-up in a 512-entry table (kNear).
//
// Wider fields keep one byte per cell (stride width + 4), read by the same
// loop through a 13-bit neighbourhood index (kCandidate): the eight cells
// around the candidate and the four cells two steps away in a straight line.
//
// Either way, what the rules ask of a candidate cell c comes from its
// neighbourhood: the split test, the free flags, and which free neighbours
// have 2 or more blocked sides (a neighbour's sides are c, two of c's corners
// and the cell two steps away). blockedSides of any cell is counted from its
// four sides.

namespace {

using Cell = uint32_t;  // index into the padded grid; fits widths up to 46340
constexpr Cell kNoCell = 0;

constexpr int32_t kMaxWidth = 46340;  // largest width whose square fits 32 bits
constexpr int32_t kTriRowWidth = 64;    // index step from one grid row to the next
constexpr int32_t kMaxTriRowWidth = 17;  // (17 + 4) columns of 3 bits fill a word

// Direction codes N 0, E 1, S 2, W 3; free flags and sides use the same bits.
enum : unsigned {
    kN = 1u << 0,
    kE = 1u << 1,
    kS = 1u << 2,
    kW = 1u << 3,
    kSides = kN | kE | kS | kW,
    kAllDirs = 0x10,  // above the four side bits: "no direction left" is 4
};

// Bits of the byte grid's neighbourhood index of a cell (set: occupied). Bits
// 0-4 are the row of the cell from two west to two east (bit 2, the cell
// itself, is 0 for a candidate).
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

// The occupancy of the eight cells around a candidate.
struct Around {
    bool n, e, s, w, ne, nw, se, sw;
};

// The free flags of a candidate (bit d: the neighbour in direction d is inside
// the field and free), or 0 when the split test rejects it (it would cut two
// of its free neighbours apart) or it has no free neighbour.
constexpr unsigned acceptedFlags(const Around& a) {
    const unsigned f = (a.n ? 0u : kN) | (a.e ? 0u : kE) | (a.s ? 0u : kS) | (a.w ? 0u : kW);
    const auto has = [f](unsigned bits) { return (f & bits) == bits; };
    const bool splits = (has(kN | kE) && a.ne) || (has(kN | kW) && a.nw) ||
                        (has(kS | kE) && a.se) || (has(kS | kW) && a.sw) ||
                        (has(kN | kS) && !(f & (kE | kW))) || (!(f & (kN | kS)) && has(kE | kW));
    return splits ? 0 : f;
}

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
        const unsigned f = acceptedFlags({occ(kAtN), occ(kAtE), occ(kAtS), occ(kAtW), occ(kAtNE),
                                          occ(kAtNW), occ(kAtSE), occ(kAtSW)});
        if (f == 0) continue;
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

// Bits of the 3 x 3 block of a tri-row cell: three per column, west to east,
// each the middle, the upper and the lower cell.
enum : unsigned {
    kTriW = 1u << 0,
    kTriNW = 1u << 1,
    kTriSW = 1u << 2,
    kTriC = 1u << 3,
    kTriN = 1u << 4,
    kTriS = 1u << 5,
    kTriE = 1u << 6,
    kTriNE = 1u << 7,
    kTriSE = 1u << 8,
    kTriBlocks = 1u << 9,
};

// For a free tri-row candidate with 3 x 3 block m: 0 when the split test
// rejects it or it has no free neighbour; otherwise its free flags in bits
// 0-3; in bits 4-7 the flagged sides whose neighbour has both of its corner
// cells next to c occupied (2 blocked sides already); in bits 8-11 those with
// one of them occupied, whose neighbour is a dead end when the cell two steps
// away is occupied too. Only then are the far cells read.
constexpr std::array<uint16_t, kTriBlocks> kNear = [] {
    std::array<uint16_t, kTriBlocks> t{};
    for (unsigned m = 0; m < kTriBlocks; ++m) {
        if (m & kTriC) continue;  // never a candidate
        const auto occ = [m](unsigned bit) { return (m & bit) != 0; };
        const unsigned f = acceptedFlags({occ(kTriN), occ(kTriE), occ(kTriS), occ(kTriW),
                                          occ(kTriNE), occ(kTriNW), occ(kTriSE), occ(kTriSW)});
        if (f == 0) continue;
        const unsigned corners[4][2] = {
            {kTriNW, kTriNE}, {kTriNE, kTriSE}, {kTriSE, kTriSW}, {kTriSW, kTriNW}};
        unsigned sure = 0, ifFar = 0;
        for (unsigned d = 0; d < 4; ++d) {
            if (!(f & (1u << d))) continue;
            const int n = int{occ(corners[d][0])} + int{occ(corners[d][1])};
            if (n == 2) sure |= 1u << d;
            if (n == 1) ifFar |= 1u << d;
        }
        t[m] = static_cast<uint16_t>(f | sure << 4 | ifFar << 8);
    }
    return t;
}();

// Of a tri-row block: the occupied sides (bit d: the neighbour in direction
// d) in bits 0-3, and their number in bits 4-6.
constexpr std::array<uint8_t, kTriBlocks> kTriSides = [] {
    std::array<uint8_t, kTriBlocks> t{};
    for (unsigned m = 0; m < kTriBlocks; ++m) {
        const unsigned sides = ((m & kTriN) ? kN : 0u) | ((m & kTriE) ? kE : 0u) |
                               ((m & kTriS) ? kS : 0u) | ((m & kTriW) ? kW : 0u);
        t[m] = static_cast<uint8_t>(sides | std::popcount(sides) << 4);
    }
    return t;
}();

// One record per walk cell after (0,0); record i holds walk cell i + 1. The
// move that entered a record's cell is the nextDir of the record before it
// (record 0: E), so it is not stored. While a record is the head, its
// changing values live in Search and are stored when it stops being the head.
// Byte grids need only these 12 bytes per record; tri-row records also keep
// the words that their push changed (TriRowStep).
struct Step {
    Cell cell;
    Cell pending;      // dead end this cell's push created; kNoCell = none
    uint8_t nextDir;   // below the head: move taken out
    uint8_t todo;      // below the head: free sides still to try after nextDir, and kAllDirs
    uint8_t unused[2];
};

struct TriRowStep {
    uint64_t saved[3];  // the words of rows y - 1 to y + 1 before the push
    Cell cell;
    Cell pending;
    uint8_t nextDir;
    uint8_t todo;
    uint8_t unused[2];
};

template <bool kTriRows>
using StepOf = std::conditional_t<kTriRows, TriRowStep, Step>;

// What set-up's replay must restore when it takes a move back to try
// another: the head's pending cell and the forced end cell just before the
// move was first tried (the bookkeeping of a rejected move may have changed
// them).
struct ReplayMark {
    Cell pending;
    Cell forcedEnd;
};

// The search state, all of it in one place.
struct SearchState {
    uint8_t* occupancy = nullptr;  // tri-row words or bytes, by field width
    void* records = nullptr;       // room for fieldCells records of the layout's kind
    void* head = nullptr;          // the head's record
    int32_t dir = 0;               // the head's nextDir
    unsigned todo = 0;             // the head's free sides from dir on, and kAllDirs
    Cell pending = kNoCell;        // the head's pending cell
    Cell forcedEnd = kNoCell;
    int32_t pathCells = 0;  // cells on the walk, (0,0) included
    int32_t fieldCells = 0;
    int32_t gridStride = 0;
    int32_t gridOffset[4] = {};  // index step of each direction
    const int8_t* endPath = nullptr;
    int32_t endPathLength = 0;
    int32_t endMatched = 0;
    int64_t perfectCount = 0;
    int64_t pushCount = 0;
};

// The operations on the state. searchAdvance works on a copy in locals, so
// that the compiler keeps the hot fields in registers, and writes it back when
// it returns. kTriRows: the field has tri-rows; otherwise bytes with the
// stride of the set-up.
template <bool kTriRows>
struct Search : SearchState {
    using Step = StepOf<kTriRows>;

    explicit Search(const SearchState& from) : SearchState(from) {}

    Step* bottom() const { return static_cast<Step*>(records); }
    Step* top() const { return static_cast<Step*>(head); }

    // Index step of direction d (0 to 3).
    int32_t offset(int32_t d) const {
        if constexpr (kTriRows) {
            // The four steps as signed bytes of one constant: no memory read.
            constexpr uint32_t kPacked = 0xFD'40'03'C0u;  // -3, 64, 3, -64
            return static_cast<int8_t>(kPacked >> (8 * d));
        } else {
            return gridOffset[d];
        }
    }

    // Index step of the first direction in the non-empty set `sides`.
    int32_t firstStep(unsigned sides) const {
        if constexpr (kTriRows) {
            // A table read: this is not on the way to the next candidate.
            static constexpr std::array<int8_t, 16> kFirst = [] {
                std::array<int8_t, 16> t{};
                constexpr int8_t kSteps[4] = {-kTriRowWidth, 3, kTriRowWidth, -3};
                for (unsigned m = 1; m < 16; ++m) t[m] = kSteps[std::countr_zero(m)];
                return t;
            }();
            return kFirst[sides];
        } else {
            return offset(std::countr_zero(sides));
        }
    }

    // Tri-rows: the words of the rows around a cell, the one above, its own
    // and the one below, as the grid holds them.
    struct Rows {
        uint64_t above, row, below;
    };

    // ---- occupancy ----
    uint64_t* words() const { return reinterpret_cast<uint64_t*>(occupancy); }

    // The 3 x 3 block around c (bits kTri...).
    // A field cell's bits start at 6 or more within its word, so c % 64 - 3
    // equals (c - 3) % 64, which the shift instruction takes for free.
    unsigned block(Cell c) const {
        return static_cast<unsigned>(words()[c / kTriRowWidth] >> ((c - 3) % kTriRowWidth)) &
               (kTriBlocks - 1);
    }

    // Occupancy changes of c, which lies in the field. A tri-row cell has a
    // bit in three words; the walk knows whether c is on it, so the bits are
    // toggled.
    void toggleTriRows(Cell c) {
        uint64_t* const w = words() + c / kTriRowWidth;
        const uint64_t bit = uint64_t{1} << (c % kTriRowWidth);
        w[0] ^= bit;       // the middle bit of its own row
        w[1] ^= bit << 1;  // the upper bit of the row below
        w[-1] ^= bit << 2;  // the lower bit of the row above
    }
    void occupy(Cell c) {
        if constexpr (kTriRows) {
            toggleTriRows(c);
        } else {
            occupancy[c] = 1;
        }
    }

    // Occupies the cell of record r, which becomes the head. Tri-rows: the
    // record keeps the three words that change, so that its pop only writes
    // them back (see vacate).
    void occupyFor(Step* r) {
        if constexpr (kTriRows) {
            const uint64_t* const w = words() + r->cell / kTriRowWidth;
            r->saved[0] = w[-1];
            r->saved[1] = w[0];
            r->saved[2] = w[1];
        }
        occupy(r->cell);
    }

    // Frees the cell of r, the head. The occupancy is then what it was before
    // r's push, since every push after it has been popped, so tri-rows get
    // back their saved words: stores only, which do not wait on the stores of
    // the pop before, as a toggle would.
    void vacate(const Step* r) {
        if constexpr (kTriRows) {
            uint64_t* const w = words() + r->cell / kTriRowWidth;
            w[-1] = r->saved[0];
            w[0] = r->saved[1];
            w[1] = r->saved[2];
        } else {
            occupancy[r->cell] = 0;
        }
    }

    // The 13-bit neighbourhood index of c (bits kAt...), byte grids only.
    unsigned neighbourhood(Cell c) const {
        const uint8_t* const p = occupancy + c;
        const ptrdiff_t w = gridStride;
        return unsigned{p[-2]} | unsigned{p[-1]} << 1 | unsigned{p[1]} << 3 | unsigned{p[2]} << 4 |
               unsigned{p[-w - 1]} << 5 | unsigned{p[-w]} << 6 | unsigned{p[-w + 1]} << 7 |
               unsigned{p[w - 1]} << 8 | unsigned{p[w]} << 9 | unsigned{p[w + 1]} << 10 |
               unsigned{p[-2 * w]} << 11 | unsigned{p[2 * w]} << 12;
    }

    // What a free candidate c is to the rules: 0 when the split test rejects
    // it or it has no free neighbour; otherwise its free flags in bits 0-3 and
    // in bits 4-7 the flagged sides whose neighbour has 2 or more blocked
    // sides before c joins the walk.
    unsigned classify(Cell c) const {
        Rows rows;
        return classifyWithRows(c, rows);
    }

    // The candidate's look once the far cells that its kNear entry near asks
    // for are known; above, row and below are the words of the rows around c.
    static unsigned withFar(Cell c, unsigned near, uint64_t above, uint64_t row, uint64_t below) {
        // The cells two steps away: N2 is the upper bit of the row above,
        // S2 the lower bit of the row below, W2 and E2 middle bits.
        // All three words are shifted alike (one shift count), so that
        // column j - 2 starts at bit 0: W2 is bit 0 and E2 bit 12 of the
        // row, N2 bit 7 of the row above, S2 bit 8 of the row below.
        const unsigned shift = (c - 6) % kTriRowWidth;
        const unsigned r = static_cast<unsigned>(row >> shift);
        const unsigned far = (static_cast<unsigned>(above >> shift) >> 7 & 1) | (r >> 11 & 2) |
                             (static_cast<unsigned>(below >> shift) >> 6 & 4) | (r << 3 & 8);
        return (near & 0xFFu) | ((near >> 8) & far) << 4;
    }

    // Occupies the cell c of record r, the new head, as occupyFor does, and
    // returns classify of its neighbour n in direction d, which must be free.
    // Tri-rows: on entry `rows` holds the words of the rows around c (read
    // when c was classified; nothing has changed them since), on return
    // those around n. The push changes three of the five words around c, and
    // n's look is taken from their new values while they are in registers
    // rather than read back from memory.
    unsigned occupyAndClassify(Step* r, int32_t d, Rows& rows) {
        const Cell c = r->cell;
        if constexpr (kTriRows) {
            uint64_t* const w = words() + c / kTriRowWidth;
            const uint64_t bit = uint64_t{1} << (c % kTriRowWidth);
            const uint64_t outer = d == 0 ? w[-2] : w[2];  // the push leaves it alone
            r->saved[0] = rows.above;
            r->saved[1] = rows.row;
            r->saved[2] = rows.below;
            const uint64_t up = rows.above ^ bit << 2;
            const uint64_t mid = rows.row ^ bit;
            const uint64_t down = rows.below ^ bit << 1;
            w[-1] = up;
            w[0] = mid;
            w[1] = down;
            // The words of the rows around the candidate n.
            rows.above = d == 0 ? outer : (d == 2 ? mid : up);
            rows.row = d == 0 ? up : (d == 2 ? down : mid);
            rows.below = d == 0 ? mid : (d == 2 ? outer : down);
            const Cell n = c + offset(d);
            const unsigned near = kNear[static_cast<unsigned>(rows.row >> ((n - 3) % kTriRowWidth)) &
                                        (kTriBlocks - 1)];
            if ((near >> 8) == 0) return near;
            return withFar(n, near, rows.above, rows.row, rows.below);
        } else {
            occupy(c);
            return classify(c + offset(d));
        }
    }

    // classify(c), which also leaves in `rows` the words of the rows around
    // c for the push that may follow.
    unsigned classifyWithRows(Cell c, Rows& rows) const {
        if constexpr (kTriRows) {
            const uint64_t* const w = words() + c / kTriRowWidth;
            rows = Rows{w[-1], w[0], w[1]};
            const unsigned near = kNear[static_cast<unsigned>(rows.row >> ((c - 3) % kTriRowWidth)) &
                                        (kTriBlocks - 1)];
            if ((near >> 8) == 0) return near;
            return withFar(c, near, rows.above, rows.row, rows.below);
        } else {
            return kCandidate[neighbourhood(c)];
        }
    }

    // Sides of c that are the field border or lead to the walk.
    unsigned occupiedSides(Cell c) const {
        if constexpr (kTriRows) {
            return kTriSides[block(c)] & kSides;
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
        if constexpr (kTriRows) {
            return kTriSides[block(c)] >> 4;
        } else {
            const uint8_t* const p = occupancy + c;
            const ptrdiff_t w = gridStride;
            return unsigned{p[-w]} + unsigned{p[1]} + unsigned{p[w]} + unsigned{p[-1]};
        }
    }

    // ---- the rules ----

    // Dead-end bookkeeping for candidate c reached from the head, whose
    // pending cell is pend; `dead` are c's free sides whose neighbour has 2 or
    // more blocked sides. False rejects c; what it changed before stays
    // changed. Otherwise q is c's pending cell.
    bool deadEnds(Cell c, unsigned dead, Cell& pend, Cell& forced, Cell& q) const {
        // Step 1: the head's pending cell. Which way it goes depends on the
        // walk, so it is worked out with selects rather than branches.
        const bool swap = c == forced && pend != kNoCell;
        const Cell f = swap ? pend : forced;
        const bool leaves = !swap && pend != kNoCell && c != pend;
        pend = swap ? c : pend;
        if (leaves && f != kNoCell) {
            forced = f;
            return false;
        }
        forced = leaves ? pend : f;
        // Step 2, in the order N, E, S, W: the first such neighbour is c's
        // pending cell, the second the forced end cell; a third always finds
        // one already set.
        q = dead != 0 ? c + firstStep(dead) : kNoCell;
        const unsigned rest = dead & (dead - 1);
        if (rest == 0) return true;
        if (forced != kNoCell) return false;
        forced = c + firstStep(rest);
        return (rest & (rest - 1)) == 0;
    }

    // What running a candidate's subtree in place leaves behind.
    struct Folded {
        Cell pend;    // the head's pending cell
        Cell forced;  // the forced end cell
        int32_t iterations;  // iterations begun after the candidate's push
        int32_t perfects;
    };

    // The subtree of candidate c, accepted from the head with look `look`
    // and pending cell q, when c leaves two free cells: x, next to c, and y.
    // pend and forced are the head's pending cell and the forced end cell
    // after c's bookkeeping. The caller makes sure that the budget lasts
    // (at most three iterations, so no perfect walk gets a grant) and that
    // the end path does not watch the positions from c on. Kept out of line:
    // it is rare next to the pushes around it, and inlined it would crowd
    // their registers.
    [[gnu::noinline]] Folded foldTwoLeft(Cell c, unsigned look, Cell q, Cell pend,
                                         Cell forced) const {
        // c's push (c is not the last-but-one cell).
        if (q == forced) forced = kNoCell;
        Cell pendC = q;
        Folded f{kNoCell, kNoCell, 1, 0};  // the iteration after c's push
        // Two neighbours of c are never next to each other, so with two of
        // them free neither has a free neighbour once c is on the walk, and
        // both are rejected.
        const unsigned sides = look & kSides;
        if ((sides & (sides - 1)) == 0) {
            const int32_t s = std::countr_zero(sides);
            const Cell x = c + offset(s);
            // x's free sides once c is on the walk: at most the one to y,
            // which then has 3 blocked sides, a dead end.
            const unsigned toY = freeSides(x) & ~(1u << ((s + 2) & 3));
            Cell qx;
            if (toY != 0 && deadEnds(x, toY, pendC, forced, qx)) {
                // x's push, and the iteration after it: the perfect walk,
                // then x's pop. That pop clears the forced end cell when it
                // is c's pending cell or has 2 or fewer blocked sides with c
                // on the walk; c's pop below, with nothing in between that
                // reads it, clears it in both cases too, so it is left to
                // that.
                f.iterations = 2;
                f.perfects = 1;
            }
        }
        // c's pop: c has no other side to try.
        if (forced != kNoCell && (blockedSides(forced) <= 2 || forced == pendC)) forced = kNoCell;
        if (pend == forced) forced = kNoCell;
        // The head is backtracked to.
        if (pend != kNoCell && blockedSides(pend) <= 2) pend = kNoCell;
        f.pend = pend;
        f.forced = forced;
        return f;
    }

    int32_t advance(int32_t budget);
    bool replayEndTest(int32_t k, int32_t d, const int8_t* end, int32_t endLen);
    bool replayMove(Step*& top, int32_t d);
    int32_t replay(const int8_t* start, int32_t startLen, const int8_t* end, int32_t endLen,
                   bool moveOn);
};

// ---- module-level state ----------------------------------------------------
SearchState state;
int32_t fieldWidth = 2;
bool searchReady = false;  // a set-up returned 0 and its buffers are held
bool advanceDone = false;  // searchAdvance has returned 1 since set-up
bool startMoved = false;   // the last set-up moved its start on
std::vector<ReplayMark> replayMarks;  // by position, during a replay that moves on

void releaseBuffers() {
    std::free(state.occupancy);
    std::free(state.records);
    state.occupancy = nullptr;
    state.records = nullptr;
    state.head = nullptr;
    searchReady = false;
}

// The search loop, one iteration per push. A candidate is tried only when its
// cell is free: the head's nextDir always moves straight on to a free side.
// The hot state lives in locals for the whole call, so that the compiler can
// keep it in registers, and goes back into the state when the call returns.
//
// The speed is set by the chain of dependent steps from one push to the next
// (the push's occupancy words, the next candidate's block, its kNear entry),
// by branches that follow the walk's turns, and by register pressure. So:
// - a push classifies the candidate that the next iteration tries first (the
//   new head's first free side) from the words it has just written, still in
//   registers, instead of reading them back;
// - a pop writes back the words saved by its push instead of toggling bits
//   in words that the pop before has just written;
// - the subtree of a candidate that leaves two free cells is run in place
//   (foldTwoLeft), which spares about one push and pop in seven;
// - the loop keeps few values live: the head's position k is its record
//   `top` (k = top - bottom), the end path's progress is watched through a
//   record pointer, and pushes are not counted one by one but worked out
//   from the budget when the call returns.
template <bool kTriRows>
int32_t Search<kTriRows>::advance(int32_t budget) {
    Step* const bottom = this->bottom();
    Step* top = this->top();  // its cell is the head's: read from there, it spares a register
    int32_t d = dir;
    unsigned free = todo;  // the head's free sides from d on, and kAllDirs
    Cell pend = pending;
    Cell forced = forcedEnd;
    Step* const lastTop = bottom + (fieldCells - 3);  // top once a single free cell is left
    int32_t matched = endMatched;
    // End tests only matter while top <= watch. watch is the record at
    // position `matched`, or one past the last record when matched lies
    // beyond the field: no walk gets that far, so the comparisons come out
    // the same as with the position itself.
    const auto watchOf = [&](int32_t m) { return bottom + (m < fieldCells ? m : fieldCells); };
    Step* watch = watchOf(matched);
    int64_t perfects = 0;
    int32_t remaining = budget;
    int32_t grants = 0;         // extra iterations granted after a perfect walk
    bool lastPushed = false;    // the call ended in the iteration of a push
    int32_t result = 1;

    // End test after the head's direction advanced to e; true when the walk
    // has reached or passed the end path.
    const auto endTestAfterAdvance = [&](int32_t e) {
        const int32_t k = static_cast<int32_t>(top - bottom);
        bool reached = false;
        if (matched > k) {
            matched = endPathLength;
            reached = true;
        } else if (matched == k) {
            const int32_t want = endPath[k];
            if (e > want) {
                matched = endPathLength;
                reached = true;
            } else if (e == want) {
                matched = k + 1;
                reached = matched >= endPathLength;
            }
        }
        watch = watchOf(matched);
        return reached;
    };
    // NEXT, passing over occupied cells at once, since trying one of those is
    // NEXT straight away: the head's direction moves on to its next free side
    // (4 when none is left). The end test runs for every value passed, but only
    // a walk that still agrees with the end path up to the head can finish, so
    // the values are stepped through one by one only then.
    const auto advanceToFree = [&] {
        const int32_t to = std::countr_zero(free);  // 4 when only kAllDirs is left
        if (__builtin_expect(top <= watch, 0)) {
            for (int32_t e = d + 1; e <= to; ++e) {
                if (endTestAfterAdvance(e)) {
                    d = e;
                    return true;
                }
            }
        }
        d = to;
        return false;
    };

    Cell c;
    unsigned look;
    Rows rows;  // tri-rows: the words of the rows around c, for its push
    if (remaining <= 0) {  // a budget of 0
        result = 0;
        lastPushed = true;
        goto finished;
    }
    --remaining;
    // The head's direction is untried here, but its cell may be occupied.
    if (advanceToFree()) goto finished;
    for (;;) {
        if (d > 3) {
            do {
                // POP the head, whose directions are spent. The forced end
                // cell goes when it is the head's pending cell, or when it
                // has 2 or fewer blocked sides; the latter test waits until
                // the last pop of the run: pops only lower the count, so a
                // cell that passes it at one pop passes it at the last, and
                // until then it only ever meets tests that clear it too.
                vacate(top);
                if (forced == pend && top < lastTop) forced = kNoCell;
                if (top == bottom) goto exhausted;
                --top;
                d = top->nextDir;
                free = top->todo;
                pend = top->pending;
                if (pend == forced) forced = kNoCell;
                if (advanceToFree()) goto finished;
            } while (d > 3);
            if (forced != kNoCell && blockedSides(forced) <= 2) forced = kNoCell;
            // A pending cell that has lost its dead-end status since the
            // push is dropped. Nothing changes it again before the next
            // push, so once after the pops is enough.
            if (pend != kNoCell && blockedSides(pend) <= 2) pend = kNoCell;
        }
        // TRY the head's direction; its cell c is free.
        c = top->cell + offset(d);
        look = classifyWithRows(c, rows);
    tryLook:
        if (look != 0) {  // the split test passed and c has a free neighbour
            Cell q;
            if (deadEnds(c, look >> 4, pend, forced, q)) {
                // A candidate that leaves two free cells starts a subtree of
                // at most one more push and one perfect walk, decided by a
                // few cells. Unless the budget may end inside it or the end
                // path still watches the positions from c on, it is run
                // without touching the grid or the stack: the same
                // iterations, counts and changes of the forced end cell and
                // the pending cells as its pushes and pops. (So the push
                // that leaves one free cell is rare: it only happens where
                // this is not done.)
                if (__builtin_expect(top + 2 == lastTop, 0) && remaining >= 3 && top >= watch) {
                    const Folded f = foldTwoLeft(c, look, q, pend, forced);
                    pend = f.pend;
                    forced = f.forced;
                    remaining -= f.iterations;
                    perfects += f.perfects;
                    goto next;
                }
                // PUSH c: the head keeps what is left to try.
                top->nextDir = static_cast<uint8_t>(d);
                top->todo = static_cast<uint8_t>(free & (free - 1));
                top->pending = pend;
                ++top;
                top->cell = c;
                if (q == forced && top < lastTop) forced = kNoCell;
                d = 0;
                free = (look & kSides) | kAllDirs;
                pend = q;
                // The push, and already the look of the candidate that the
                // next iteration tries first: c's first free side.
                const int32_t first = std::countr_zero(free);
                look = occupyAndClassify(top, first, rows);
                // End test after a push.
                if (__builtin_expect(top == watch, 0) && endPath[top - bottom] == 0) {
                    matched += 1;
                    watch = watchOf(matched);
                    if (matched >= endPathLength) {
                        lastPushed = true;
                        goto finished;
                    }
                }
                // The next iteration.
                if (remaining <= 0) {
                    result = 0;
                    lastPushed = true;
                    goto finished;
                }
                --remaining;
                if (advanceToFree()) goto finished;  // d becomes `first`
                c += offset(first);
                goto tryLook;
            }
        } else if (top == lastTop) {
            // c is the last free cell (so it has no free neighbour and
            // passes the split test): a perfect walk. It is never pushed.
            ++perfects;
            if (remaining == 0) {
                remaining = 1;
                ++grants;
            }
        }
    next:
        free &= free - 1;  // NEXT
        if (advanceToFree()) goto finished;
    }
exhausted:
    pathCells = 1;  // the walk lost its last record; nothing reads it any more
    goto store;
finished:
    pathCells = static_cast<int32_t>(top - bottom) + 2;
store:
    // The head's record gets its values back, so that the stack alone tells
    // the walk, as after every push.
    top->nextDir = static_cast<uint8_t>(d);
    top->pending = pend;
    head = top;
    dir = d;
    todo = free;
    pending = pend;
    forcedEnd = forced;
    endMatched = matched;
    perfectCount += perfects;
    // One push per iteration, except in a last iteration that ended the call
    // without one.
    pushCount += static_cast<int64_t>(budget) - remaining + grants - (lastPushed ? 0 : 1);
    return result;
}

// Set-up's end test at position k once the walk's direction d there is fixed.
// True when the walk has reached or passed the end path.
template <bool kTriRows>
bool Search<kTriRows>::replayEndTest(int32_t k, int32_t d, const int8_t* end, int32_t endLen) {
    if (endMatched != k || k >= endLen) return false;
    const int32_t e = end[k];
    if (d > e) return true;
    if (d == e) {
        endMatched = k + 1;
        return endMatched == endLen;
    }
    return false;
}

// One move of set-up's replay: the head's move d, under the same pruning
// rules as the search; a move that leaves the field or re-enters a cell, or
// a code outside 0 to 3, is rejected like a pruned one. An accepted move is
// pushed (top becomes its record); a rejected one may leave the head's
// pending cell and the forced end cell changed, as the bookkeeping does.
template <bool kTriRows>
bool Search<kTriRows>::replayMove(Step*& top, int32_t d) {
    if (d < 0 || d > 3) return false;
    dir = d;
    todo = freeSides(top->cell) & (kSides << d);
    if (!(todo & (1u << d))) return false;  // the rings or the walk
    const Cell c = top->cell + offset(d);
    const unsigned look = classify(c);
    if (look == 0 && freeSides(c) != 0) return false;  // the split test
    Cell q;
    if (!deadEnds(c, look >> 4, pending, forcedEnd, q)) return false;
    top->nextDir = static_cast<uint8_t>(d);
    top->todo = static_cast<uint8_t>((todo & (0x1Eu << d)) | kAllDirs);
    top->pending = pending;
    ++top;
    Step record{};
    record.cell = c;
    record.pending = q;
    *top = record;
    occupyFor(top);
    pathCells += 1;
    dir = 0;
    pending = q;
    return true;
}

// The directions after d, as side bits (all four for a d below 0).
constexpr unsigned directionsAfter(int32_t d) {
    return d < 0 ? kSides : d >= 3 ? 0u : kSides & (0x1Eu << d);
}

// Set-up's replay of the start path. Returns set-up's result: 0, 1, or -1
// for a rejected move.
//
// With moveOn, a rejected move does not end the replay: the start becomes
// the next walk after the moves replayed so far, the rejected one included,
// and all of their extensions: the rejected move's next direction that leads
// to a free cell, or else the move before it advanced so, and so on back to
// the first move; the moves after the advanced one are dropped. Any walk in
// between keeps the rejected move, so it would be rejected at the same
// move. The moves before the advanced one stay on the grid, so moving on
// costs only the moves taken back and the one tried instead, however long
// the start. The result is then 0 or 1, or 2 when no walk is left (the walk
// is then empty).
template <bool kTriRows>
int32_t Search<kTriRows>::replay(const int8_t* start, int32_t startLen, const int8_t* end,
                                 int32_t endLen, bool moveOn) {
    Step* top = this->top();
    int32_t result = 0;
    int32_t length = startLen;  // a moved start ends at its advanced move
    int32_t i = 0;              // position of the move tried: top is record i
    int32_t d = length > 0 ? start[0] : 0;
    if (moveOn) replayMarks.clear();
    while (i < length) {
        if (moveOn) {
            replayMarks.resize(static_cast<size_t>(i));
            replayMarks.push_back({pending, forcedEnd});
        }
        if (replayMove(top, d)) {
            if (replayEndTest(i, d, end, endLen)) {
                result = 1;
                break;
            }
            ++i;
            if (i < length) d = start[i];
            continue;
        }
        if (!moveOn) {
            result = -1;
            break;
        }
        // Move on: back to the state before the move at i was tried, then
        // its next direction to a free cell; when none is left, take the
        // move before it back.
        startMoved = true;
        for (;;) {
            pending = replayMarks[static_cast<size_t>(i)].pending;
            forcedEnd = replayMarks[static_cast<size_t>(i)].forcedEnd;
            const unsigned later = freeSides(top->cell) & directionsAfter(d);
            if (later != 0) {
                d = std::countr_zero(later);
                length = i + 1;
                break;
            }
            if (i == 0) {
                length = 0;
                result = 2;
                break;
            }
            vacate(top);
            --top;
            pathCells -= 1;
            --i;
            d = top->nextDir;
            if (endMatched > i) endMatched = i;  // the agreement of the moves kept
        }
        if (result == 2) break;
    }
    if (result == 0) {
        todo = (freeSides(top->cell) & (kSides << dir)) | kAllDirs;
        if (replayEndTest(length, dir, end, endLen)) result = 1;
    }
    head = top;
    return result;
}

// searchAdvance on a copy of the state in locals.
template <bool kTriRows>
int32_t advanceWith(int32_t budget) {
    Search<kTriRows> s(state);
    const int32_t result = s.advance(budget);
    state = s;
    return result;
}

// The sizes of the buffers that a set-up allocates for a size x size field,
// size from 2 to kMaxWidth: the occupancy grid (with its rings) and the
// stack of fieldCells records.
struct BufferSizes {
    size_t occupancy;
    size_t records;
};

BufferSizes bufferSizes(int32_t size) {
    const bool triRows = size <= kMaxTriRowWidth;
    // Tri-rows: the grid rows y = -2 to size + 1 are words 1 to size + 4, and
    // the words 0 and size + 5 take the outer rings' bits for their neighbours.
    const size_t rows = static_cast<size_t>(size) + 4;
    const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
    return {triRows ? (rows + 2) * sizeof(uint64_t) : rows * rows,
            cells * (triRows ? sizeof(TriRowStep) : sizeof(Step))};
}

// Set-up once the arguments passed searchInit's checks: buffers, grid, and
// the replay with the same rules as the search. Leaves its state in `state`
// whatever it returns.
template <bool kTriRows>
int32_t setUp(int32_t size, const int8_t* start, int32_t startLen, const int8_t* end,
              int32_t endLen, bool moveOn) {
    using Step = StepOf<kTriRows>;
    SearchState& s = state;
    fieldWidth = size;
    s.fieldCells = size * size;
    const size_t stride = kTriRows ? kTriRowWidth : static_cast<size_t>(size) + 4;
    const BufferSizes bytes = bufferSizes(size);
    s.occupancy = static_cast<uint8_t*>(std::calloc(bytes.occupancy, 1));
    s.records = std::malloc(bytes.records);
    if (!s.occupancy || !s.records) {
        releaseBuffers();
        return -1;
    }
    const auto cellAt = [stride](int32_t x, int32_t y) {
        if constexpr (kTriRows) return static_cast<Cell>(3 * (x + 2) + (y + 3) * kTriRowWidth);
        return static_cast<Cell>((static_cast<size_t>(x) + 2) +
                                 (static_cast<size_t>(y) + 2) * stride);
    };
    s.gridStride = static_cast<int32_t>(stride);
    s.gridOffset[0] = -s.gridStride;
    s.gridOffset[1] = 1;
    s.gridOffset[2] = s.gridStride;
    s.gridOffset[3] = -1;

    Search<kTriRows> r(state);
    // The rings, (0,0) and (1,0) are occupied.
    for (int32_t y = -2; y < size + 2; ++y) {
        for (int32_t x = -2; x < size + 2; ++x) {
            if (x < 0 || y < 0 || x >= size || y >= size) r.occupy(cellAt(x, y));
        }
    }
    r.occupy(cellAt(0, 0));
    // Record 0, (1,0); out of it the first direction tried is E, since N
    // leaves the field.
    Step first{};
    first.cell = cellAt(1, 0);
    first.pending = kNoCell;
    first.nextDir = 1;
    *r.bottom() = first;
    r.occupyFor(r.bottom());
    r.head = r.bottom();
    r.dir = 1;
    r.pending = kNoCell;
    r.pathCells = 2;
    r.endMatched = 0;
    const int32_t result = r.replay(start, startLen, end, endLen, moveOn);
    state = r;
    return result;
}

int32_t init(int32_t size, const int8_t* start, int32_t startLen, const int8_t* end,
             int32_t endLen, bool moveOn) {
    state.forcedEnd = kNoCell;
    releaseBuffers();
    state.endPath = nullptr;
    state.endPathLength = 0;
    advanceDone = false;
    startMoved = false;
    state.perfectCount = 0;
    state.pushCount = 0;
    if (size < 2 || size > kMaxWidth) return -1;
    const int32_t result = size <= kMaxTriRowWidth
                               ? setUp<true>(size, start, startLen, end, endLen, moveOn)
                               : setUp<false>(size, start, startLen, end, endLen, moveOn);
    if (result == 0) {
        state.endPath = end;
        state.endPathLength = endLen;
        searchReady = true;
    }
    return result;
}

}  // namespace

int32_t searchInit(int32_t size, const int8_t* start, int32_t startLen, const int8_t* end,
                   int32_t endLen) {
    return init(size, start, startLen, end, endLen, false);
}

int32_t searchInitMovingOn(int32_t size, const int8_t* start, int32_t startLen,
                           const int8_t* end, int32_t endLen) {
    const int32_t result = init(size, start, startLen, end, endLen, true);
    // The marks are only needed during the replay.
    replayMarks.clear();
    replayMarks.shrink_to_fit();
    if (result == 2) return 1;
    return result;
}

int32_t searchStartMoved() { return startMoved ? 1 : 0; }

uint64_t searchBufferBytes(int32_t size) {
    if (size < 2 || size > kMaxWidth) return 0;
    const BufferSizes bytes = bufferSizes(size);
    return bytes.occupancy + bytes.records;
}

int32_t searchAdvance(int32_t budget) {
    if (!searchReady || advanceDone || state.endMatched >= state.endPathLength) return 1;
    const int32_t result =
        fieldWidth <= kMaxTriRowWidth ? advanceWith<true>(budget) : advanceWith<false>(budget);
    if (result == 1) advanceDone = true;
    return result;
}

int32_t searchPathLength() { return state.records ? state.pathCells - 2 : 0; }

void searchCopyPath(uint8_t* dst) {
    if (!state.records) return;
    const auto copy = [dst](const auto* records) {
        for (int32_t i = 0; i < state.pathCells - 2; ++i) dst[i] = records[i].nextDir;
    };
    if (fieldWidth <= kMaxTriRowWidth) {
        copy(static_cast<const TriRowStep*>(state.records));
    } else {
        copy(static_cast<const Step*>(state.records));
    }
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

#include "oracle_search.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace oracle {
namespace {

// One record per walk cell after (0,0).
struct SearchStep {
    int32_t x, y;
    int32_t inDir;    // move that entered the cell (kept for inspection only)
    int32_t nextDir;  // below the head: move taken out; at the head: move being tried, 4 = spent
    int32_t pendingX, pendingY;  // dead end this cell's push created; (-1,-1) = none
};

constexpr int32_t kDx[4] = {0, 1, 0, -1};
constexpr int32_t kDy[4] = {-1, 0, 1, 0};
constexpr int32_t kMaxWidth = 46340;  // largest width whose square fits 32 bits

// ---- module-level search state ------------------------------------------
int32_t fieldWidth = 2;
int32_t fieldCells = 0;
uint8_t* occupied = nullptr;     // 1: the cell is on the walk
int8_t* blockedSides = nullptr;  // sides on the border or next to the walk, 0..4
SearchStep* steps = nullptr;     // record i holds walk cell i + 1
SearchStep* currentStep = nullptr;
int32_t pathCells = 0;  // cells on the walk, (0,0) included
const int8_t* endPath = nullptr;
int32_t endPathLength = 0;
int32_t endMatched = 0;  // leading positions where the walk agrees with the end path
int64_t perfectCount = 0;
int32_t forcedEndX = -1, forcedEndY = -1;  // the one cell the walk must end in; -1 = none
bool searchReady = false;  // a set-up returned 0 and its buffers are held
bool advanceDone = false;  // searchAdvance has returned 1 since set-up
int64_t pushCount = 0;

inline int32_t idx(int32_t x, int32_t y) { return x + y * fieldWidth; }
inline bool inside(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < fieldWidth && y < fieldWidth;
}
inline bool onWalk(int32_t x, int32_t y) { return occupied[idx(x, y)] != 0; }

void releaseBuffers() {
    std::free(occupied);
    std::free(blockedSides);
    std::free(steps);
    occupied = nullptr;
    blockedSides = nullptr;
    steps = nullptr;
    currentStep = nullptr;
    searchReady = false;
}

// Free flags of a candidate cell, one bit per side: N 1, E 2, S 4, W 8.
enum : unsigned { kN = 1, kE = 2, kS = 4, kW = 8 };

unsigned freeFlags(int32_t x, int32_t y) {
    const int32_t w = fieldWidth;
    unsigned f = 0;
    if (y >= 1 && !onWalk(x, y - 1)) f |= kN;
    if (x <= w - 2 && !onWalk(x + 1, y)) f |= kE;
    if (y <= w - 2 && !onWalk(x, y + 1)) f |= kS;
    if (x >= 1 && !onWalk(x - 1, y)) f |= kW;
    return f;
}

// True when c, once on the walk, would cut two of its free neighbours apart.
bool splits(int32_t x, int32_t y, unsigned f) {
    auto has = [f](unsigned m) { return (f & m) == m; };
    if (has(kN | kE) && onWalk(x + 1, y - 1)) return true;
    if (has(kN | kW) && onWalk(x - 1, y - 1)) return true;
    if (has(kS | kE) && onWalk(x + 1, y + 1)) return true;
    if (has(kS | kW) && onWalk(x - 1, y + 1)) return true;
    if (has(kN | kS) && !(f & (kE | kW))) return true;
    if (!(f & (kN | kS)) && has(kE | kW)) return true;
    return false;
}

// Dead-end bookkeeping for candidate c next to head h. Returns false to reject
// c (changes made before the rejection stay); otherwise sets c's pending cell.
bool deadEnds(SearchStep* h, int32_t cx, int32_t cy, unsigned f, int32_t& qx, int32_t& qy) {
    // Step 1: the head's pending cell.
    if (cx == forcedEndX && cy == forcedEndY && h->pendingX >= 0) {
        forcedEndX = h->pendingX;
        forcedEndY = h->pendingY;
        h->pendingX = cx;
        h->pendingY = cy;
    }
    if (h->pendingX >= 0 && !(cx == h->pendingX && cy == h->pendingY)) {
        if (forcedEndX >= 0) return false;
        forcedEndX = h->pendingX;
        forcedEndY = h->pendingY;
    }
    // Step 2: neighbours of c that become dead ends once c joins the walk.
    qx = -1;
    qy = -1;
    for (int d = 0; d < 4; ++d) {
        if (!(f & (1u << d))) continue;
        const int32_t nx = cx + kDx[d], ny = cy + kDy[d];
        if (blockedSides[idx(nx, ny)] < 2) continue;
        if (qx < 0) {
            qx = nx;
            qy = ny;
        } else {
            if (forcedEndX >= 0) return false;
            forcedEndX = nx;
            forcedEndY = ny;
        }
    }
    return true;
}

void addBlocked(int32_t x, int32_t y, int8_t delta) {
    if (x >= 1) blockedSides[idx(x - 1, y)] += delta;
    if (y >= 1) blockedSides[idx(x, y - 1)] += delta;
    if (x <= fieldWidth - 2) blockedSides[idx(x + 1, y)] += delta;
    if (y <= fieldWidth - 2) blockedSides[idx(x, y + 1)] += delta;
}

// Writes the record after the head and updates the grids, except the final
// step of making it the head (the caller may act in between).
SearchStep* pushRecord(int32_t cx, int32_t cy, int32_t dir, int32_t qx, int32_t qy) {
    SearchStep* r = currentStep + 1;
    r->x = cx;
    r->y = cy;
    r->inDir = dir;
    r->nextDir = 0;
    r->pendingX = qx;
    r->pendingY = qy;
    addBlocked(cx, cy, 1);
    return r;
}

void makeHead(SearchStep* r) {
    pathCells += 1;
    occupied[idx(r->x, r->y)] = 1;
    currentStep = r;
}

// Set-up's end test at position k once the walk's direction d there is fixed.
// Returns true when the walk has reached or passed the end path.
bool replayEndTest(int32_t k, int32_t d, const int8_t* end, int32_t endLen) {
    if (endMatched != k || k >= endLen) return false;
    const int32_t e = end[k];
    if (d > e) return true;
    if (d == e) {
        endMatched = k + 1;
        return endMatched == endLen;
    }
    return false;
}

// End test after a push; true when the search is finished.
bool endTestAfterPush() {
    const int32_t k = pathCells - 2;
    if (endMatched == k && endPath[k] == 0) {
        endMatched = k + 1;
        return endMatched >= endPathLength;
    }
    return false;
}

// End test after the head's direction advanced; true when finished.
bool endTestAfterAdvance() {
    const int32_t k = pathCells - 2;
    if (endMatched > k) {
        endMatched = endPathLength;
        return true;
    }
    if (endMatched == k) {
        const int32_t e = endPath[k];
        const int32_t d = currentStep->nextDir;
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

}  // namespace

int32_t searchInit(int32_t size, const int8_t* start, int32_t startLen, const int8_t* end,
                   int32_t endLen) {
    forcedEndX = -1;
    forcedEndY = -1;
    releaseBuffers();
    endPath = nullptr;
    endPathLength = 0;
    advanceDone = false;
    perfectCount = 0;
    pushCount = 0;
    if (size < 2 || size > kMaxWidth) return -1;

    fieldWidth = size;
    fieldCells = size * size;
    const size_t cells = static_cast<size_t>(fieldCells);
    occupied = static_cast<uint8_t*>(std::calloc(cells, 1));
    blockedSides = static_cast<int8_t*>(std::calloc(cells, 1));
    steps = static_cast<SearchStep*>(std::malloc(cells * sizeof(SearchStep)));
    if (!occupied || !blockedSides || !steps) {
        releaseBuffers();
        return -1;
    }

    steps[0] = SearchStep{1, 0, 1, 1, -1, -1};
    occupied[idx(0, 0)] = 1;
    occupied[idx(1, 0)] = 1;
    currentStep = &steps[0];
    pathCells = 2;

    const int32_t w = fieldWidth;
    for (int32_t i = 0; i < w; ++i) {
        blockedSides[idx(i, 0)] += 1;
        blockedSides[idx(i, w - 1)] += 1;
        blockedSides[idx(0, i)] += 1;
        blockedSides[idx(w - 1, i)] += 1;
    }
    blockedSides[idx(0, 0)] += 1;
    blockedSides[idx(0, 1)] += 1;
    blockedSides[idx(1, 1)] += 1;
    blockedSides[idx(1, 0)] += 1;
    if (w >= 3) blockedSides[idx(2, 0)] += 1;
    endMatched = 0;

    // Replay the start path under the same pruning rules as the search. A move
    // that leaves the field or re-enters a cell is rejected like a pruned one.
    for (int32_t i = 0; i < startLen; ++i) {
        const int32_t d = start[i];
        if (d < 0 || d > 3) return -1;
        SearchStep* h = currentStep;
        h->nextDir = d;
        const int32_t cx = h->x + kDx[d], cy = h->y + kDy[d];
        if (!inside(cx, cy) || onWalk(cx, cy)) return -1;
        const unsigned f = freeFlags(cx, cy);
        if (splits(cx, cy, f)) return -1;
        int32_t qx, qy;
        if (!deadEnds(h, cx, cy, f, qx, qy)) return -1;
        makeHead(pushRecord(cx, cy, d, qx, qy));
        if (replayEndTest(i, d, end, endLen)) return 1;
    }
    if (replayEndTest(startLen, currentStep->nextDir, end, endLen)) return 1;

    endPath = end;
    endPathLength = endLen;
    searchReady = true;
    return 0;
}

int32_t searchAdvance(int32_t budget) {
    if (!searchReady || advanceDone || endMatched >= endPathLength) return 1;
    int32_t remaining = budget;

    for (;;) {
        // One iteration per push.
        if (remaining <= 0) return 0;
        --remaining;
        bool backtracked = false;

        for (;;) {
            // TRY the head's direction.
            SearchStep* h = currentStep;
            const int32_t b = h->nextDir;
            const int32_t cx = h->x + kDx[b], cy = h->y + kDy[b];
            bool pushed = false;
            if (inside(cx, cy) && !onWalk(cx, cy)) {
                if (backtracked && h->pendingX >= 0 &&
                    blockedSides[idx(h->pendingX, h->pendingY)] <= 2) {
                    h->pendingX = -1;
                    h->pendingY = -1;
                }
                const unsigned f = freeFlags(cx, cy);
                int32_t qx, qy;
                if (splits(cx, cy, f)) {
                    // rejected
                } else if (pathCells == fieldCells - 1) {
                    // c is the last free cell: a perfect walk. It is never pushed.
                    ++perfectCount;
                    if (remaining == 0) remaining = 1;
                } else if (f == 0) {
                    // c has no free neighbour
                } else if (deadEnds(h, cx, cy, f, qx, qy)) {
                    SearchStep* r = pushRecord(cx, cy, b, qx, qy);
                    if (qx == forcedEndX && qy == forcedEndY && pathCells < fieldCells - 2) {
                        forcedEndX = -1;
                        forcedEndY = -1;
                    }
                    makeHead(r);
                    ++pushCount;
                    pushed = true;
                    if (endTestAfterPush()) {
                        advanceDone = true;
                        return 1;
                    }
                }
            }
            if (pushed) break;

            // NEXT
            h->nextDir += 1;
            if (endTestAfterAdvance()) {
                advanceDone = true;
                return 1;
            }
            // POP while the head's directions are spent.
            while (currentStep->nextDir > 3) {
                SearchStep* p = currentStep;
                addBlocked(p->x, p->y, -1);
                if (forcedEndX >= 0) {
                    if (blockedSides[idx(forcedEndX, forcedEndY)] <= 2) {
                        forcedEndX = -1;
                        forcedEndY = -1;
                    } else if (forcedEndX == p->pendingX && forcedEndY == p->pendingY &&
                               pathCells < fieldCells - 1) {
                        forcedEndX = -1;
                        forcedEndY = -1;
                    }
                }
                occupied[idx(p->x, p->y)] = 0;
                pathCells -= 1;
                if (p == steps) {
                    advanceDone = true;
                    return 1;
                }
                currentStep = p - 1;
                currentStep->nextDir += 1;
                if (currentStep->pendingX == forcedEndX && currentStep->pendingY == forcedEndY) {
                    forcedEndX = -1;
                    forcedEndY = -1;
                }
                if (endTestAfterAdvance()) {
                    advanceDone = true;
                    return 1;
                }
                backtracked = true;
            }
        }
    }
}

int32_t searchPathLength() { return steps ? pathCells - 2 : 0; }

void searchCopyPath(uint8_t* dst) {
    if (!steps) return;
    for (int32_t i = 0; i < pathCells - 2; ++i) dst[i] = static_cast<uint8_t>(steps[i].nextDir);
}

int32_t searchFinished() {
    if (!searchReady) return 1;
    return (advanceDone || endMatched >= endPathLength) ? 1 : 0;
}

int64_t searchPerfectCount() { return perfectCount; }

void searchResetPerfectCount() { perfectCount = 0; }

void searchFree() {
    releaseBuffers();
    endPath = nullptr;
    pathCells = 0;
    fieldWidth = 2;
}

int64_t searchPushCount() { return pushCount; }

}  // namespace oracle

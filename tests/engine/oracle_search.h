// The plain reference engine, kept as an oracle for the differential test of
// the fast engine in engine/. It is a verbatim copy of the first, simple
// implementation, moved into namespace oracle; leave it simple.
//
// Call order: searchInit first; after it returned 0, searchAdvance any number
// of times, and between calls the accessors below. A result of 1 or -1 leaves
// nothing to advance until the next searchInit.
#pragma once

#include <cstdint>

namespace oracle {

// Sets up a search of a size x size field from the start path to the end
// path (direction codes 0..3 after the fixed first move east).
//   0  ready: the share holds walks to search
//   1  the share is empty (the start is at or after the end path)
//  -1  the start path is rejected: a move fails the pruning rules, leaves the
//      field or re-enters a cell; also for a size below 2, one whose square
//      does not fit 32 bits, or buffers that cannot be allocated
// The engine keeps a reference to the end codes, not a copy: after a result
// of 0 the caller keeps them alive and unchanged while the search runs.
int32_t searchInit(int32_t size, const int8_t* start, int32_t startLen, const int8_t* end,
                   int32_t endLen);

// Carries the search forward by at most budget pushes (forward steps), plus
// one for each grant (a perfect walk counted while the budget is used up).
//   0  the budget is used up; the walk ends at the cell pushed last
//   1  finished: the end path is reached or passed, or the enumeration is
//      exhausted; every later call returns 1 at once
// A budget of 0 or below returns at once and changes nothing.
int32_t searchAdvance(int32_t budget);

// Number of moves of the current walk.
int32_t searchPathLength();

// Writes the current walk's codes to dst (room for searchPathLength() bytes).
void searchCopyPath(uint8_t* dst);

// 1 when the search is finished, otherwise 0.
int32_t searchFinished();

// Perfect walks counted since the set-up or the last reset. Kept in 64 bits:
// a large share can count past the 32-bit range between two reads.
int64_t searchPerfectCount();
void searchResetPerfectCount();

// Releases the buffers.
void searchFree();

// Pushes made since the set-up; for benchmarks and tests.
int64_t searchPushCount();

}  // namespace oracle

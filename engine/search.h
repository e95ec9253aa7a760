// The search engine: one pruned depth-first enumeration of the perfect walks
// of a share, held in module-level state (one search per process).
//
// Call order: searchInit first; after it returned 0, searchAdvance any number
// of times, and between calls the accessors below. A result of 1 or -1 leaves
// nothing to advance until the next searchInit.
#pragma once

#include <cstdint>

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

// searchInit, but a start path that the replay rejects is moved on to the
// next walk, as often as needed: the first walk after the moves up to the
// rejected one and all of their extensions (any walk in between keeps the
// rejected move and would be rejected at it). This gives the same walk and
// result as setting up again and again with each next walk, but costs one
// set-up of the field plus the moves replayed and taken back, however long
// the start.
//   0  ready
//   1  nothing to search: the share is empty, or no walk is left
//  -1  a size below 2, one whose square does not fit 32 bits, or buffers
//      that cannot be allocated
int32_t searchInitMovingOn(int32_t size, const int8_t* start, int32_t startLen,
                           const int8_t* end, int32_t endLen);

// 1 when the last set-up moved its start on. searchPathLength and
// searchCopyPath then give the start walk that it set up, also when it
// returned 1 (an empty walk when no walk was left).
int32_t searchStartMoved();

// Bytes of the buffers that a set-up allocates for a size x size field (its
// occupancy grid and its stack of records); 0 for a size that set-up refuses.
// A set-up that moves its start on takes a further 8 bytes per move of the
// start while it runs.
uint64_t searchBufferBytes(int32_t size);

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

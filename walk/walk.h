// Walk notation shared by the worker and the controller: direction codes,
// path text, steps and the conversions between them, the walk validity test
// and the path value used for drawing shares.
//
// A walk starts in cell (0,0) and makes the fixed first move east to (1,0);
// every form below records only the moves after that first move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Direction codes: 0 = N, 1 = E, 2 = S, 3 = W. x grows east, y grows south.
extern const int32_t dirDx[4];
extern const int32_t dirDy[4];

// One step of a walk: the cell the move leads to and the move's direction.
class TStep {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t dir = 0;
};

using Directions = std::vector<uint8_t>;  // one code 0..3 per move
using Steps = std::vector<TStep>;         // one step per move

TStep CreateStep(int32_t x, int32_t y, int32_t dir);

// Low 8 bits of every step's direction.
Directions StepsToDirections(const Steps& steps);

// Replays the codes from (1,0); tests neither bounds nor revisits.
Steps DirectionsToSteps(const Directions& codes);

// One code per character: N 0, E 1, S 2, W 3, anything else 0.
Directions PathToDirections(const std::string& text);

// One letter per code.
std::string DirectionsToPath(const Directions& codes);

// DirectionsToPath in place: every byte of `text`, a direction code, becomes
// its letter.
void CodesToLetters(std::string& text);

// True when every step lies inside a fieldSize x fieldSize field and follows
// from its predecessor by its own direction. Revisits are not tested.
bool IsValidWalk(const Steps& steps, int32_t fieldSize);

// A number from 0 to 1 placing the path between the first and the last walks;
// only the first eight moves count.
double PathValue(const Directions& codes);

// The text reduced to its upper-case letters N, E, S and W.
std::string FilterPath(const std::string& text);

/*
 * Converts walks between direction codes, N/E/S/W letters and steps with coordinates, through the
 * offset tables and a letter table. Replays and checks begin at (1,0), the cell after the fixed
 * first move. PathValue maps a code sequence to a number in [0,1] by treating the moves after the
 * first as base-3 digits.
 */
#include "walk.h"

#include <array>

const int32_t dirDx[4] = {0, 1, 0, -1};
const int32_t dirDy[4] = {-1, 0, 1, 0};

namespace {

constexpr char kLetters[4] = {'N', 'E', 'S', 'W'};

// Character code to direction code; every character but the four letters is N.
constexpr std::array<uint8_t, 256> makeCodeTable() {
    // Value-initialisation fills all 256 entries with 0, which is what sends unlisted characters
    // to N.
    std::array<uint8_t, 256> table{};
    table['N'] = 0;
    table['E'] = 1;
    table['S'] = 2;
    table['W'] = 3;
    return table;
}
constexpr std::array<uint8_t, 256> kCodeOf = makeCodeTable();

}  // namespace

TStep CreateStep(int32_t x, int32_t y, int32_t dir) {
    TStep step;
    step.x = x;
    step.y = y;
    step.dir = dir;
    return step;
}

Directions StepsToDirections(const Steps& steps) {
    Directions codes;
    codes.reserve(steps.size());
    for (const TStep& step : steps) codes.push_back(static_cast<uint8_t>(step.dir & 0xFF));
    return codes;
}

Steps DirectionsToSteps(const Directions& codes) {
    Steps steps;
    steps.reserve(codes.size());
    // Codes {2} give one step (1,1) with dir S.
    int32_t x = 1, y = 0;
    for (uint8_t d : codes) {
        d &= 3;  // callers pass codes 0..3 only; keep table reads in range regardless
        x += dirDx[d];
        y += dirDy[d];
        steps.push_back(CreateStep(x, y, d));
    }
    return steps;
}

Directions PathToDirections(const std::string& text) {
    Directions codes;
    codes.reserve(text.size());
    for (char c : text) codes.push_back(kCodeOf[static_cast<unsigned char>(c)]);
    return codes;
}

std::string DirectionsToPath(const Directions& codes) {
    std::string text;
    text.reserve(codes.size());
    // The mask keeps the index in 0..3, so code 5 prints as E.
    for (uint8_t d : codes) text.push_back(kLetters[d & 3]);
    return text;
}

void CodesToLetters(std::string& text) {
    for (char& c : text) c = kLetters[static_cast<uint8_t>(c) & 3];
}

bool IsValidWalk(const Steps& steps, int32_t fieldSize) {
    int32_t px = 1, py = 0;
    for (const TStep& step : steps) {
        if (step.x < 0 || step.y < 0 || step.x >= fieldSize || step.y >= fieldSize) return false;
        // This must come before the offset lookups below, which index the tables by dir.
        if (step.dir < 0 || step.dir > 3) return false;
        if (step.x != px + dirDx[step.dir] || step.y != py + dirDy[step.dir]) return false;
        px = step.x;
        py = step.y;
    }
    return true;
}

double PathValue(const Directions& codes) {
    if (codes.empty()) return 0.0;
    const int b = codes[0];
    // First move N gives 0 and W gives 1; E starts the range at 0, S at 0.5.
    if (b != 1 && b != 2) return b == 3 ? 1.0 : 0.0;
    const double base = b == 2 ? 0.5 : 0.0;
    // The reverse of the first move; it serves every later move.
    const int excluded = (b + 2) % 4;
    // Single-precision 1/6 and 0.0001, widened: they are part of the value's
    // definition, the double constants would shift the eighth digit.
    double weight = 0.16666667163372039794921875;             // (float)(1/6)
    const double limit = 0.0000999999974737875163555145263671875;  // (float)0.0001
    double sum = 0.0;
    for (size_t i = 1; i < codes.size(); ++i) {
        const int d = codes[i];
        // Dropping the reverse leaves three choices per move, so digit is 0..2. For example, after
        // a first move S the excluded code is 0, so a later E gives digit 0.
        const int digit = d > excluded ? d - 1 : d;
        sum += digit * weight;
        weight *= 1.0 / 3.0;
        // 1/6 / 3^6 is about 0.00023 but 1/6 / 3^7 is about 0.000076, so at most seven later moves
        // add digits. Digits of at most 2 keep the sum below 0.5.
        if (weight < limit) break;
    }
    return base + sum;
}

std::string FilterPath(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Lower-case letters are dropped here, whereas PathToDirections reads them as N.
        if (c == 'N' || c == 'E' || c == 'S' || c == 'W') out.push_back(c);
    }
    return out;
}

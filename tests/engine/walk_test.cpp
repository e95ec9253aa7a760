/*
 * Tests the walk helpers: direction codes and path text, the steps a walk takes across the field,
 * walk checks, path filtering, the path's value and integer reading. Each test runs a table of
 * cases and names the failing input in the message. Several tests chain conversions, such as path
 * text to codes to steps, so a failure can come from any stage of the chain.
 */
#include "number.h"
#include "walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the expected code list from a brace list, so cases can write codes({1, 2, 3}) inline.
Directions codes(std::initializer_list<uint8_t> list) { return Directions(list); }

TEST(PathToDirections, MapsEachCharacterToOneCode) {
    struct Case {
        std::string text;
        Directions expected;
    };
    // The codes are N=0, E=1, S=2 and W=3; any other byte maps to 0, including lower case, '-',
    // 0xff and an embedded NUL, which needs the explicit length 3 to stay in the string.
    const std::vector<Case> cases = {
        {"", {}},
        {"ESW", codes({1, 2, 3})},
        {"NESW", codes({0, 1, 2, 3})},
        {"esw", codes({0, 0, 0})},
        {"E-S", codes({1, 0, 2})},
        {std::string("E\xff" "W", 3), codes({1, 0, 3})},
        {std::string("S\0W", 3), codes({2, 0, 3})},
    };
    for (const Case& c : cases) EXPECT_EQ(PathToDirections(c.text), c.expected) << c.text;
}

TEST(PathToDirections, RoundTripsThroughPathText) {
    EXPECT_EQ(DirectionsToPath(PathToDirections("NESWWSEN")), "NESWWSEN");
    // Every other character comes back as N; the length never changes.
    EXPECT_EQ(DirectionsToPath(PathToDirections("e s-W")), "NNNNW");
    // Uses every code so the round trip through text and through steps covers each direction.
    const Directions all = codes({3, 2, 1, 0, 0, 1, 2, 3});
    EXPECT_EQ(PathToDirections(DirectionsToPath(all)), all);
    EXPECT_EQ(StepsToDirections(DirectionsToSteps(all)), all);
}

TEST(DirectionsToSteps, FollowsTheMovesFromTheSecondCell) {
    struct Case {
        std::string path;
        std::vector<std::vector<int32_t>> steps;  // x, y, dir
    };
    // Each step holds the cell it reaches and its direction, starting from (1,0): "ESW" goes E to
    // (2,0), S to (2,1), then W to (1,1).
    const std::vector<Case> cases = {
        {"", {}},
        {"ESW", {{2, 0, 1}, {2, 1, 2}, {1, 1, 3}}},
        {"W", {{0, 0, 3}}},   // back into the corner, without complaint
        {"N", {{1, -1, 0}}},  // off the field, without complaint
    };
    for (const Case& c : cases) {
        const Steps steps = DirectionsToSteps(PathToDirections(c.path));
        ASSERT_EQ(steps.size(), c.steps.size()) << c.path;
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].x, c.steps[i][0]) << c.path << " step " << i;
            EXPECT_EQ(steps[i].y, c.steps[i][1]) << c.path << " step " << i;
            EXPECT_EQ(steps[i].dir, c.steps[i][2]) << c.path << " step " << i;
        }
    }
}

TEST(IsValidWalk, TestsBoundsAndLinksButNotRevisits) {
    struct Case {
        Steps steps;
        int32_t size;
        bool valid;
    };
    // Bounds are 0 to size-1 on both axes: "SS" on 2 reaches (1,2) and "EE" on 3 reaches (3,0),
    // both out; the last case jumps from (2,0) to (2,2), which is not a neighbour.
    const std::vector<Case> cases = {
        {{}, 4, true},
        {DirectionsToSteps(PathToDirections("W")), 4, true},  // re-enters the corner
        {DirectionsToSteps(PathToDirections("N")), 4, false},
        {DirectionsToSteps(PathToDirections("S")), 2, true},
        {DirectionsToSteps(PathToDirections("SS")), 2, false},
        {DirectionsToSteps(PathToDirections("EE")), 3, false},
        {DirectionsToSteps(PathToDirections("ESWW")), 3, true},
        {{CreateStep(0, 1, 2)}, 4, false},  // does not follow from (1,0)
        {{CreateStep(2, 0, 1), CreateStep(2, 2, 2)}, 4, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(IsValidWalk(cases[i].steps, cases[i].size), cases[i].valid) << "case " << i;
}

TEST(FilterPath, KeepsOnlyTheUpperCaseLetters) {
    EXPECT_EQ(FilterPath(""), "");
    EXPECT_EQ(FilterPath("nE sW"), "EW");
    EXPECT_EQ(FilterPath("ES;W\r\n12N"), "ESWN");
}

TEST(PathValue, MatchesTheSinglePrecisionWeighting) {
    struct Case {
        std::string path;
        double value;
    };
    // Expected values are single-precision results widened to double, hence the tolerance of 5e-11
    // rather than exact equality.
    const std::vector<Case> cases = {
        {"", 0.0},
        {"N", 0.0},
        {"NWWW", 0.0},
        {"W", 1.0},
        {"WSSE", 1.0},
        {"E", 0.0},
        {"EN", 0.0},
        {"ENN", 0.0},
        {"S", 0.5},
        {"SN", 0.5},
        {"SE", 0.5},
        {"ES", 0.3333333433},
        {"SS", 0.6666666716},
        {"ESW", 0.5000000149},
        {"EEEEEEEE", 0.2498856956},
        {"EEEEEEEEWWWSN", 0.2498856956},  // moves after the eighth are ignored
        {"EEEEEEES", 0.2501143193},
        {"EWWWWWWW", 0.7496570868},
        {"SWWWWWWW", 0.9997713912},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PathValue(PathToDirections(c.path)), c.value, 5e-11) << c.path;
    // The first weight is the widened single-precision 1/6, not the double.
    EXPECT_EQ(PathValue(PathToDirections("EE")), 0.16666667163372039794921875);
    EXPECT_NE(PathValue(PathToDirections("EE")), 1.0 / 6.0);
}

TEST(ReadInteger, ReadsSignsBasesAndStopsAtTheFirstOtherCharacter) {
    struct Case {
        std::string text;
        int32_t value;
    };
    // '$' reads hex and '%' binary; reading stops at the first character that is not a digit of
    // the base, so "%102" gives 2; values beyond the 32-bit range saturate at its limits.
    const std::vector<Case> cases = {
        {"9", 9},          {"  9", 9},      {"\t+9", 9},       {"9abc", 9},
        {"-5", -5},        {"abc", 0},      {"", 0},           {"+", 0},
        {"$10", 16},       {"$fF", 255},    {"-$10", -16},     {"%101", 5},
        {"%102", 2},       {"$", 0},        {"0009", 9},       {"9 9", 9},
        {"2147483647", 2147483647},         {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},  {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << c.text;
}

}  // namespace

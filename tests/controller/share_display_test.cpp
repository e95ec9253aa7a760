// The arithmetic of the share bar and the progress bar.
#include <gtest/gtest.h>

#include "share_display.h"

namespace {

double Value(const std::string& path) { return path.empty() ? -1 : PathValue(PathToDirections(path)); }

TEST(ShareDisplayTest, CompareDirectionsIsThePathOrder) {
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    };
    const Case cases[] = {
        {"", "", 0},     {"", "N", -1},      {"E", "EN", -1}, {"EN", "EE", -1},  {"ESW", "EW", -1},
        {"EW", "S", -1}, {"S", "E", 1},      {"ES", "E", 1},  {"ESWS", "S", -1}, {"WWW", "WWW", 0},
        {"NNNN", "E", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDirections(PathToDirections(c.a), PathToDirections(c.b)), c.expected)
            << c.a << " vs " << c.b;
    }
}

TEST(ShareDisplayTest, ShareBarSpanRoundsEachProductToSinglePrecision) {
    struct Case {
        const char* initial;
        const char* final;
        int frameWidth;
        TShareSpan expected;
    };
    const Case cases[] = {
        {"E", "S", 150, {0, 75}},
        // 150 x 0.16666666f is 24.999998 in single precision: 24, not 25.
        {"ES", "S", 150, {50, 24}},
        {"E", "E", 150, {0, 0}},
        {"W", "W", 150, {150, 0}},
        // A valid share whose end value lies below its start value.
        {"ESWS", "S", 150, {80, -5}},
        {"E", "S", 300, {0, 150}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShareBarSpan(Value(c.initial), Value(c.final), c.frameWidth), c.expected)
            << c.initial << "-" << c.final;
    }
}

TEST(ShareDisplayTest, ProgressIsThePlaceOfTheCurrentPathBetweenTheBounds) {
    // Initial EE and final ES share one letter: the bounds are the values of
    // E (0) and S (0.5).
    struct Case {
        const char* current;
        float expected;
    };
    const Case cases[] = {
        {"EES", 2.0F / 3.0F},  // ES lies at a third, two thirds of the way to 0.5
        {"EEN", 0.0F},
        {"ES", 1.0F},
        {"E", 0.0F},           // no longer than the common prefix: the empty path
        {"", 0.0F},
        {"EW", 0.0F},          // beyond the final value
        {"ESN", 1.0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressValue(c.current, 1, 0.0, 0.5), c.expected) << c.current;
    }
    // Bounds that meet (initial E, final EN) never divide by zero.
    EXPECT_EQ(ProgressValue("E", 1, 0.0, 0.0), 0.0F);
    EXPECT_EQ(ProgressValue("EN", 1, 0.0, 0.0), 0.0F);
    // Bounds in the wrong order show 0 everywhere.
    EXPECT_EQ(ProgressValue("ES", 0, 0.6, 0.5), 0.0F);
}

TEST(ShareDisplayTest, CommonPrefixAndWithoutPrefix) {
    EXPECT_EQ(CommonPrefixLength("EES", "ES"), 1);
    EXPECT_EQ(CommonPrefixLength("ESW", "ESW"), 3);
    EXPECT_EQ(CommonPrefixLength("", "ES"), 0);
    EXPECT_EQ(CommonPrefixLength("ES", "ESWN"), 2);
    EXPECT_EQ(WithoutPrefix("EES", 1), "ES");
    EXPECT_EQ(WithoutPrefix("EE", 2), "");
    EXPECT_EQ(WithoutPrefix("E", 3), "");
}

}  // namespace

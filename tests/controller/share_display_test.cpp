// The arithmetic of the share bar and the progress bar.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "share_display.h"

// Where a test names a span, as x and width.
static void PrintTo(const TShareSpan& span, std::ostream* out) {
    *out << "x " << span.x << ", width " << span.width;
}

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
        // 0.5 - 0.16666667 lies halfway between two singles and rounds to the
        // even one, 0.33333331; 150 x that is 49.999996 in single precision.
        {"EE", "S", 150, {25, 49}},
        {"SS", "W", 150, {100, 49}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShareBarSpan(Value(c.initial), Value(c.final), c.frameWidth), c.expected)
            << c.initial << "-" << c.final;
    }
}

// The nearest single-precision value to v, ties to the even one, worked out
// on the significand as a whole number rather than left to the hardware's
// float arithmetic: the 24 leading bits are kept and the rest rounds them.
// Holds for 0 and for every v within the range of normal singles.
double RoundToSingle(double v) {
    if (v == 0) return 0;
    int exponent = 0;
    const double significand = std::ldexp(std::frexp(v, &exponent), 24);  // 2^23 <= |.| < 2^24
    double kept = std::floor(significand);
    const double rest = significand - kept;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(kept, 2) != 0)) kept += 1;
    return std::ldexp(kept, exponent - 24);
}

// The share bar step by step in single precision: xs and ws are the start
// value and the difference of the values rounded to single precision, and
// each product with the frame width is rounded to single precision and then
// truncated. The products of doubles are exact: 24 bits times at most 24.
TShareSpan SingleSpan(double startValue, double endValue, int frameWidth) {
    const double width = RoundToSingle(frameWidth);
    const double xs = RoundToSingle(startValue);
    const double ws = RoundToSingle(endValue - startValue);
    return {static_cast<int>(std::trunc(RoundToSingle(width * xs))),
            static_cast<int>(std::trunc(RoundToSingle(width * ws)))};
}

// The same with the factors left in double precision, as an optimizer may
// compute them when the products are taken of widened singles.
TShareSpan DoubleSpan(double startValue, double endValue, int frameWidth) {
    return {static_cast<int>(std::trunc(RoundToSingle(frameWidth * startValue))),
            static_cast<int>(std::trunc(RoundToSingle(frameWidth * (endValue - startValue))))};
}

TEST(ShareDisplayTest, RoundToSingleAgreesWithKnownSingles) {
    EXPECT_EQ(RoundToSingle(1.0 / 6.0), 0.16666667163372040);
    // 22369621 x 2^-26 lies halfway between two singles: down to the even one.
    EXPECT_EQ(RoundToSingle(0.5 - 0.16666667163372040), 0.33333331346511841);
    EXPECT_EQ(RoundToSingle(150 * 0.33333331346511841), 49.999996185302734);
    EXPECT_EQ(RoundToSingle(-2.5), -2.5);
    EXPECT_EQ(RoundToSingle(std::ldexp(1.0, 24) + 1), std::ldexp(1.0, 24));  // a tie, to even
    EXPECT_EQ(RoundToSingle(std::ldexp(1.0, 24) + 3), std::ldexp(1.0, 24) + 4);  // a tie, to even
    EXPECT_EQ(RoundToSingle(-(std::ldexp(1.0, 24) + 3)), -(std::ldexp(1.0, 24) + 4));
    // And the hardware's own conversion of one double, over values of every
    // size the share bar meets.
    std::mt19937_64 random(16);
    for (int i = 0; i < 100000; ++i) {
        const double v = std::ldexp(static_cast<double>(random() >> 11), -53 + static_cast<int>(random() % 30));
        const double negated = -v;
        ASSERT_EQ(RoundToSingle(v), static_cast<double>(static_cast<float>(v))) << v;
        ASSERT_EQ(RoundToSingle(negated), static_cast<double>(static_cast<float>(negated))) << negated;
    }
}

TEST(ShareDisplayTest, ShareBarSpanMatchesTheSinglePrecisionStepsForRandomShares) {
    // Random paths of 1 to 10 letters, so that the path values use their
    // eighth move and ignore later ones; half of the shares in the 150-pixel
    // frame of the window at start-up, half in frames of other widths.
    std::mt19937 random(20240516);
    auto randomPath = [&random] {
        std::string path(1 + random() % 10, 'N');
        for (char& c : path) c = "NESW"[random() % 4];
        return path;
    };
    constexpr int kShares = 200000;
    int doubleDiffers = 0;
    for (int i = 0; i < kShares; ++i) {
        std::string initial = randomPath();
        std::string final = randomPath();
        if (CompareDirections(PathToDirections(initial), PathToDirections(final)) > 0) std::swap(initial, final);
        const int frameWidth = i % 2 == 0 ? 150 : 1 + static_cast<int>(random() % 2000);
        const double start = Value(initial);
        const double end = Value(final);
        const TShareSpan expected = SingleSpan(start, end, frameWidth);
        ASSERT_EQ(ShareBarSpan(start, end, frameWidth), expected)
            << initial << "-" << final << " in a frame of " << frameWidth;
        if (DoubleSpan(start, end, frameWidth) != expected) ++doubleDiffers;
    }
    // The comparison sees the fault of products taken in double precision,
    // which widens EE to S by one pixel among others.
    EXPECT_EQ(DoubleSpan(Value("EE"), Value("S"), 150), (TShareSpan{25, 50}));
    EXPECT_EQ(SingleSpan(Value("EE"), Value("S"), 150), (TShareSpan{25, 49}));
    EXPECT_GT(doubleDiffers, kShares / 1000);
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

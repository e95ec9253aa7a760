// The choice of a font in which texts show whole in their rooms, with the
// real metrics of the fonts on the machine.
#include "fitting_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>

#include <cmath>

namespace {

// Starts from the application's font, so family and weight stay as the platform sets them and only
// the point size is chosen.
QFont PointFont(qreal points) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    return font;
}

// The width that `text` takes in `font`.
qreal Advance(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

TEST(TextFitsTest, MeasuresTheWidthWithoutBlanksAtTheEndAndTheLineHeight) {
    const QFont font = PointFont(9);
    const QFontMetricsF metrics(font);
    const QString text = QStringLiteral("current path:");
    // Both measures are rounded up, so exactly this room is the smallest that must fit, and one
    // pixel less in either direction must fail.
    const qreal width = std::ceil(Advance(font, text));
    const qreal height = std::ceil(metrics.height());
    struct TCase {
        const char* name;
        QString text;
        QSizeF room;
        bool fits;
    };
    // Blanks at the end are expected not to count, but one in front adds its advance and overflows
    // the same room; an empty text fits a width of zero.
    const TCase cases[] = {
        {"ample room", text, {2 * width, 2 * height}, true},
        {"its own advance and line", text, {width, height}, true},
        {"a pixel too narrow", text, {width - 1, height}, false},
        {"a pixel too low", text, {width, height - 1}, false},
        {"blanks at the end", text + QStringLiteral("   "), {width, height}, true},
        {"a blank in front", QLatin1Char(' ') + text, {width, height}, false},
        {"no text", QString(), {0, height}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFits(metrics, c.text, c.room), c.fits);
    }
}

TEST(FittingFontTest, KeepsTheFontWhereEveryTextFits) {
    const QFont font = PointFont(9);
    // Four times the text's advance and 40 pixels leave ample room, so the font must come back
    // unchanged, as it must for an empty list.
    const QSizeF wide(4 * Advance(font, QStringLiteral("remove worker")), 40);
    EXPECT_EQ(FittingFont(font, {{QStringLiteral("remove worker"), wide}, {QStringLiteral("START!"), wide}}), font);
    EXPECT_EQ(FittingFont(font, {}), font);
}

TEST(FittingFontTest, ShrinksToTheLargestQuarterPointAtWhichAllTextsFit) {
    struct TCase {
        const char* name;
        qreal points;
        std::vector<TTextRoom> texts;
    };
    const TCase cases[] = {
        {"too wide", 9, {{QStringLiteral("current path: "), {70, 20}}}},
        {"too high", 9, {{QStringLiteral("final:"), {70, 8}}}},
        {"the widest of several decides", 12,
         {{QStringLiteral("initial:"), {70, 20}},
          {QStringLiteral("current path: "), {70, 20}},
          {QStringLiteral("# perfects: "), {70, 20}}}},
        {"large", 40, {{QStringLiteral("START!"), {48, 18}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = PointFont(c.points);
        auto allFit = [&c](const QFont& candidate) {
            const QFontMetricsF metrics(candidate);
            for (const TTextRoom& t : c.texts) {
                if (!TextFits(metrics, t.text, t.room)) return false;
            }
            return true;
        };
        // Each case must overflow at its starting size, or the shrinking checked below would never
        // happen.
        ASSERT_FALSE(allFit(font));

        const QFont fitting = FittingFont(font, c.texts);
        EXPECT_LT(fitting.pointSizeF(), c.points);
        // A size on the quarter-point grid has no fraction once multiplied by four, for example
        // 8.75 × 4 = 35.
        EXPECT_EQ(std::fmod(fitting.pointSizeF() * 4, 1.0), 0.0);
        EXPECT_TRUE(allFit(fitting));
        // Fitting here but not a quarter point higher shows the result is the largest fitting
        // step, not merely some smaller size.
        EXPECT_FALSE(allFit(PointFont(fitting.pointSizeF() + 0.25)));
        // Only the size changes.
        EXPECT_EQ(fitting.family(), font.family());
        EXPECT_EQ(fitting.weight(), font.weight());
    }
}

TEST(FittingFontTest, AFontSizedInPixelsShrinksByWholePixels) {
    QFont font = QApplication::font();
    font.setPixelSize(30);
    const std::vector<TTextRoom> texts{{QStringLiteral("current path: "), {70, 20}}};
    const QFont fitting = FittingFont(font, texts);
    // Qt reports a point size of -1 for a font set in pixels, so the result has stayed in pixels.
    EXPECT_EQ(fitting.pointSizeF(), -1);
    ASSERT_LT(fitting.pixelSize(), 30);
    EXPECT_TRUE(TextFits(QFontMetricsF(fitting), texts[0].text, texts[0].room));
    QFont larger = fitting;
    // One pixel more must no longer fit, which shows the search steps by whole pixels and returns
    // the largest.
    larger.setPixelSize(fitting.pixelSize() + 1);
    EXPECT_FALSE(TextFits(QFontMetricsF(larger), texts[0].text, texts[0].room));
}

TEST(FittingFontTest, GivesTheSmallestStepWhenNothingFits) {
    // No size fits "START!" into a zero room, so the result is the smallest step, a quarter point.
    const std::vector<TTextRoom> texts{{QStringLiteral("START!"), {0, 0}}};
    EXPECT_EQ(FittingFont(PointFont(9), texts).pointSizeF(), 0.25);
}

}  // namespace

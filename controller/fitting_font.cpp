/*
 * Shrinks a font until every label text fits its rectangle. TextFits measures one text, with its
 * trailing blanks trimmed, against its room. FittingFont steps the size down and tests all the
 * texts at each size.
 */
#include "fitting_font.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

bool TextFits(const QFontMetricsF& metrics, const QString& text, const QSizeF& room) {
    qsizetype length = text.size();
    while (length > 0 && text[length - 1].isSpace()) --length;
    const QString shown = text.left(length);
    // A glyph may reach past its advance (the ink of a last "r"), or stop
    // short of it.
    const qreal width = std::max(metrics.horizontalAdvance(shown), metrics.boundingRect(shown).right());
    return std::ceil(width) <= room.width() && std::ceil(metrics.height()) <= room.height();
}

QFont FittingFont(const QFont& font, const std::vector<TTextRoom>& texts) {
    auto fits = [&texts](const QFont& candidate) {
        const QFontMetricsF metrics(candidate);
        return std::all_of(texts.begin(), texts.end(),
                           [&metrics](const TTextRoom& t) { return TextFits(metrics, t.text, t.room); });
    };
    // Qt reports a point size of -1 for a font sized in pixels, so the unit and the step follow
    // whichever size was set.
    const bool inPoints = font.pointSizeF() > 0;
    const qreal step = inPoints ? 0.25 : 1;
    qreal size = inPoints ? font.pointSizeF() : font.pixelSize();
    QFont fitting = font;
    // Stops at the first size that fits, or once the size is no more than one step. For example,
    // 10 points that do not fit are tried again at 9.75, 9.5 and so on.
    while (size > step && !fits(fitting)) {
        size -= step;
        if (inPoints) {
            fitting.setPointSizeF(size);
        } else {
            fitting.setPixelSize(static_cast<int>(size));
        }
    }
    return fitting;
}

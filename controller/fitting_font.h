// Fonts in which the texts of the window's labels and buttons show whole in
// their rectangles, whatever font the desktop gives.
#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

#include <vector>

class QFontMetricsF;

// A text and the room in which it is drawn.
struct TTextRoom {
    QString text;
    QSizeF room;
};

// Whether `text`, drawn from the left edge of `room` in the font of
// `metrics`, shows whole: its advance and its ink end within the width, and
// its line is no higher than the room. Blanks at its end show nothing and
// are not measured.
bool TextFits(const QFontMetricsF& metrics, const QString& text, const QSizeF& room);

// `font` itself when every text fits its room; otherwise the same font at
// the largest smaller size at which they all fit, in steps of a quarter
// point, or of a pixel for a font sized in pixels (the smallest step when
// none fits).
QFont FittingFont(const QFont& font, const std::vector<TTextRoom>& texts);

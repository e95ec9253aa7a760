#include "share_display.h"

#include <algorithm>

int32_t CompareDirections(const Directions& a, const Directions& b) {
    const size_t shorter = std::min(a.size(), b.size());
    for (size_t i = 0; i < shorter; ++i) {
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    if (a.size() < b.size()) return -1;
    if (a.size() > b.size()) return 1;
    return 0;
}

TShareSpan ShareBarSpan(double startValue, double endValue, int frameWidth) {
    const auto xs = static_cast<float>(startValue);
    const auto ws = static_cast<float>(endValue - startValue);
    // Both factors and the products are single precision, so each product is
    // rounded to it before it is truncated: 150 x 0.16666666 gives 24.999998
    // and so 24, not 25. A product of widened floats would not do: the
    // compiler may fold the narrowing of a factor away and multiply the
    // unrounded doubles, which turns 150 x 0.33333331 (EE to S) into 50.
    const float width = static_cast<float>(frameWidth);
    const float x = width * xs;
    const float w = width * ws;
    return {static_cast<int>(x), static_cast<int>(w)};
}

float ProgressValue(const std::string& currentPath, int32_t discardSteps, double initialValue, double finalValue) {
    const double v = PathValue(PathToDirections(WithoutPrefix(currentPath, discardSteps)));
    if (v < initialValue || v > finalValue) return 0.0F;
    // Equal bounds let only their own value through, where the share has no
    // length to measure progress along.
    if (finalValue == initialValue) return 0.0F;
    return static_cast<float>((v - initialValue) / (finalValue - initialValue));
}

int32_t CommonPrefixLength(const std::string& a, const std::string& b) {
    const size_t shorter = std::min(a.size(), b.size());
    size_t n = 0;
    while (n < shorter && a[n] == b[n]) ++n;
    return static_cast<int32_t>(n);
}

std::string WithoutPrefix(const std::string& text, int32_t count) {
    if (count < 0) count = 0;
    if (text.size() <= static_cast<size_t>(count)) return "";
    return text.substr(static_cast<size_t>(count));
}

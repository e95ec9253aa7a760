// The arithmetic behind the share bar and the progress bar, free of widgets.
#pragma once

#include <cstdint>
#include <string>

#include "walk.h"

// Path order of two code arrays: -1 when a comes first, 1 when b does, 0 when
// they are equal. A path comes before its extensions.
int32_t CompareDirections(const Directions& a, const Directions& b);

// Where the share bar stands inside a share frame `frameWidth` pixels wide.
// The width is negative when the end value lies below the start value.
struct TShareSpan {
    int x = 0;
    int width = 0;
    friend bool operator==(const TShareSpan&, const TShareSpan&) = default;
};

// The frame width times the start value and times the difference of the
// values, each taken in single precision and truncated toward zero.
TShareSpan ShareBarSpan(double startValue, double endValue, int frameWidth);

// The progress bar's value for a run whose paths share their first
// `discardSteps` letters: where the current path without those letters lies
// between `initialValue` and `finalValue`, in single precision; 0 outside
// that range and when the range is empty.
float ProgressValue(const std::string& currentPath, int32_t discardSteps, double initialValue, double finalValue);

// The number of leading positions in which both texts hold the same letter.
int32_t CommonPrefixLength(const std::string& a, const std::string& b);

// The text without its first `count` characters; empty when it is no longer.
std::string WithoutPrefix(const std::string& text, int32_t count);

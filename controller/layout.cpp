/*
 * Scales each gadget's creation rectangle to the current client area, one edge at a time.
 */
#include "layout.h"

#include <algorithm>
#include <cstdint>

TRect ProportionalRect(const TRect& rect, int baseWidth, int baseHeight, int width, int height) {
    // Clamping to 1 rules out division by zero, and 64-bit products cannot overflow int.
    const int64_t w = std::max(width, 1);
    const int64_t h = std::max(height, 1);
    const int64_t bw = std::max(baseWidth, 1);
    const int64_t bh = std::max(baseHeight, 1);
    // At width 450, startButton (170 to 220 of 300) gets left 255 and right 330, so its width is
    // 75.
    const auto left = static_cast<int>(w * rect.x / bw);
    const auto right = static_cast<int>(w * (rect.x + rect.width) / bw);
    const auto top = static_cast<int>(h * rect.y / bh);
    const auto bottom = static_cast<int>(h * (rect.y + rect.height) / bh);
    return {left, top, right - left, bottom - top};
}

TRect GadgetRect(TGadget gadget, int width, int height) {
    return ProportionalRect(CreationRect(gadget), kClientWidth, kClientHeight, width, height);
}

/*
 * Reads a signed integer from user text, with an optional prefix that picks hexadecimal or binary,
 * and saturates to the 32-bit range. digitValue gives a character's value in any base up to 16,
 * and ReadInteger stops at the first character whose value is not below the chosen base.
 */
#include "number.h"

#include <cctype>
#include <limits>

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is at least every base, so any non-digit ends the digit loop.
    return 99;
}

}  // namespace

int32_t ReadInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range.
    constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base) break;
        value = value * base + digit;
        // kCap is INT32_MAX + 1, so "-2147483648" accumulates exactly 2147483648 and negates to
        // INT32_MIN, while clamping keeps value * 16 from overflowing 64 bits on long inputs.
        if (value > kCap) value = kCap;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

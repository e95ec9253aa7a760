// Reading an integer from text the way both programs read numbers given by
// the user (the worker's field size, the controller's numeric settings).
#pragma once

#include <cstdint>
#include <string>

// Skips leading white space, takes an optional "+" or "-", then decimal
// digits, or "$" and hexadecimal digits, or "%" and binary digits, up to the
// first character that does not fit. Text without digits gives 0. A value
// beyond the 32-bit range saturates at INT32_MIN or INT32_MAX.
int32_t ReadInteger(const std::string& text);

/*
 * Formats a millisecond count as a clock text with hundredths.
 */
#include "platform/time_display.h"

#include <cstdio>

namespace trovela {

std::string FormatTimeDisplay(std::int64_t ms) {
    if (ms < 0) ms = 0;
    // Cut, not rounded: 3723456 ms is 372345 hundredths, shown as 01:02:03.45. Hours have no
    // modulo, so they may grow past two digits.
    const std::int64_t hundredths = ms / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld",
                  static_cast<long long>(hundredths / 360000),
                  static_cast<long long>(hundredths / 6000 % 60),
                  static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
    return text;
}

}  // namespace trovela

/*
 * Darkens the window colour by fixed steps per channel, stopping at zero; a window of (240, 240,
 * 240) gives (216, 216, 234) as second shade.
 */
#include "library/ui/row_shades.h"

#include <algorithm>

namespace trovela {

TRowShades ComputeRowShades(const QColor& window) {
    const int r = window.red();
    const int g = window.green();
    const int b = window.blue();
    auto shade = [](int red, int green, int blue) {
        return QColor(std::max(red, 0), std::max(green, 0), std::max(blue, 0));
    };
    return {shade(r - 6, g - 6, b - 6), shade(r - 24, g - 24, b - 6), shade(r - 18, g - 18, b),
            shade(r - 18, g - 18, b - 18)};
}

}  // namespace trovela

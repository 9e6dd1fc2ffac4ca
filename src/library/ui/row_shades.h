#pragma once

#include <QColor>
#include <array>

namespace trovela {

// The four row shades the song lists draw with, derived from the window colour each time the
// main window is shown: odd rows, odd recent rows, even recent rows, rows with a ticked box.
// UI thread.
using TRowShades = std::array<QColor, 4>;
TRowShades ComputeRowShades(const QColor& window);

}  // namespace trovela

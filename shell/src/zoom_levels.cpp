#include "zoom_levels.hpp"

#include <array>

namespace brambleton {
namespace {

// Chromium's preset zoom factors, which the WebView2 runtime steps through.
constexpr std::array kLevels{0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                             1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
// A factor the engine rounded is still the level it was set to.
constexpr double kSameLevel = 0.005;

}  // namespace

double zoom_level_after(double current, ZoomStep step) {
    switch (step) {
    case ZoomStep::in:
        for (const double level : kLevels)
            if (level > current + kSameLevel) return level;
        return kLevels.back();
    case ZoomStep::out:
        for (auto level = kLevels.rbegin(); level != kLevels.rend(); ++level)
            if (*level < current - kSameLevel) return *level;
        return kLevels.front();
    case ZoomStep::reset:
        break;
    }
    return 1.0;
}

}  // namespace brambleton

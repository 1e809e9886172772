#include "app/window_place.h"

#include <algorithm>
#include <array>

namespace capdecode {
namespace {

// A window should be no smaller than this to be of use: smaller, it goes
// over the window it should stay off.
constexpr int kLeastWidth = 320;
constexpr int kLeastHeight = 240;

ScreenRect Within(const ScreenRect& area, ScreenRect window) {
    window.width = std::min(window.width, area.width);
    window.height = std::min(window.height, area.height);
    window.x = std::clamp(window.x, area.x, area.x + area.width - window.width);
    window.y = std::clamp(window.y, area.y, area.y + area.height - window.height);
    return window;
}

long Overlap(const ScreenRect& a, const ScreenRect& b) {
    if (a.Empty() || b.Empty()) return 0;
    const long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

ScreenRect PlaceWindow(const ScreenRect& screen, const ScreenRect& owner, const ScreenRect& keepClear, int width,
                       int height) {
    const ScreenRect centred =
        Within(screen, {owner.x + (owner.width - width) / 2, owner.y + (owner.height - height) / 2, width, height});
    if (Overlap(centred, keepClear) == 0) return centred;
    // The room right, left, below and above the window to keep clear.
    const int right = keepClear.x + keepClear.width;
    const int bottom = keepClear.y + keepClear.height;
    const std::array<ScreenRect, 4> rooms{
        ScreenRect{right, screen.y, screen.x + screen.width - right, screen.height},
        ScreenRect{screen.x, screen.y, keepClear.x - screen.x, screen.height},
        ScreenRect{screen.x, bottom, screen.width, screen.y + screen.height - bottom},
        ScreenRect{screen.x, screen.y, screen.width, keepClear.y - screen.y},
    };
    for (const ScreenRect& room : rooms) {
        if (room.width >= centred.width && room.height >= centred.height) return Within(room, centred);
    }
    // Where no room takes it whole, it is cut to the largest that is of use.
    const ScreenRect* largest = nullptr;
    for (const ScreenRect& room : rooms) {
        if (room.width < kLeastWidth || room.height < kLeastHeight) continue;
        if (largest == nullptr || long{room.width} * room.height > long{largest->width} * largest->height) largest = &room;
    }
    if (largest != nullptr) return Within(*largest, centred);
    return centred;
}

}  // namespace capdecode

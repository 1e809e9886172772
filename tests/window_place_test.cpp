/*
 * Checks where PlaceWindow puts a window of a wanted size, given the screen, the owner and a
 * rectangle to keep clear. The cases test rules rather than exact coordinates: staying on the
 * screen comes first, and keeping clear applies only where there is room.
 */
#include "app/window_place.h"

#include <gtest/gtest.h>

namespace capdecode {
namespace {

bool Inside(const ScreenRect& outer, const ScreenRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Rectangles that share just an edge count as apart. An empty one at 0, 0 is apart from every
// place on these screens, so cases without a keepClear pass too.
bool Apart(const ScreenRect& a, const ScreenRect& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

TEST(PlaceWindow, OnTheScreenAndOffAWindowAboveAll) {
    constexpr ScreenRect kFullHd{0, 0, 1920, 1080};
    
    const struct {
        const char* name;
        ScreenRect screen;
        ScreenRect owner;
        ScreenRect keepClear;
        int width, height;
        bool apart;  // room beside keepClear
    } cases[] = {
        {"centred on its owner", kFullHd, {155, 129, 1040, 764}, {}, 720, 640, true},
        {"off the window above all", kFullHd, {155, 129, 1040, 764}, {246, 190, 630, 270}, 720, 640, true},
        {"an owner off the screen's edge", kFullHd, {1500, 900, 1040, 764}, {}, 720, 640, true},
        {"bigger than the screen: cut to it", kFullHd, {0, 0, 800, 600}, {}, 2500, 1500, true},
        {"room beside it only when cut to it", {0, 0, 800, 800}, {155, 129, 1040, 764}, {246, 190, 619, 240}, 720, 640,
         true},
        {"no room beside it: within the screen all the same", kFullHd, {0, 0, 1920, 1080}, {0, 0, 1900, 1060}, 720, 640,
         false},
    };
    for (const auto& c : cases) {
        const ScreenRect place = PlaceWindow(c.screen, c.owner, c.keepClear, c.width, c.height);
        EXPECT_TRUE(Inside(c.screen, place)) << c.name;
        if (c.apart) {
            EXPECT_TRUE(Apart(place, c.keepClear)) << c.name;
        }
        EXPECT_LE(place.width, c.width) << c.name;
        // Cutting may not go below 320 wide, or below the wanted width if that is less. On the 800
        // by 800 screen this rules out the 246 wide strip on the left, but 370 rows remain below
        // 190 + 240 = 430.
        EXPECT_GE(place.width, std::min(c.width, 320)) << c.name;
    }
}

}  // namespace
}  // namespace capdecode

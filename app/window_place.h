#pragma once
// Where a window opens: whole on its screen where it fits, and off a window
// that stays above all others (which would hide it).

namespace capdecode {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// The place (x, y, and the size, cut to the screen) for a window of
// width by height: centred on owner where keepClear (empty for none)
// leaves room, else beside keepClear, always within screen.
ScreenRect PlaceWindow(const ScreenRect& screen, const ScreenRect& owner, const ScreenRect& keepClear, int width,
                       int height);

}  // namespace capdecode

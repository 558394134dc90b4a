// SPDX-License-Identifier: GPL-3.0-or-later
// Where the 320x200 picture goes in a window. A VGA monitor showed mode 13h at
// 4:3, so each pixel is 5:6, wider than tall; the picture keeps that shape at
// any window size, centred between black bars.
#pragma once

namespace vz {

struct Size {
    int w = 0;
    int h = 0;
    bool operator==(const Size&) const = default;
};

struct Box {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Box&) const = default;
};

inline constexpr Size default_window_size{960, 720};

// The largest 4:3 box centred in `output`.
Box letterbox(Size output);

// The default window size, shrunk to the largest 4:3 size that fits `usable`.
Size initial_window_size(Size usable);

// Sharp-bilinear: the picture is first enlarged by whole factors (nearest
// neighbour, every source pixel the same size) to the largest such size not
// above the box, then scaled linearly to the box. Only the seams between source
// pixels blend, so no row ends up a screen line taller than its neighbours.
Size prescale_size(Size box);

// Integer scaling: whole factors per axis, centred in `output`. Of the factor
// pairs that fit, those within 5% of 4:3 win, the largest first (4x5 gives
// 1280x1000, 5x6 exactly 4:3 at 1600x1200). Where none fits, whole factors
// down only: the most rows of whole source pixels whose 4:3 width fits, the
// width then following 4:3 (800x600 in 960x720, 3 window rows a source row).
Box integer_box(Size output);

}  // namespace vz

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/timeline_overlay.h"

#include <algorithm>

namespace vz {

TimelineRects timeline_rects(const Box& picture, const TimelineBar& bar, int scale) {
    TimelineRects out;
    const ShowOutline& show = bar.show;
    const int margin = 8 * scale;  // as far in as the note
    const int height = 3 * scale;
    const int x0 = picture.x + margin;
    const int width = picture.w - 2 * margin;
    const int y = picture.y + picture.h - margin - height;
    if (bar.frame == 0 || show.frames == 0 || width < 16 || y - 2 * scale < picture.y) return out;
    // Frame f's stretch begins at pos(f); the last ends at the bar's end.
    const auto pos = [&](std::uint32_t f) {
        return x0 + int(std::int64_t(std::min(f, show.frames + 1) - 1) * width / show.frames);
    };
    const int tick_x = std::min(pos(bar.frame), x0 + width - 2 * scale);
    const auto add = [&](int left, int right, int top, int bottom, TimelineInk ink) {
        if (right > left && bottom > top)
            out.rects[out.count++] = {{left, top, right - left, bottom - top}, ink};
    };
    const std::size_t acts = show.act_starts.size();
    for (std::size_t a = 0; a < acts; ++a) {
        // A gap of one glyph pixel before every act but the first marks where it begins.
        const int left = pos(show.act_starts[a]) + (a == 0 ? 0 : scale);
        const int right = a + 1 < acts ? pos(show.act_starts[a + 1]) : x0 + width;
        add(left, right, y, y + height, TimelineInk::track);
        add(left, std::min(right, tick_x), y, y + height, TimelineInk::played);
    }
    add(tick_x, tick_x + 2 * scale, y - 2 * scale, y + height + 2 * scale, TimelineInk::tick);
    return out;
}

}  // namespace vz

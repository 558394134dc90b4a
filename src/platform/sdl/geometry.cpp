#include "platform/sdl/geometry.h"

#include <algorithm>
#include <cstdint>

#include "platform/vga.h"

namespace vz {

namespace {

Size fit_4_3(Size space) {
    // Rounded to the nearest pixel, the way the other side would be measured.
    if (std::int64_t(space.w) * 3 >= std::int64_t(space.h) * 4)
        return {static_cast<int>((std::int64_t(space.h) * 8 + 3) / 6), space.h};
    return {space.w, static_cast<int>((std::int64_t(space.w) * 6 + 4) / 8)};
}

}  // namespace

Box letterbox(Size output) {
    if (output.w <= 0 || output.h <= 0) return {};
    Size inner = fit_4_3(output);
    inner.w = std::min(inner.w, output.w);
    inner.h = std::min(inner.h, output.h);
    return {(output.w - inner.w) / 2, (output.h - inner.h) / 2, inner.w, inner.h};
}

Size initial_window_size(Size usable) {
    if (usable.w <= 0 || usable.h <= 0) return default_window_size;
    if (usable.w >= default_window_size.w && usable.h >= default_window_size.h)
        return default_window_size;
    const Box box = letterbox({std::min(usable.w, default_window_size.w),
                               std::min(usable.h, default_window_size.h)});
    return {std::max(box.w, 4), std::max(box.h, 3)};
}

Size prescale_size(Size box) {
    const int kx = std::max(1, box.w / surface_width);
    const int ky = std::max(1, box.h / surface_height);
    return {kx * surface_width, ky * surface_height};
}

}  // namespace vz

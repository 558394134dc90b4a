// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/vga.h"

namespace vz {

namespace {

// Fits the picture into a given space in whole pixels, with products widened to 64 bits where
// large sizes are multiplied. The 4:3 fit here is the base: letterbox() centres its result,
// initial_window_size() takes the size of such a box, and integer_box() falls back on it when no
// pair of whole factors is near enough to 4:3. The functions keep no state.
Size fit_4_3(Size space) {
    // Rounded to the nearest pixel, the way the other side would be measured.
    if (std::int64_t(space.w) * 3 >= std::int64_t(space.h) * 4)
        return {static_cast<int>((std::int64_t(space.h) * 8 + 3) / 6), space.h};
    // Three quarters of the width, to the nearest pixel: 1001 gives 6010 / 8 = 751, for 750.75.
    return {space.w, static_cast<int>((std::int64_t(space.w) * 6 + 4) / 8)};
}

}  // namespace

Box letterbox(Size output) {
    if (output.w <= 0 || output.h <= 0) return {};
    Size inner = fit_4_3(output);
    inner.w = std::min(inner.w, output.w);
    inner.h = std::min(inner.h, output.h);
    // An odd pixel left over goes to the right or the bottom: 963x720 has a bar of 1 on the left
    // and 2 on the right.
    return {(output.w - inner.w) / 2, (output.h - inner.h) / 2, inner.w, inner.h};
}

Size initial_window_size(Size usable) {
    if (usable.w <= 0 || usable.h <= 0) return default_window_size;
    if (usable.w >= default_window_size.w && usable.h >= default_window_size.h)
        return default_window_size;
    // The sides are capped separately before the fit: 1920x600 becomes 960x600, and the box in it
    // 800x600.
    const Box box = letterbox(
        {std::min(usable.w, default_window_size.w), std::min(usable.h, default_window_size.h)});
    return {std::max(box.w, 4), std::max(box.h, 3)};
}

Size prescale_size(Size box) {
    const int kx = std::max(1, box.w / surface_width);
    const int ky = std::max(1, box.h / surface_height);
    return {kx * surface_width, ky * surface_height};
}

Box integer_box(Size output) {
    if (output.w < surface_width || output.h < surface_height) return letterbox(output);
    // How far w/h is from 4:3, as the fraction |3w - 4h| / 4h, within 5%.
    const auto near_4_3 = [](Size size) {
        // The 5% is tested without division, as 20 times the difference: 1280x1000 gives 160 * 20
        // = 3200 against 4000 and passes.
        return std::abs(3 * std::int64_t(size.w) - 4 * std::int64_t(size.h)) * 20 <=
               4 * std::int64_t(size.h);
    };
    std::int64_t best_area = -1;
    Size best{};
    for (int kx = 1; kx * surface_width <= output.w; ++kx)
        for (int ky = 1; ky * surface_height <= output.h; ++ky) {
            const Size size{kx * surface_width, ky * surface_height};
            const std::int64_t area = std::int64_t(size.w) * size.h;
            if (near_4_3(size) && area > best_area) best_area = area, best = size;
        }
    if (best_area < 0) {
        // No pair keeps the shape: whole rows, the width following at 4:3.
        for (int ky = output.h / surface_height; ky >= 1 && best_area < 0; --ky) {
            // Where the width is the tighter side, the fit comes back with fewer rows than asked
            // and is refused. 400x720 fails at 600 and 400 rows, then gives 267x200.
            const Size size = fit_4_3({output.w, ky * surface_height});
            if (size.h == ky * surface_height) best_area = 0, best = size;
        }
        if (best_area < 0) return letterbox(output);
    }
    return {(output.w - best.w) / 2, (output.h - best.h) / 2, best.w, best.h};
}

}  // namespace vz

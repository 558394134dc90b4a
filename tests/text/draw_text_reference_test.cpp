// draw_text against the bit-by-bit walk, with a random font over a random
// picture, in both layouts of the show and in layouts it never uses.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "text/text.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

TEST(TextReference, EqualsTheBitByBitWalkInAnyLayout) {
    struct Case {
        TextLayout layout;
        std::uint16_t offset;
    };
    const Case cases[] = {
        {{0, 1, 312, 8}, 3230},     {{0, 1, 312, 16}, 0},   {{1, 2, 624, 16}, 9730},
        {{1, 2, 624, 16}, 38410},   {{0, 3, 100, 5}, 1000}, {{2, 1, 0, 1}, 20000},
        {{1, 1, 65535, 9}, 44000},  // the row stride steps back a pixel: offsets wrap in 16 bits
    };
    std::mt19937 random(11);
    Font font;
    for (auto& row : font) row = static_cast<std::uint8_t>(random());
    const char text[] = "Papua-New-Guinea \x80\xA8\xFF";
    auto walked = std::make_unique<Raster>();
    auto fast = std::make_unique<Raster>();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " step " << c.layout.pixel_step);
        for (auto& pixel : walked->main_surface) pixel = static_cast<std::uint8_t>(random());
        fast->main_surface = walked->main_surface;
        walked->draw_target = &walked->main_surface;
        fast->draw_target = &fast->main_surface;
        walked->pen = fast->pen = 200;
        const TextLayout layout = c.layout;
        // Short enough that every cell stays on the surface in every layout.
        const char* caption = c.layout.big_pixels == 1 ? text + 10 : text;
        draw_text_reference(*walked, layout, font, caption, c.offset);
        draw_text(*fast, layout, font, caption, c.offset);
        EXPECT_SURFACE_EQ(fast->main_surface, walked->main_surface);
        draw_text_reference(*walked, layout, font, "", c.offset);
        draw_text(*fast, layout, font, "", c.offset);
        EXPECT_SURFACE_EQ(fast->main_surface, walked->main_surface);
    }
}

}  // namespace
}  // namespace vz

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/canvas_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/system_font_data.h"

namespace vz::web {
namespace {

// Checks the two conversions to RGBA bytes, one from an indexed picture with its DAC palette and
// one from printed text with a bitmap font. Each test fills an input, converts it into a heap
// buffer and reads single pixels back through at(), whose Rgba results compare by value and print
// on failure.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
Rgba at(const std::uint8_t* rgba, int width, int x, int y) {
    // Pixels are four bytes each, row after row, so (319, 0) in a 320-wide picture starts at byte
    // 1276.
    const std::uint8_t* p = rgba + 4 * (y * width + x);
    return {p[0], p[1], p[2], p[3]};
}

TEST(CanvasImage, EachPixelIsItsDacEntryWidenedToEightBits) {
    auto screen = std::make_unique<Surface>();
    Dac dac{};
    // Entry 1 full red; entry 2 mid levels, whose top bits repeat below; entry
    // 255 ignores bits above the sixth, as the DAC does.
    dac[3] = 63;
    // Six bits widen as v << 2 | v >> 4: 0x20 gives 0x80 | 0x02 = 0x82, and 0x3E gives 0xF8 | 0x03
    // = 0xFB.
    dac[6] = 0x20, dac[7] = 0x01, dac[8] = 0x3E;
    dac[765] = 0xFF, dac[766] = 0x40, dac[767] = 0x3F;
    (*screen)[0] = 1;
    (*screen)[319] = 2;
    (*screen)[surface_bytes - 1] = 255;
    auto rgba = std::make_unique<std::array<std::uint8_t, picture_rgba_bytes>>();
    picture_to_rgba(*screen, dac, *rgba);
    const std::uint8_t* p = rgba->data();
    EXPECT_EQ(at(p, 320, 0, 0), (Rgba{255, 0, 0, 255}));
    // This pixel was left at index 0, whose entry is all zero: black, but still opaque.
    EXPECT_EQ(at(p, 320, 1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(p, 320, 319, 0), (Rgba{0x82, 0x04, 0xFB, 255}));
    EXPECT_EQ(at(p, 320, 319, 199), (Rgba{255, 0, 255, 255}));
}

TEST(CanvasImage, TextScreenHasTheCharacterSetsGlyphsInTheirCells) {
    const std::span<const std::uint8_t, font_bytes> font(vga_font_866);
    auto rgba = std::make_unique<std::array<std::uint8_t, text_rgba_bytes>>();
    // 81 characters wrap to a second row; a line feed then starts the third
    // at the same column, a carriage return takes it back to the start.
    std::string text = ".done.";
    // Six characters and 75 more make 81, so the last x lands at column 0 of row 1 and leaves the
    // cursor at column 1.
    text += std::string(75, 'x');
    text += "\n\rA";
    text_screen_to_rgba(text, font, *rgba);
    const std::uint8_t* p = rgba->data();
    const auto expect_cell = [&](int column, int row, std::uint8_t glyph) {
        for (int r = 0; r < 16; ++r)
            for (int b = 0; b < 8; ++b) {
                // A glyph is 16 bytes, one per row, with the top bit as the leftmost pixel.
                const bool lit = font[glyph * 16 + r] & (0x80 >> b);
                const Rgba want = lit ? Rgba{0xAA, 0xAA, 0xAA, 255} : Rgba{0, 0, 0, 255};
                ASSERT_EQ(at(p, text_width, column * 8 + b, row * 16 + r), want)
                    << "cell (" << column << ", " << row << ") glyph " << int(glyph) << " row " << r
                    << " bit " << b;
            }
    };
    expect_cell(0, 0, '.');
    expect_cell(1, 0, 'd');
    expect_cell(5, 0, '.');
    expect_cell(79, 0, 'x');
    expect_cell(0, 1, 'x');  // the 81st
    expect_cell(1, 1, ' ');
    expect_cell(0, 2, 'A');
    expect_cell(79, 24, ' ');
}

TEST(CanvasImage, TextPastTheLastRowIsCutOff) {
    const std::span<const std::uint8_t, font_bytes> font(vga_font_866);
    auto rgba = std::make_unique<std::array<std::uint8_t, text_rgba_bytes>>();
    // The 25 line feeds move past rows 0 to 24, so none of the 200 block characters may light a
    // pixel.
    text_screen_to_rgba(std::string(25, '\n') + std::string(200, '\xDB'), font, *rgba);
    for (int i = 0; i < text_rgba_bytes; i += 4)
        ASSERT_EQ(at(rgba->data(), 1, i / 4, 0), (Rgba{0, 0, 0, 255})) << "pixel " << i / 4;
}

}  // namespace
}  // namespace vz::web

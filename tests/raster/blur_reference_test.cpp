// SPDX-License-Identifier: GPL-3.0-or-later
// Every instruction set's blur pass against the pixel-by-pixel walk, pass
// after pass, on pictures chosen to stress the row solver: noise, flat fields
// at the extremes, checkerboards, lone bright pixels at the row ends (where the
// chain wraps), 255 in row 0 (where the vector form does not fit a byte), and
// ramps that keep neighbouring pixels on the edge of a rounding step, and
// left neighbours of dark groups on either side of the value that lights them;
// on every instruction set, each wider one also with the rows handed to its
// closed form early.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/blur.h"
#include "support/isa_params.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

using Fill = std::function<std::uint8_t(int x, int y, std::mt19937& random)>;

struct Picture {
    std::string name;
    Fill fill;
};

const Picture pictures[] = {
    {"noise", [](int, int, std::mt19937& r) { return std::uint8_t(r()); }},
    {"sparse noise",
     [](int, int, std::mt19937& r) { return std::uint8_t(r() % 16 == 0 ? r() : 0); }},
    {"bright noise", [](int, int, std::mt19937& r) { return std::uint8_t(240 + r() % 16); }},
    {"all 255", [](int, int, std::mt19937&) { return std::uint8_t(255); }},
    {"all 254", [](int, int, std::mt19937&) { return std::uint8_t(254); }},
    {"all 0", [](int, int, std::mt19937&) { return std::uint8_t(0); }},
    {"checkerboard",
     [](int x, int y, std::mt19937&) { return std::uint8_t((x + y) % 2 ? 255 : 0); }},
    {"wide checkerboard",
     [](int x, int y, std::mt19937&) { return std::uint8_t((x / 7 + y / 5) % 2 ? 255 : 0); }},
    {"row ends lit",
     [](int x, int, std::mt19937&) { return std::uint8_t(x == 319 || x == 0 ? 255 : 0); }},
    {"row 0 lit",
     [](int, int y, std::mt19937& r) { return std::uint8_t(y == 0 ? 255 : r() % 256); }},
    {"row 199 lit", [](int, int y, std::mt19937&) { return std::uint8_t(y == 199 ? 255 : 0); }},
    {"ramp", [](int x, int y, std::mt19937&) { return std::uint8_t((x * 4 + y) % 256); }},
    {"steps of 4", [](int x, int, std::mt19937&) { return std::uint8_t(x % 64 * 4 + 3); }},
    // Every third row one pixel just left of a multiple of 16 columns (where
    // every group of vectors starts), below a row it leaves dark from there
    // on: the pixel above it gets about a quarter of its value, so the values
    // rising from 32 to 39 bring that left neighbour of a dark group to 7
    // (the group stays 0) and to 8 (its first pixel becomes 1).
    // Every third row a dark group of two vectors (16 or 32 bytes wide) whose
    // left neighbour comes out at 5 to 8 and whose right neighbour group has a
    // dim pixel below its first: that pixel stays 0 only if the dark group
    // hands on its own 0 as the next left neighbour.
    {"dark groups between lit ones",
     [](int x, int y, std::mt19937&) {
         const int i = y / 3, width = i % 2 ? 64 : 32;
         const int start = width * (1 + i / 2 % (i % 2 ? 3 : 8));
         if (y % 3 != 2) return std::uint8_t(0);
         if (x == start - 1) return std::uint8_t(24 + i % 8);
         return std::uint8_t(x == start + width ? 4 + i % 4 : 0);
     }},
    {"lone pixels left of group starts",
     [](int x, int y, std::mt19937&) {
         const int i = y / 3;
         const bool lit = y % 3 == 2 && x == 16 * (1 + i % 19) - 1;
         return std::uint8_t(lit ? 32 + i % 8 : 0);
     }},
};

struct Version {
    std::string name;
    std::function<void(Surface&)> pass;
};
// Each instruction set's kernel; where its blur has a closed-form finish, also
// with the rows handed to it after 0 sweeps, every row on its own (from its
// first lit group: column 0, 64, 160 or wherever a dark stretch ends) or the
// rows after it whole; after 1 and 3 (from groups well into a row).
std::vector<Version> versions_on(Isa isa) {
    std::vector<Version> versions{{"the kernel", kernels_for(isa).soften_and_darken}};
    const TunedBlur tuned = tuned_blur_for(isa);
    if (tuned == nullptr) return versions;
    struct Tuning {
        const char* name;
        int max_sweeps, closed_rows;
    };
    const Tuning tunings[] = {
        {"closed form after 0 sweeps", 0, 1},
        {"closed form after 0 sweeps, rows after whole", 0, 8},
        {"closed form after 1 sweep", 1, 2},
        {"closed form after 3 sweeps", 3, 1},
    };
    for (const Tuning& t : tunings)
        versions.push_back({t.name, [=](Surface& s) { tuned(s, t.max_sweeps, t.closed_rows); }});
    return versions;
}

struct BlurReference : ::testing::TestWithParam<Isa> {};

TEST_P(BlurReference, EveryVersionEqualsTheWalkPassAfterPass) {
    const std::vector<Version> versions = versions_on(GetParam());
    for (const Picture& picture : pictures) {
        for (const Version& version : versions) {
            SCOPED_TRACE(picture.name + " / " + version.name);
            std::mt19937 random(7);
            auto expected = std::make_unique<Surface>();
            for (int o = 0; o < surface_bytes; ++o)
                (*expected)[o] = picture.fill(o % surface_width, o / surface_width, random);
            auto actual = std::make_unique<Surface>(*expected);
            for (int pass = 1; pass <= 12; ++pass) {
                blur_decay_reference(*expected);
                version.pass(*actual);
                ASSERT_SURFACE_EQ(*actual, *expected) << "after pass " << pass;
            }
        }
    }
}

// A single bright pixel anywhere on the rows the pass writes, in particular at
// both ends of every row, under row 0, and just left of where the vector
// versions start a group of vectors (a dark group whose left neighbour is lit).
TEST_P(BlurReference, SingleBrightPixelsEverywhere) {
    const std::vector<Version> versions = versions_on(GetParam());
    auto expected = std::make_unique<Surface>();
    auto actual = std::make_unique<Surface>();
    for (int y = 0; y < surface_height; ++y) {
        for (const int x : {0, 1, 15, 16, 31, 32, 63, 64, 160, 255, 256, 318, 319}) {
            expected->fill(0);
            (*expected)[y * surface_width + x] = 255;
            const Surface before = *expected;
            blur_decay_reference(*expected);
            for (const Version& version : versions) {
                *actual = before;
                version.pass(*actual);
                ASSERT_SURFACE_EQ(*actual, *expected)
                    << version.name << ", lit at (" << x << ", " << y << ")";
            }
        }
    }
}

INSTANTIATE_ON_EVERY_ISA(BlurReference);

}  // namespace
}  // namespace vz

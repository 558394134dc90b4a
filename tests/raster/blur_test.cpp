#include <gtest/gtest.h>

#include "raster/blur.h"

namespace vz {
namespace {

TEST(BlurDecay, AllZeroStaysZero) {
    Surface s{};
    blur_decay(s);
    EXPECT_EQ(s, Surface{});
}

}  // namespace
}  // namespace vz

// The figure's points with the sine and cosine taken once per frame against
// the walk that takes them before every point, over a whole spin and beyond.
#include <gtest/gtest.h>

#include <memory>

#include "vector/warrior.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

TEST(WarriorReference, PointsEqualTheWalkAtEveryAngle) {
    auto walked = std::make_unique<Raster>();
    auto fast = std::make_unique<Raster>();
    walked->draw_target = &walked->main_surface;
    fast->draw_target = &fast->main_surface;
    SpinState walked_spin;
    walked_spin.spin_angle = 1.53f;
    SpinState fast_spin = walked_spin;
    WarriorOutline walked_outline{}, fast_outline{};
    for (int frame = 0; frame < 3300; ++frame) {
        draw_warrior_points_reference(walked_spin, *walked, walked_outline);
        draw_warrior_points(fast_spin, *fast, fast_outline);
        ASSERT_EQ(fast_outline, walked_outline) << frame;
        ASSERT_EQ(fast_spin.spin_sin, walked_spin.spin_sin);
        ASSERT_EQ(fast_spin.spin_cos, walked_spin.spin_cos);
        ASSERT_EQ(fast_spin.rot_in, walked_spin.rot_in);
        ASSERT_EQ(fast_spin.rot_out, walked_spin.rot_out);
    }
    EXPECT_SURFACE_EQ(fast->main_surface, walked->main_surface);
}

}  // namespace
}  // namespace vz

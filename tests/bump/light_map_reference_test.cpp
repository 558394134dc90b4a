// The light map against the entry-by-entry walk for its own and other centres.
#include <gtest/gtest.h>

#include <memory>

#include "bump/light_map.h"
#include "support/float_bits.h"

namespace vz {
namespace {

// The shared mirror images hold only for a centre on a whole entry; any other
// centre takes the walk, and the record ends on the last entry either way.
TEST(LightMapReference, LightMapEqualsTheWalkForSeveralCentres) {
    struct Case {
        float centre, radius, gain;
    };
    const Case cases[] = {{128, 128, 254}, {100, 128, 254}, {0, 60, 254},
                          {255, 300, 200}, {127.5f, 128, 254}, {128, 0.3f, 254}};
    auto walked = std::make_unique<LightMap>();
    auto fast = std::make_unique<LightMap>();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "centre " << c.centre << " radius " << c.radius);
        LightMapState walked_state;
        walked_state.light_centre = c.centre;
        walked_state.light_radius = c.radius;
        walked_state.light_gain = c.gain;
        LightMapState fast_state = walked_state;
        build_light_map_reference(*walked, walked_state);
        build_light_map(*fast, fast_state);
        EXPECT_EQ(*fast, *walked);
        EXPECT_EQ(fast_state.column, walked_state.column);
        EXPECT_EQ(fast_state.row, walked_state.row);
        EXPECT_EQ(test::bits(fast_state.f),
                  test::bits(walked_state.f));
        EXPECT_EQ(fast_state.value, walked_state.value);
    }
}
}  // namespace
}  // namespace vz

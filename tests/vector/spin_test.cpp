// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "support/float_bits.h"
#include "support/printers.h"
#include "vector/spin.h"

namespace vz {
namespace {

using test::bits;

// The state after advancing `steps` times from `start` and taking sine and cosine.
SpinState spun(float start, int steps) {
    SpinState spin;
    spin.spin_angle = start;
    for (int i = 0; i < steps; ++i) advance_spin(spin);
    update_sin_cos(spin);
    return spin;
}

TEST(SpinState, StartsAtRestWithTheFixedStep) {
    const SpinState spin;
    EXPECT_EQ(bits(spin.spin_angle), 0u);
    EXPECT_EQ(bits(spin.spin_step), 0x3C8B4396u);
    EXPECT_EQ(spin.rot_in, (Point3{0, 0, 0}));
    EXPECT_EQ(spin.rot_out, (Point3{0, 0, 0}));
}

struct AngleCase {
    const char* name;
    float start;
    int steps;
    float angle, sin, cos;  // as stored, compared bit for bit
};

const AngleCase angle_cases[] = {
    {"one step from rest", 0.0f, 1, 0.017000000923871994f, 0.016999181360006332f,
     0.9998555183410645f},
    {"first pose", 1.53f, 1, 1.5469999313354492f, 0.9997168779373169f, 0.023794149979948997f},
    {"pi/6, sine exactly a half", 0.5235987901687622f, 0, 0.5235987901687622f, 0.5f,
     0.8660253882408142f},
    {"pi/2", 1.5707963705062866f, 0, 1.5707963705062866f, 1.0f, -4.371138828673793e-08f},
    {"pi", 3.1415927410125732f, 0, 3.1415927410125732f, -8.742277657347586e-08f, -1.0f},
};

TEST(SpinState, AnglesSinesAndCosines) {
    for (const AngleCase& c : angle_cases) {
        SCOPED_TRACE(c.name);
        const SpinState spin = spun(c.start, c.steps);
        EXPECT_EQ(bits(spin.spin_angle), bits(c.angle));
        EXPECT_EQ(bits(spin.spin_sin), bits(c.sin));
        EXPECT_EQ(bits(spin.spin_cos), bits(c.cos));
    }
}

// Each step rounds to float32: 722 steps from 1.53 are not 1.53 + 722 * 0.017 = 13.804,
// and 3242 are not 56.644.
TEST(SpinState, StepsAccumulateInFloat32) {
    EXPECT_EQ(bits(spun(1.53f, 722).spin_angle), 0x415CDDA1u);   // 13.804108619689941
    EXPECT_EQ(bits(spun(1.53f, 3242).spin_angle), 0x4262913Fu);  // 56.641841888427734
}

// The angle is never reduced and reaches about 57 radians, so the stored sine and
// cosine must be the float32 roundings of the exact values far from zero too.
// The long double functions carry 11 more bits than double: where the exact value
// is not within a hair of a float32 midpoint, their rounding is the correct one.
TEST(SpinState, SineAndCosineCorrectlyRoundedAtEveryAngleTheShowVisits) {
    SpinState spin;
    spin.spin_angle = 1.53f;
    for (int frame = 1; frame <= 3242; ++frame) {
        advance_spin(spin);
        update_sin_cos(spin);
        const long double angle = spin.spin_angle;
        for (const auto& [stored, exact] : {std::pair{spin.spin_sin, std::sin(angle)},
                                            std::pair{spin.spin_cos, std::cos(angle)}}) {
            const float nearest = static_cast<float>(exact);
            const long double below = std::nextafter(nearest, -INFINITY);
            const long double above = std::nextafter(nearest, INFINITY);
            const long double margin = std::min(std::fabs(exact - (nearest + below) / 2),
                                                std::fabs(exact - (nearest + above) / 2));
            ASSERT_GT(margin, std::ldexp(std::fabs(exact), -50)) << "frame " << frame;
            ASSERT_EQ(bits(stored), bits(nearest))
                << "frame " << frame << " angle " << spin.spin_angle;
        }
    }
}

enum class Plane { x, y, z };

struct RotateCase {
    const char* name;
    float angle;
    Plane plane;
    Point3 in;
    Point3 out;  // what rot_out holds after the operation; 99 marks the untouched one
};

const RotateCase rotate_cases[] = {
    {"x at 0.017", 0.017000000923871994f, Plane::x, {10, 20, 30}, {99, -30, 21}},
    {"y at 0.017", 0.017000000923871994f, Plane::y, {10, 20, 30}, {-30, 99, 11}},
    {"z at 0.017", 0.017000000923871994f, Plane::z, {10, 20, 30}, {10, -20, 99}},
    // 2.5 and 1.5 both round to 2.
    {"x tie down to even", 0.5235987901687622f, Plane::x, {0, 5, 0}, {99, 2, 4}},
    {"x tie up to even", 0.5235987901687622f, Plane::x, {0, 3, 0}, {99, 2, 3}},
    {"y tie down to even", 0.5235987901687622f, Plane::y, {5, 0, 0}, {2, 99, 4}},
    {"y tie to -2", 0.5235987901687622f, Plane::y, {-3, 0, 0}, {-2, 99, -3}},
    {"z tie", 0.5235987901687622f, Plane::z, {0, 5, 0}, {2, -4, 99}},
    // At pi/2 the x and y turns are the identity and z swaps x and y.
    {"x identity at pi/2", 1.5707963705062866f, Plane::x, {7, -60, 200}, {99, -60, 200}},
    {"y identity at pi/2", 1.5707963705062866f, Plane::y, {-52, 7, 168}, {-52, 99, 168}},
    {"z swap at pi/2", 1.5707963705062866f, Plane::z, {-52, 168, 7}, {168, -52, 99}},
    // At 0 the z transform is a reflection: (x, y) to (x, -y).
    {"z reflects at 0", 0.0f, Plane::z, {25, 30, 5}, {25, -30, 99}},
};

TEST(Rotation, EachPlaneWritesTwoCoordinates) {
    for (const RotateCase& c : rotate_cases) {
        SCOPED_TRACE(c.name);
        SpinState spin = spun(c.angle, 0);
        spin.rot_in = c.in;
        spin.rot_out = {99, 99, 99};
        switch (c.plane) {
            case Plane::x:
                rotate_x(spin);
                break;
            case Plane::y:
                rotate_y(spin);
                break;
            case Plane::z:
                rotate_z(spin);
                break;
        }
        EXPECT_EQ(spin.rot_out, c.out);
        EXPECT_EQ(spin.rot_in, c.in);
    }
}

TEST(Rotation, CommitCopiesAllThreeIncludingTheUnwrittenOne) {
    SpinState spin = spun(0.017000000923871994f, 0);
    spin.rot_in = {10, 20, 30};
    spin.rot_out = {-7, 0, 0};
    rotate_x(spin);
    commit_rotation(spin);
    EXPECT_EQ(spin.rot_in, (Point3{-7, -30, 21}));
    EXPECT_EQ(spin.rot_out, (Point3{-7, -30, 21}));
}

}  // namespace
}  // namespace vz

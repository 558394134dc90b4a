// The whole show on the production kernels, each call checked against its plain
// reference run on a copy of everything the call may change: every blur pass,
// field, shade, caption, figure, present and clear of the show. Then the show
// on the references alone, frame for frame against the production show.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <memory>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"

namespace vz {
namespace {

int mismatches = 0;  // the checks run inside the show, where a test cannot return

void check(bool equal, const char* kernel) {
    if (!equal && ++mismatches <= 10) ADD_FAILURE() << kernel << " differs from its reference";
}

// A raster drawing into its own copy of the target; the copies' surfaces stay
// apart from the original's, wherever its target lies.
struct RasterCopy {
    std::unique_ptr<Surface> target;
    std::unique_ptr<Raster> raster = std::make_unique<Raster>();
    explicit RasterCopy(const Raster& original)
        : target(std::make_unique<Surface>(*original.draw_target)) {
        raster->draw_target = target.get();
        raster->pen = original.pen;
    }
    bool same_as(const Raster& original) const {
        return *target == *original.draw_target && raster->pen == original.pen;
    }
};

void checked_clear_target(Raster& raster) {
    RasterCopy copy(raster);
    clear_target_reference(*copy.raster);
    clear_target(raster);
    check(copy.same_as(raster), "clear_target");
}

void checked_present(const Raster& raster, Surface& screen) {
    auto copy = std::make_unique<Surface>(screen);
    present_reference(raster, *copy);
    present(raster, screen);
    check(*copy == screen, "present");
}

void checked_blur_decay(Surface& surface) {
    auto copy = std::make_unique<Surface>(surface);
    blur_decay_reference(*copy);
    blur_decay(surface);
    check(*copy == surface, "blur_decay");
}

void checked_draw_text(Raster& raster, const TextLayout& layout, const Font& font,
                       const char* text, std::uint16_t offset) {
    RasterCopy copy(raster);
    draw_text_reference(*copy.raster, layout, font, text, offset);
    draw_text(raster, layout, font, text, offset);
    check(copy.same_as(raster), "draw_text");
}

void checked_draw_warrior_points(SpinState& spin, Raster& raster, WarriorOutline& outline) {
    RasterCopy copy(raster);
    SpinState spin_copy = spin;
    WarriorOutline outline_copy = outline;
    draw_warrior_points_reference(spin_copy, *copy.raster, outline_copy);
    draw_warrior_points(spin, raster, outline);
    check(copy.same_as(raster) && outline_copy == outline && spin_copy.spin_angle == spin.spin_angle &&
              spin_copy.spin_sin == spin.spin_sin && spin_copy.spin_cos == spin.spin_cos &&
              spin_copy.rot_in == spin.rot_in && spin_copy.rot_out == spin.rot_out,
          "draw_warrior_points");
}

void checked_render_field(FieldState& field, Raster& raster) {
    RasterCopy copy(raster);
    FieldState field_copy = field;
    render_field_reference(field_copy, *copy.raster);
    render_field(field, raster);
    check(copy.same_as(raster) && field_copy.value == field.value &&
              field_copy.column == field.column && field_copy.row == field.row,
          "render_field");
}

void checked_bump_shade(BumpState& bump, GradientVariant variant, const Surface& heights,
                        const LightMap& light_map, Surface& screen) {
    auto copy = std::make_unique<Surface>(screen);
    BumpState bump_copy = bump;
    bump_shade_reference(bump_copy, variant, heights, light_map, *copy);
    bump_shade(bump, variant, heights, light_map, screen);
    check(*copy == screen && bump_copy.nx == bump.nx && bump_copy.ny == bump.ny &&
              bump_copy.dx == bump.dx && bump_copy.dy == bump.dy && bump_copy.x == bump.x &&
              bump_copy.j == bump.j,
          "bump_shade");
}

void checked_build_light_map(LightMap& light_map, LightMapState& state) {
    auto copy = std::make_unique<LightMap>();
    LightMapState state_copy = state;
    build_light_map_reference(*copy, state_copy);
    build_light_map(light_map, state);
    check(*copy == light_map && state_copy.value == state.value && state_copy.f == state.f,
          "build_light_map");
}

constexpr Kernels checked_kernels{
    checked_clear_target,       checked_present,      checked_blur_decay,
    checked_draw_text,          checked_draw_warrior_points, draw_warrior_lines,
    draw_dot_cloud,             checked_render_field, checked_bump_shade,
    checked_build_light_map,
};

struct Hashes {
    std::uint64_t screen, dac;
    bool operator==(const Hashes&) const = default;
};

std::vector<Hashes> play(const Kernels& kernels) {
    HeadlessPc pc;
    std::vector<Hashes> frames;
    pc.set_observer([&](std::uint32_t, const Surface& screen, const HeadlessPc::Dac& dac) {
        frames.push_back({XXH64(screen.data(), screen.size(), 0), XXH64(dac.data(), dac.size(), 0)});
    });
    auto show = std::make_unique<Show>(pc);
    show->kernels = kernels;
    demo_main(*show);
    return frames;
}

TEST(Kernels, EveryCallOfTheShowEqualsItsReference) {
    mismatches = 0;
    EXPECT_EQ(play(checked_kernels).size(), 5580u);
    EXPECT_EQ(mismatches, 0);
}

TEST(Kernels, TheShowOnTheReferencesShowsTheSameFrames) {
    const std::vector<Hashes> production = play(production_kernels);
    const std::vector<Hashes> reference = play(reference_kernels);
    ASSERT_EQ(production.size(), reference.size());
    for (std::size_t i = 0; i < production.size(); ++i)
        ASSERT_EQ(production[i], reference[i]) << "frame " << i + 1;
}

}  // namespace
}  // namespace vz

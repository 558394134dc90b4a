// The whole show on the production kernels, each call checked against its plain
// reference run on a copy of everything the call may change: every blur pass,
// field, shade, present and clear of the show. Then the show
// on the references alone, frame for frame against the production show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"
#include "support/float_bits.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

// The checks run inside the show, where a test cannot return: they report
// through here, naming the kernel, its call and the frame it draws for.
struct Checking {
    const HeadlessPc* pc = nullptr;
    int mismatches = 0;
};
Checking checking;

// Counts the calls of one kernel; a check reports a difference in `what`.
struct Check {
    const char* kernel;
    int call;
    std::string what;
    Check(const char* name, int& calls) : kernel(name), call(++calls) {}
    void surface(const char* name, const Surface& got, const Surface& want) {
        if (!what.empty() || got == want) return;
        what = name;
        // Pictures only for the failures reported.
        if (checking.mismatches < 10)
            what += std::string(": ") +
                    test::SurfacesEqual("production", "reference", got, want).message();
    }
    template <typename T>
    void value(const char* name, const T& got, const T& want) {
        if (!what.empty() || got == want) return;
        what = (::testing::Message() << name << ": got " << +got << ", want " << +want).GetString();
    }
    ~Check() {
        if (what.empty() || ++checking.mismatches > 10) return;
        ADD_FAILURE() << kernel << " call " << call << ", drawing frame "
                      << checking.pc->frames() + 1 << ", differs from its reference in " << what;
    }
};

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
    void check(Check& c, const Raster& original) const {
        c.surface("the drawing target", *original.draw_target, *target);
        c.value("the pen", original.pen, raster->pen);
    }
};

void checked_clear_target(Raster& raster) {
    static int calls = 0;
    Check c("clear_target", calls);
    RasterCopy copy(raster);
    clear_target_reference(*copy.raster);
    clear_target(raster);
    copy.check(c, raster);
}

void checked_present(const Raster& raster, Surface& screen) {
    static int calls = 0;
    Check c("present", calls);
    auto copy = std::make_unique<Surface>(screen);
    present_reference(raster, *copy);
    present(raster, screen);
    c.surface("the screen", screen, *copy);
}

void checked_blur_decay(Surface& surface) {
    static int calls = 0;
    Check c("blur_decay", calls);
    auto copy = std::make_unique<Surface>(surface);
    blur_decay_reference(*copy);
    blur_decay(surface);
    c.surface("the surface", surface, *copy);
}

void checked_render_field(FieldState& field, Raster& raster) {
    static int calls = 0;
    Check c("render_field", calls);
    RasterCopy copy(raster);
    FieldState field_copy = field;
    render_field_reference(field_copy, *copy.raster);
    render_field(field, raster);
    copy.check(c, raster);
    c.value("value", field.value, field_copy.value);
    c.value("column", field.column, field_copy.column);
    c.value("row", field.row, field_copy.row);
}

void checked_bump_shade(BumpState& bump, GradientVariant variant, const Surface& heights,
                        const LightMap& light_map, Surface& screen) {
    static int calls = 0;
    Check c("bump_shade", calls);
    auto copy = std::make_unique<Surface>(screen);
    BumpState bump_copy = bump;
    bump_shade_reference(bump_copy, variant, heights, light_map, *copy);
    bump_shade(bump, variant, heights, light_map, screen);
    c.surface("the screen", screen, *copy);
    c.value("nx", bump.nx, bump_copy.nx);
    c.value("ny", bump.ny, bump_copy.ny);
    c.value("dx", bump.dx, bump_copy.dx);
    c.value("dy", bump.dy, bump_copy.dy);
    c.value("x", bump.x, bump_copy.x);
    c.value("j", bump.j, bump_copy.j);
}

constexpr Kernels checked_kernels{
    .clear_target = checked_clear_target,
    .present = checked_present,
    .blur_decay = checked_blur_decay,
    .render_field = checked_render_field,
    .bump_shade = checked_bump_shade,
};

// The hashes of every frame the show displays on `kernels`; with `keep_frame`,
// that frame's screen and DAC are kept too.
struct Played {
    std::vector<test::FrameHashes> frames;
    std::unique_ptr<Surface> screen = std::make_unique<Surface>();
    HeadlessPc::Dac dac{};
};

Played play(const Kernels& kernels, std::uint32_t keep_frame = 0) {
    HeadlessPc pc;
    Played played;
    pc.set_observer([&](std::uint32_t frame, const Surface& screen, const HeadlessPc::Dac& dac) {
        played.frames.push_back(test::hash_frame(screen, dac));
        if (frame == keep_frame) *played.screen = screen, played.dac = dac;
    });
    auto show = std::make_unique<Show>(pc);
    show->kernels = kernels;
    checking.pc = &pc;
    demo_main(*show);
    checking.pc = nullptr;
    return played;
}

TEST(Kernels, EveryCallOfTheShowEqualsItsReference) {
    checking.mismatches = 0;
    EXPECT_EQ(play(checked_kernels).frames.size(), show_frames);
    EXPECT_EQ(checking.mismatches, 0);
}

TEST(Kernels, TheShowOnTheReferencesShowsTheSameFrames) {
    const Played production = play(production_kernels);
    const Played reference = play(reference_kernels);
    ASSERT_EQ(production.frames.size(), reference.frames.size());
    for (std::uint32_t i = 0; i < production.frames.size(); ++i) {
        if (production.frames[i] == reference.frames[i]) continue;
        // Played again to keep the first frame that differs, to say where.
        const std::uint32_t frame = i + 1;
        const Played p = play(production_kernels, frame), r = play(reference_kernels, frame);
        EXPECT_PRED_FORMAT3(test::ShownSurfacesEqual, *p.screen, *r.screen, p.dac);
        FAIL() << "frame " << frame << ": hashes " << production.frames[i]
               << " on the production kernels, " << reference.frames[i] << " on the references";
    }
}

}  // namespace
}  // namespace vz

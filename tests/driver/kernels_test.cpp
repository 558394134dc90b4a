// SPDX-License-Identifier: GPL-3.0-or-later
// The whole show with every call of a kernel checked on every instruction set
// that runs here against its plain reference, each on a copy of everything the
// call may change: every blur pass, field, shade, present and clear of the
// show. Then the show on the references alone, frame for frame against the
// show on each instruction set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"
#include "support/float_bits.h"
#include "support/isa_params.h"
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

// One call of one kernel on one instruction set; a check reports a difference
// in `what`.
struct Check {
    const char* kernel;
    Isa isa;
    int call;
    std::string what;
    Check(const char* name, Isa isa_, int call_) : kernel(name), isa(isa_), call(call_) {}
    void surface(const char* name, const Surface& got, const Surface& want) {
        if (!what.empty() || got == want) return;
        what = name;
        // Pictures only for the failures reported.
        if (checking.mismatches < 10)
            what += std::string(": ") +
                    test::SurfacesEqual(isa_name(isa), "reference", got, want).message();
    }
    template <typename T>
    void value(const char* name, const T& got, const T& want) {
        if (!what.empty() || got == want) return;
        what = (::testing::Message() << name << ": got " << +got << ", want " << +want).GetString();
    }
    ~Check() {
        if (what.empty() || ++checking.mismatches > 10) return;
        ADD_FAILURE() << kernel << " on " << isa_name(isa) << ", call " << call
                      << ", drawing frame " << checking.pc->frames() + 1
                      << ", differs from its reference in " << what;
    }
};

// Every instruction set that runs here; each call of the show runs the
// reference on the show's own records (so that every set sees the same
// input), and each set's kernel on a copy of what the call may change.
const std::vector<Isa>& isas() {
    static const std::vector<Isa> all = test::isas_that_run();
    return all;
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
    void check(Check& c, const Raster& want) const {
        c.surface("the drawing target", *target, *want.draw_target);
        c.value("the pen", raster->pen, want.pen);
    }
};

void checked_clear_target(Raster& raster) {
    static int calls = 0;
    ++calls;
    const RasterCopy before(raster);
    clear_target_reference(raster);
    for (const Isa isa : isas()) {
        Check c("clear_target", isa, calls);
        RasterCopy got(*before.raster);
        kernels_for(isa).zero_target(*got.raster);
        got.check(c, raster);
    }
}

void checked_present(const Raster& raster, Surface& screen) {
    static int calls = 0;
    ++calls;
    const auto before = std::make_unique<Surface>(screen);
    present_reference(raster, screen);
    for (const Isa isa : isas()) {
        Check c("present", isa, calls);
        auto got = std::make_unique<Surface>(*before);
        kernels_for(isa).copy_target(raster, *got);
        c.surface("the screen", *got, screen);
    }
}

void checked_blur_decay(Surface& surface) {
    static int calls = 0;
    ++calls;
    const auto before = std::make_unique<Surface>(surface);
    blur_decay_reference(surface);
    for (const Isa isa : isas()) {
        Check c("blur_decay", isa, calls);
        auto got = std::make_unique<Surface>(*before);
        kernels_for(isa).soften_and_darken(*got);
        c.surface("the surface", *got, surface);
    }
}

void checked_render_field(FieldState& field, Raster& raster) {
    static int calls = 0;
    ++calls;
    const RasterCopy before(raster);
    const FieldState start = field;
    render_field_reference(field, raster);
    for (const Isa isa : isas()) {
        Check c("render_field", isa, calls);
        RasterCopy got(*before.raster);
        FieldState got_field = start;
        kernels_for(isa).field_heights(got_field, *got.raster);
        got.check(c, raster);
        c.value("value", got_field.value, field.value);
        c.value("column", got_field.column, field.column);
        c.value("row", got_field.row, field.row);
    }
}

void checked_bump_shade(BumpState& bump, GradientVariant variant, const Surface& heights,
                        const LightMap& light_map, Surface& screen) {
    static int calls = 0;
    ++calls;
    const auto before = std::make_unique<Surface>(screen);
    const BumpState start = bump;
    bump_shade_reference(bump, variant, heights, light_map, screen);
    for (const Isa isa : isas()) {
        Check c("bump_shade", isa, calls);
        auto got = std::make_unique<Surface>(*before);
        BumpState got_bump = start;
        kernels_for(isa).light_heights(got_bump, variant, heights, light_map, *got);
        c.surface("the screen", *got, screen);
        c.value("nx", got_bump.nx, bump.nx);
        c.value("ny", got_bump.ny, bump.ny);
        c.value("dx", got_bump.dx, bump.dx);
        c.value("dy", got_bump.dy, bump.dy);
        c.value("x", got_bump.x, bump.x);
        c.value("j", got_bump.j, bump.j);
    }
}

constexpr Kernels checked_kernels{
    .zero_target = checked_clear_target,
    .copy_target = checked_present,
    .soften_and_darken = checked_blur_decay,
    .field_heights = checked_render_field,
    .light_heights = checked_bump_shade,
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

// The show plays on the references, with every call checked on every set;
// then each set plays the whole show on its own and must show the frames the
// references showed (a kernel might write what no check looks at). One test,
// so that the references, the slow part, play once.
TEST(Kernels, EveryInstructionSetEqualsTheReferencesCallByCallAndFrameByFrame) {
    checking.mismatches = 0;
    const Played reference = play(checked_kernels);
    EXPECT_EQ(reference.frames.size(), show_frames);
    EXPECT_EQ(checking.mismatches, 0);
    for (const Isa isa : isas()) {
        const Played fast = play(kernels_for(isa));
        ASSERT_EQ(fast.frames.size(), reference.frames.size()) << isa_name(isa);
        for (std::uint32_t i = 0; i < fast.frames.size(); ++i) {
            if (fast.frames[i] == reference.frames[i]) continue;
            // Played again to keep the first frame that differs, to say where.
            const std::uint32_t frame = i + 1;
            const Played f = play(kernels_for(isa), frame), r = play(reference_kernels, frame);
            EXPECT_PRED_FORMAT3(test::ShownSurfacesEqual, *f.screen, *r.screen, f.dac);
            ADD_FAILURE() << "frame " << frame << ": hashes " << fast.frames[i] << " on "
                          << isa_name(isa) << ", " << reference.frames[i] << " on the references";
            break;
        }
    }
}

}  // namespace
}  // namespace vz

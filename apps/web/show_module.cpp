// SPDX-License-Identifier: GPL-3.0-or-later
// The show as the page plays it: the page's script creates a session, starts
// the show (which the pacing hook suspends at each frame until the page's clock
// lets it go on), passes keys in, takes the due frame at each display refresh
// and the register writes for the audio worklet.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <xxhash.h>

#include "driver/demo.h"
#include "image/png_frame.h"
#include "platform/web/canvas_image.h"
#include "platform/web/frame_clock.h"
#include "platform/web/key_codes.h"
#include "platform/web/web_pc.h"

#define VZ_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

using namespace vz;
using namespace vz::web;

// The page's script decides, for each frame about to begin, when the show
// may go on; the show is suspended until then (see library.js).
extern "C" void vz_pace_wait(std::uint32_t frame);

struct Session {
    WebPc pc{[](std::uint32_t frame) { vz_pace_wait(frame); }};
    std::unique_ptr<Show> show{new Show{pc}};
    std::array<std::uint8_t, picture_rgba_bytes> picture{};
    std::array<std::uint8_t, text_rgba_bytes> text{};
    std::vector<std::uint32_t> writes;  // frame, then register << 8 | value
    char key_name[32] = {};             // the page writes a key's name here for vz_key
    std::uint32_t shown = 0;
    char shown_hash[40] = {};
    Surface shown_screen{};  // the frame on the page's screen, for its PNG
    Dac shown_dac{};
    std::vector<std::uint8_t> png;
};

}  // namespace

VZ_EXPORT Session* vz_create() { return new Session; }
VZ_EXPORT void vz_destroy(Session* s) { delete s; }

// Plays the show to its end; returns the exit status.
VZ_EXPORT int vz_run(Session* s) {
    demo_main(*s->show);
    return s->pc.exit_status().value_or(255);
}

// A key event from the page, the key's name (KeyboardEvent.code) in the
// buffer vz_key_name gives: returns the scan code the show now sees, or -1 for
// a key a PC keyboard does not have. Through a buffer of the session, not the
// stack: the page calls this while the show is suspended on its own stack.
VZ_EXPORT char* vz_key_name(Session* s) { return s->key_name; }
VZ_EXPORT int vz_key(Session* s, int pressed) {
    s->key_name[sizeof s->key_name - 1] = '\0';
    const auto scan = key_event_code(s->key_name, pressed != 0);
    if (!scan) return -1;
    s->pc.press(*scan);
    return *scan;
}

// The show's clock (frame_clock.h), for the page's pacing.
VZ_EXPORT std::uint32_t vz_due_frame(double elapsed_seconds) { return due_frame(elapsed_seconds); }
VZ_EXPORT double vz_frame_due_at(std::uint32_t frame) { return frame_due_at(frame); }

VZ_EXPORT std::uint32_t vz_frames_begun(Session* s) { return s->pc.frames(); }
VZ_EXPORT int vz_ring_full(Session* s) { return s->pc.ring().full(); }
VZ_EXPORT int vz_ring_size(Session* s) { return s->pc.ring().size(); }

// The newest frame due by `due`, drawn into the picture buffer; 0 when no new
// frame is due. The hashes of what was drawn are kept for the page's tests.
VZ_EXPORT std::uint32_t vz_take_due(Session* s, std::uint32_t due) {
    const FramePicture* picture = s->pc.ring().take_due(due);
    if (picture == nullptr) return 0;
    picture_to_rgba(picture->screen, picture->dac, s->picture);
    s->shown = picture->frame;
    s->shown_screen = picture->screen;
    s->shown_dac = picture->dac;
    std::snprintf(
        s->shown_hash, sizeof s->shown_hash, "%016llx %016llx",
        static_cast<unsigned long long>(XXH64(picture->screen.data(), picture->screen.size(), 0)),
        static_cast<unsigned long long>(XXH64(picture->dac.data(), picture->dac.size(), 0)));
    return picture->frame;
}
VZ_EXPORT const std::uint8_t* vz_picture(Session* s) { return s->picture.data(); }
VZ_EXPORT const char* vz_shown_hash(Session* s) { return s->shown_hash; }

// The frame on screen as the recorder's PNG of it at 5x6 (1600x1200, the
// pixels at 4:3): returns its size in bytes, which vz_png_bytes points to; 0
// when there is no frame yet or no memory for it.
VZ_EXPORT int vz_png(Session* s) {
    if (s->shown == 0) return 0;
    try {
        s->png = image::encode_png_frame(s->shown_screen, s->shown_dac, image::Scale{5, 6});
    } catch (const std::exception&) {
        s->png.clear();
    }
    return static_cast<int>(s->png.size());
}
VZ_EXPORT const std::uint8_t* vz_png_bytes(Session* s) { return s->png.data(); }

// The register writes since the last call, as pairs of words; returns the
// number of pairs, which vz_writes points to.
VZ_EXPORT int vz_take_writes(Session* s) {
    s->writes.clear();
    for (const StampedWrite& w : s->pc.take_writes()) {
        s->writes.push_back(w.frame);
        s->writes.push_back(std::uint32_t{w.reg} << 8 | w.value);
    }
    return static_cast<int>(s->writes.size() / 2);
}
VZ_EXPORT const std::uint32_t* vz_writes(Session* s) { return s->writes.data(); }

// Whether the show has returned to text mode, and that screen.
VZ_EXPORT int vz_video_mode(Session* s) { return s->pc.video_mode(); }
VZ_EXPORT const std::uint8_t* vz_text_screen(Session* s) {
    text_screen_to_rgba(s->pc.printed(), s->pc.system_font(), s->text);
    return s->text.data();
}

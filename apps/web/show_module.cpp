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
#include "platform/fm/fm_state.h"
#include "platform/web/canvas_image.h"
#include "platform/web/frame_clock.h"
#include "platform/web/key_codes.h"
#include "platform/web/web_pc.h"
#include "seek/drone_timeline.h"
#include "seek/fast_forward.h"
#include "seek/play.h"
#include "seek/when.h"

#define VZ_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

using namespace vz;
using namespace vz::web;

// The page's script decides, for each frame about to begin, when the show
// may go on; the show is suspended until then (see library.js). A frame
// number back instead is a seek: the show is dropped and a fresh one played
// unseen up to that frame.
extern "C" std::uint32_t vz_pace_wait(std::uint32_t frame);

struct Session {
    WebPc pc{[](std::uint32_t frame) {
        if (const std::uint32_t seek = vz_pace_wait(frame); seek >= 1 && seek <= show_frames)
            throw seek::SeekRequest{seek};
    }};
    std::uint32_t first = 1;  // the first frame shown, past 1 for a link to a moment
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

// Where the show starts, before vz_run: a frame from 1 to show_frames.
VZ_EXPORT void vz_start_at(Session* s, std::uint32_t frame) {
    if (frame >= 1 && frame <= show_frames) s->first = frame;
}

// Plays the show to its end, afresh from each seek's frame; returns the exit
// status. From frame 1 the page's PC plays it alone; from any other frame a
// fresh show is played unseen up to there (its drone comes from the chip's
// states, not from its register writes).
VZ_EXPORT int vz_run(Session* s) {
    for (std::uint32_t frame = s->first, seeking = s->first != 1;;) {
        s->pc.restart(seeking ? frame : 1);
        std::unique_ptr<seek::FastForward> machine;
        if (seeking) machine = std::make_unique<seek::FastForward>(s->pc, frame);
        std::unique_ptr<Show> show(new Show{machine ? static_cast<Platform&>(*machine) : s->pc});
        try {
            demo_main(*show);
            return s->pc.exit_status().value_or(255);
        } catch (const seek::SeekRequest& request) {
            frame = request.frame;
            seeking = true;
        }
    }
}

// Moments for the page: WHEN read from the text the page writes into a
// reader's buffer (vz_when_text), the frame returned, or 0 with the reason in
// vz_when_error.
namespace {
struct WhenReader {
    char text[64] = {};
    char error[256] = {};
    char moment[32] = {};
};
}  // namespace
VZ_EXPORT WhenReader* vz_when_create() { return new WhenReader; }
VZ_EXPORT char* vz_when_text(WhenReader* r) { return r->text; }
VZ_EXPORT const char* vz_when_error(WhenReader* r) { return r->error; }
VZ_EXPORT std::uint32_t vz_when(WhenReader* r) {
    r->text[sizeof r->text - 1] = '\0';
    std::string error;
    const auto frame = seek::parse_when(r->text, "the link's moment", error);
    std::snprintf(r->error, sizeof r->error, "%s", frame ? "" : error.c_str());
    return frame.value_or(0);
}
// "m:ss.cc", the moment `frame` comes on screen.
VZ_EXPORT const char* vz_moment_text(WhenReader* r, std::uint32_t frame) {
    std::snprintf(r->moment, sizeof r->moment, "%s", seek::moment_text(frame).c_str());
    return r->moment;
}
// The uninterrupted show's register writes, for the drone's states, as pairs
// of words: the frame each sounds from, then register << 8 | value. The page
// copies them out and lets them go.
VZ_EXPORT std::vector<std::uint32_t>* vz_show_writes() {
    auto* words = new std::vector<std::uint32_t>;
    for (const seek::TimedWrite& w : seek::show_writes()) {
        words->push_back(w.frame);
        words->push_back(std::uint32_t{w.reg} << 8 | w.value);
    }
    return words;
}
VZ_EXPORT int vz_words_size(const std::vector<std::uint32_t>* words) { return int(words->size()); }
VZ_EXPORT const std::uint32_t* vz_words(const std::vector<std::uint32_t>* words) {
    return words->data();
}
VZ_EXPORT void vz_words_destroy(std::vector<std::uint32_t>* words) { delete words; }
VZ_EXPORT std::uint32_t vz_show_frames() { return show_frames; }
VZ_EXPORT std::uint32_t vz_act_start(int act) { return seek::act_starts.at(std::size_t(act - 1)); }
VZ_EXPORT int vz_act_of(std::uint32_t frame) { return seek::act_of(frame); }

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

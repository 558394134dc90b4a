// SPDX-License-Identifier: GPL-3.0-or-later
// The FM chip on an audio device (the system's default unless named). The chip
// runs at its own rate; SDL's converter resamples it to the device's. Register
// writes take the device lock, so they reach the chip in order and never while
// the audio thread renders. A named device that does not open gives way to the
// default one; without any device the show plays silent: one line on stderr
// says so. The viewer's volume and mute scale what leaves; a pause
// glides to silence and then stops the chip, so the drone resumes where it was.
#pragma once

#include <SDL_audio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fm/fm_chip.h"
#include "platform/sdl/output_gain.h"

namespace vz {

class AudioOutput {
public:
    static constexpr int requested_rate_hz = 48000;
    // About one frame at 70 Hz; a write is heard within two of these.
    static constexpr int requested_buffer_samples = 512;
    static constexpr double fade_seconds = OutputGain::glide_seconds;
    // Buffers of silence rendered after the fade before the device closes.
    static constexpr int play_out_buffers = 3;

    // `volume` in percent.
    explicit AudioOutput(const std::optional<std::string>& device = std::nullopt, int volume = 100,
                         bool muted = false);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void write(std::uint8_t reg, std::uint8_t value);
    void set_volume(int percent);
    void set_muted(bool muted);
    void set_paused(bool paused);
    // A seek: the sound glides out now, and the chip is set afresh by
    // restore(), from which it glides back in (full scale in 10 ms) when
    // `fade_in`, else goes on at the level it is at.
    void hush();
    bool hushed() const { return hushed_; }
    void restore(const FmChip::State& state, bool fade_in);
    int volume() const { return volume_; }
    bool muted() const { return muted_; }
    // Fades the last few milliseconds out, lets the device play them, closes it.
    void finish();
    // Worst case from a register write to its sound leaving SDL: one buffer until
    // the next callback picks the write up, one buffer while that one plays.
    double latency_seconds() const { return latency_seconds_; }
    // The device asked for by name did not open (the default plays, if any).
    bool named_device_failed() const { return named_device_failed_; }

private:
    void open_device(const std::optional<std::string>& name);
    static void SDLCALL callback(void* self, Uint8* stream, int len);
    void fill(Uint8* out, int len);
    // Sets the gain's target from the settings; called under the device lock.
    void update_target();
    float level() const;

    FmChip chip_;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioStream* stream_ = nullptr;
    SDL_AudioSpec have_{};
    bool subsystem_ = false;
    bool named_device_failed_ = false;
    double latency_seconds_ = 0.0;
    // Audio thread state, under the device lock.
    std::array<float, 64> block_{};  // 1.3 ms at the chip's rate: little extra delay
    bool fading_ = false;
    bool paused_ = false;
    bool hushed_ = false;
    int volume_ = 100;
    bool muted_ = false;
    OutputGain gain_;
    std::atomic<int> silent_buffers_{0};
};

}  // namespace vz

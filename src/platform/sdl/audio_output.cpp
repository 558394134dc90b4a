// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/audio_output.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vz {

namespace {

// While the device is being opened, ALSA's own complaints (a machine with no
// sound card prints several) would stand beside the one line that says so.
extern "C" void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// The devices SDL offers, for the message when a named one cannot be opened.
std::string device_names() {
    std::string names;
    // SDL returns -1 when it cannot list the devices; the loop is then skipped and the result is
    // "none listed".
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name == nullptr) continue;
        names += names.empty() ? "'" : ", '";
        names += name;
        names += "'";
    }
    return names.empty() ? "none listed" : names;
}

}  // namespace

// The gain starts at level(), which reads the volume and the four silencing flags, so those
// members must stay declared before gain_.
AudioOutput::AudioOutput(const std::optional<std::string>& device, int volume, bool muted)
    : volume_(volume), muted_(muted), gain_(FmChip::rate_hz, level()) {
    snd_lib_error_set_handler(quiet_alsa);
    open_device(device);
    snd_lib_error_set_handler(nullptr);
}

float AudioOutput::level() const {
    // Any one of these silences the output while volume_ keeps its value, so clearing the last of
    // them brings the old level back: 80 percent gives 0.8.
    if (fading_ || paused_ || muted_ || hushed_) return 0.0f;
    return static_cast<float>(volume_ / 100.0);
}

void AudioOutput::update_target() { gain_.set_target(level()); }

void AudioOutput::open_device(const std::optional<std::string>& name) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "vozizora: no sound, playing silent: %s\n", SDL_GetError());
        return;
    }
    // Remembered so that the destructor quits the audio subsystem only if it was started here.
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = requested_rate_hz;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = requested_buffer_samples;
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    // Only rate and buffer size may differ from the request, and have_ tells what was granted.
    // Format and channel count stay mono float as far as this code sees; SDL converts them itself
    // if the hardware needs something else.
    device_ =
        SDL_OpenAudioDevice(name ? name->c_str() : nullptr, 0, &want, &have_,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0 && name) {
        // The viewer asked for this device once; the system's default is more
        // use than silence, and the window says so.
        named_device_failed_ = true;
        std::fprintf(stderr,
                     "vozizora: cannot open audio device '%s' (%s); playing on the default "
                     "device instead; devices: %s\n",
                     name->c_str(), SDL_GetError(), device_names().c_str());
        device_ =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have_,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    if (device_ != 0) {
        // Takes the chip's 49716 samples a second and gives out the rate the device was granted.
        // Without it nothing could be played, so a failure here closes the device and ends in the
        // silent case below.
        stream_ = SDL_NewAudioStream(AUDIO_F32SYS, 1, FmChip::rate_hz, have_.format, have_.channels,
                                     have_.freq);
        if (stream_ == nullptr) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
    }
    if (device_ == 0) {
        std::fprintf(stderr, "vozizora: no sound, playing silent: %s\n", SDL_GetError());
        return;
    }
    // With 512 samples granted at 48000 Hz this is 1024 / 48000, about 21 ms.
    latency_seconds_ = 2.0 * have_.samples / have_.freq;
    // SDL opens a device paused, so the callback first runs after this call, when stream_ and
    // have_ are already set.
    SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
    finish();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::write(std::uint8_t reg, std::uint8_t value) {
    // Device 0 means that no audio thread exists, so there is nothing to lock against.
    if (device_ == 0) {
        chip_.write(reg, value);
        return;
    }
    SDL_LockAudioDevice(device_);
    chip_.write(reg, value);
    SDL_UnlockAudioDevice(device_);
}

void AudioOutput::set_volume(int percent) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
    // Kept within 0 to 100: -5 becomes 0 and 130 becomes 100.
    volume_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    update_target();
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void AudioOutput::set_muted(bool muted) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
    muted_ = muted;
    update_target();
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void AudioOutput::set_paused(bool paused) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
    paused_ = paused;
    update_target();
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void AudioOutput::hush() {
    if (device_ != 0) SDL_LockAudioDevice(device_);
    // Stays set until restore() clears it; changes of volume, mute or pause in between leave the
    // target at zero.
    hushed_ = true;
    update_target();
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void AudioOutput::restore(const FmChip::State& state, bool fade_in) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
    // Chip state and gain change under one lock, so no callback can render the new state with the
    // old gain settings. A pause or mute still in force keeps the target at zero.
    chip_.restore(state);
    hushed_ = false;
    if (fade_in) gain_.start_from_silence();
    update_target();
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SDLCALL AudioOutput::callback(void* self, Uint8* stream, int len) {
    static_cast<AudioOutput*>(self)->fill(stream, len);
}

void AudioOutput::fill(Uint8* out, int len) {
    // len counts bytes: 512 float samples are 2048. At 48000 Hz a block of 64 chip samples yields
    // about 62, or 247 bytes, so an empty stream needs some nine blocks. What is left over stays
    // in the stream for the next callback.
    while (SDL_AudioStreamAvailable(stream_) < len) {
        // Paused and silent: the chip stands still, so the drone goes on from
        // the same point when the show resumes.
        if (paused_ && gain_.silent())
            block_.fill(0.0f);
        else
            chip_.render(block_);
        gain_.apply(block_);
        // A failed put adds nothing to the stream, so going on could loop without end in the audio
        // thread.
        if (SDL_AudioStreamPut(stream_, block_.data(), int(sizeof block_)) != 0) break;
    }
    const int got = SDL_AudioStreamGet(stream_, out, len);
    // A failed get returns -1 and then the whole buffer is filled with silence; a short one is
    // filled from where its data ends.
    if (got < len) std::memset(out + (got > 0 ? got : 0), have_.silence, len - (got > 0 ? got : 0));
    if (fading_ && gain_.silent()) ++silent_buffers_;
}

void AudioOutput::finish() {
    // Makes a second call harmless, such as the destructor's after an explicit finish().
    if (device_ == 0) return;
    SDL_LockAudioDevice(device_);
    // Never cleared again, so from here on the target stays zero whatever the other settings do.
    fading_ = true;
    update_target();
    SDL_UnlockAudioDevice(device_);
    using namespace std::chrono;
    // Closing drops what the device still holds: wait until buffers of silence
    // have followed the fade, but give a stalled device no more than this.
    const auto buffer = duration<double>(double(have_.samples) / have_.freq);
    // For 512 samples at 48000 Hz this allows the fade, seven buffers of about 10.7 ms and 50 ms
    // more.
    const auto deadline = steady_clock::now() + duration<double>(fade_seconds) +
                          (play_out_buffers + 4) * buffer + milliseconds(50);
    // Waits without the device lock, since the callback needs it to render the fade; the counter
    // is atomic for that reason.
    while (silent_buffers_ < play_out_buffers && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    // The device closes before the stream is freed, because the callback reads from the stream
    // until the close returns.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
}

}  // namespace vz

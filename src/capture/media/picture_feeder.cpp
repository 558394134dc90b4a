// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/picture_feeder.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "capture/media/picture.h"

namespace vz::capture {

namespace {

// The pool's buffer size and the plane layout in convert() must both use this value, or the planes
// could run past the buffer.
constexpr int plane_alignment = 64;
// Frames waiting for conversion hold 64 kB each; pictures waiting for the
// encoder hold their planes (2.9 MB at 5x6): a few keep both threads busy.
constexpr std::size_t frames_waiting = 8;
constexpr std::size_t pictures_waiting = 3;

// Yields an empty pointer when allocation fails, so callers test the result.
std::shared_ptr<AVFrame> new_frame() {
    return {av_frame_alloc(), [](AVFrame* frame) { av_frame_free(&frame); }};
}

int picture_width(Scale scale) { return surface_width * scale.x; }
int picture_height(Scale scale) { return surface_height * scale.y; }

}  // namespace

PictureFeeder::PictureFeeder(Scale scale, Send send, Fail fail)
    : scale_(scale), send_(std::move(send)), fail_(std::move(fail)) {
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, picture_width(scale),
                                              picture_height(scale), plane_alignment);
    if (size < 0) fail_(size, "a picture buffer");
    buffers_ = av_buffer_pool_init(std::size_t(size), nullptr);
    if (buffers_ == nullptr) fail_(AVERROR(ENOMEM), "a picture buffer");
    sender_ = std::make_unique<WorkQueue>(1, pictures_waiting, "vz-x264-feed");
    converter_ = std::make_unique<WorkQueue>(1, frames_waiting, "vz-yuv");
}

PictureFeeder::~PictureFeeder() {
    // held_ belongs to the converting thread, so it can be released only after that thread has
    // gone.
    converter_.reset();
    sender_.reset();
    held_.reset();
    av_buffer_pool_uninit(&buffers_);  // freed once the last picture is returned
}

void PictureFeeder::fresh(const Surface& screen, const std::array<std::uint32_t, 256>& palette,
                          std::int64_t pts) {
    // The job's own copy: the caller's frame is reused at once.
    auto frame =
        std::make_shared<const std::pair<Surface, std::array<std::uint32_t, 256>>>(screen, palette);
    converter_->post([this, frame, pts] {
        // Replacing held_ leaves pictures still queued for the encoder intact, since each has its
        // own reference to its planes.
        held_ = convert(frame->first, frame->second);
        hand_over(pts);
    });
}

void PictureFeeder::again(std::int64_t pts) {
    // Queued behind earlier fresh() jobs, so it repeats the picture that was latest at the time of
    // the call: fresh(7), again(8), again(9) convert once and send three times.
    converter_->post([this, pts] { hand_over(pts); });
}

PictureFeeder::Picture PictureFeeder::convert(const Surface& screen,
                                              const std::array<std::uint32_t, 256>& palette) {
    Picture picture = new_frame();
    if (!picture) fail_(AVERROR(ENOMEM), "a picture buffer");
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = picture_width(scale_);
    picture->height = picture_height(scale_);
    picture->buf[0] = av_buffer_pool_get(buffers_);
    if (picture->buf[0] == nullptr) fail_(AVERROR(ENOMEM), "a picture buffer");
    const int code =
        av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data,
                             AV_PIX_FMT_YUV420P, picture->width, picture->height, plane_alignment);
    if (code < 0) fail_(code, "a picture buffer");
    fill_yuv420(screen, palette, scale_,
                {picture->data[0], picture->linesize[0], picture->data[1], picture->data[2],
                 picture->linesize[1]});
    return picture;
}

// The held picture to the encoder as output frame `pts`: a new reference to
// the same planes, which the encoder only reads.
void PictureFeeder::hand_over(std::int64_t pts) {
    if (!held_) fail_(AVERROR_BUG, "repeating a picture before the first");
    Picture reference = new_frame();
    if (!reference) fail_(AVERROR(ENOMEM), "a picture buffer");
    // A separate AVFrame for each output frame lets pts be set without changing one that is still
    // queued.
    const int code = av_frame_ref(reference.get(), held_.get());
    if (code < 0) fail_(code, "a picture buffer");
    reference->pts = pts;
    sender_->post([this, reference] { send_(reference.get()); });
}

void PictureFeeder::wait() {
    // Only an idle converter posts nothing more to the sender; waiting in the other order could
    // miss its last pictures.
    converter_->wait();
    sender_->wait();
}

}  // namespace vz::capture

// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/png_frame.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "image/image_error.h"

namespace vz::image {
namespace {

// Encodes a 320×200 indexed screen as a paletted PNG in memory, enlarged by repeating pixels.
// encode_png_frame() prepares the palette, a row buffer and the output vector and hands them in a
// PngJob to encode_png(), which drives libpng. The callbacks append to that vector and leave the
// cause of a failure in the same job, so an ImageError is thrown only once libpng's frames are
// gone. libpng's own memory comes from a PngScratch, which a caller may keep from frame to frame.
constexpr int width = 320;
constexpr int height = 200;

// Everything the encoder needs, as plain data: libpng reports errors by
// longjmp, so the function that calls it holds nothing with a destructor.
struct PngJob {
    std::vector<std::uint8_t>* bytes;  // the file as it is made
    PngScratch* scratch;
    const std::uint8_t* pixels;  // 320×200 indices
    const png_color* palette;    // 256 entries
    int scale_x, scale_y;
    PixelDensity density;
    std::uint8_t* row;  // room for one scaled row
    int cause;          // errno of a failed allocation, else 0
    char message[200];  // libpng's complaint
};

// Must not return to libpng, so it jumps to the setjmp in encode_png(). The text is copied into
// the job first, cut to 199 characters if longer.
void on_png_error(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

png_voidp take_memory(png_structp png, png_alloc_size_t bytes) {
    return static_cast<PngScratch*>(png_get_mem_ptr(png))->take(bytes);
}

// Given back all at once, by PngScratch::clear().
void keep_memory(png_structp, png_voidp) {}

// No exception may cross libpng's C frames: a failed allocation becomes its
// error.
void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        job->bytes->insert(job->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Raised after the handler has ended: a longjmp out of the catch block would skip the release
    // of the exception.
    if (!grown) {
        job->cause = ENOMEM;
        png_error(png, "out of memory");
    }
}

// Given to libpng because a null flush function selects its default, which would treat the job as
// a FILE.
void flush_nothing(png_structp) {}

bool encode_png(PngJob* job) {
    png_structp png =
        png_create_write_struct_2(PNG_LIBPNG_VER_STRING, job, on_png_error, on_png_warning,
                                  job->scratch, take_memory, keep_memory);
    if (png == nullptr) {
        job->cause = ENOMEM;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        job->cause = ENOMEM;
        return false;
    }
    // Reached a second time when on_png_error() jumps. png and info were set before this point and
    // are not changed until they are destroyed, so their values still hold here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job, write_bytes, flush_nothing);
    const int out_width = width * job->scale_x;
    png_set_IHDR(png, info, png_uint_32(out_width), png_uint_32(height * job->scale_y), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, job->palette, 256);
    png_set_pHYs(png, info, job->density.x, job->density.y, PNG_RESOLUTION_UNKNOWN);
    // A recording may write thousands of frames: favour speed over size.
    // Indexed pictures gain little from row filters anyway.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = job->pixels + y * width;
        const std::uint8_t* row = source;
        if (job->scale_x > 1) {
            // At scale 3, output pixels 0 to 2 take source pixel 0 and pixel 959 takes 319.
            for (int x = 0; x < out_width; ++x) job->row[x] = source[x / job->scale_x];
            row = job->row;
        }
        // The repeats make up the height × scale_y rows that the header promised.
        for (int copy = 0; copy < job->scale_y; ++copy) png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Makes the picture show at 4:3 whatever the scale. Scale 1x1 gives 6:5, and 2x2 gives 12:10,
// reduced to the same; 5x6 gives 30:30, so 1:1, as 1600×1200 is already 4:3.
PixelDensity pixel_density(Scale scale) {
    const auto x = std::uint32_t(6 * scale.x), y = std::uint32_t(5 * scale.y);
    const std::uint32_t common = std::gcd(x, y);
    return {x / common, y / common};
}

namespace {

void check_scale(Scale scale) {
    if (scale.x < 1 || scale.y < 1 || scale.x > Scale::max_factor || scale.y > Scale::max_factor)
        throw ImageError("cannot make a PNG frame: scale " + std::to_string(scale.x) + "x" +
                         std::to_string(scale.y) + " out of range");
}

}  // namespace

PngScratch::~PngScratch() {
    for (void* block : spilled_) std::free(block);
}

void* PngScratch::take(std::size_t bytes) noexcept {
    constexpr std::size_t alignment = alignof(std::max_align_t);
    // Rounded up so that the next piece is aligned too: with an alignment of 16, 20 bytes take 32.
    bytes = (bytes + alignment - 1) / alignment * alignment;
    // Counts spilled requests as well, so that clear() learns what the whole frame needed.
    wanted_ += bytes;
    if (capacity_ - used_ >= bytes) {
        void* taken = reinterpret_cast<std::byte*>(block_.get()) + used_;
        used_ += bytes;
        return taken;
    }
    try {
        // Room for the pointer is made before the malloc, so push_back() cannot throw and lose the
        // new block.
        spilled_.reserve(spilled_.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    void* taken = std::malloc(bytes);
    if (taken != nullptr) spilled_.push_back(taken);
    return taken;
}

// Ends the life of everything take() returned, so the libpng structures must be destroyed first.
// The block grows to the last frame's total, and a next frame with the same needs fits without
// spilling.
void PngScratch::clear() {
    for (void* block : spilled_) std::free(block);
    spilled_.clear();
    if (wanted_ > capacity_) {
        constexpr std::size_t unit = sizeof(std::max_align_t);
        block_.reset();
        capacity_ = 0;
        block_.reset(new std::max_align_t[(wanted_ + unit - 1) / unit]);
        capacity_ = (wanted_ + unit - 1) / unit * unit;
    }
    used_ = 0;
    wanted_ = 0;
}

std::vector<std::uint8_t> encode_png_frame(const Surface& screen, const Dac& dac, Scale scale) {
    PngScratch scratch;
    return encode_png_frame(screen, dac, scale, scratch);
}

std::vector<std::uint8_t> encode_png_frame(const Surface& screen, const Dac& dac, Scale scale,
                                           PngScratch& scratch) {
    // Comes first because the row size and the density are computed from the factors.
    check_scale(scale);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {dac_to_8bit(dac[3 * i]), dac_to_8bit(dac[3 * i + 1]),
                      dac_to_8bit(dac[3 * i + 2])};
    std::vector<std::uint8_t> row(std::size_t(width * scale.x));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(32 * 1024);
    PngJob job{&bytes,  &scratch, screen.data(),        palette,
               scale.x, scale.y,  pixel_density(scale), row.data(),
               0,       {}};
    const bool made = encode_png(&job);
    // encode_png() has destroyed its structures on success and failure alike, so nothing still
    // points into the scratch.
    scratch.clear();
    // A failed allocation in write_bytes() sets both cause and message; the cause is the one
    // reported.
    if (!made)
        throw ImageError("cannot make a PNG frame: " +
                         std::string(job.cause != 0 ? std::strerror(job.cause) : job.message));
    return bytes;
}

}  // namespace vz::image

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/picture_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vz {

namespace {

// Scales the picture of palette indices to window pixels by tables. The taps functions work out,
// for one axis, which source pixels an output pixel takes and in what proportion; configure()
// builds both axes and must come before scaling. scale_changed() then walks the output rows, gets
// one or two source rows already scaled across from source_row(), and copies or blends them. A
// cache of two such rows spares repeating the work for neighbouring output rows.
void add_tap(AxisTaps& taps, int first, int second, int weight) {
    // Weights that round to nothing or to all take one pixel alone, so that a
    // picture's flat areas come out exactly their colour.
    if (weight == 256) first = second;
    // With second equal to first, a tap of weight 0 depends on one source row alone, so
    // scale_changed() does not redraw it for a neighbour's change.
    if (weight == 0 || weight == 256 || first == second) second = first, weight = 0;
    taps.first.push_back(std::uint16_t(first));
    taps.second.push_back(std::uint16_t(second));
    taps.weight.push_back(std::uint16_t(weight));
}

// Rows `a` and `b` blended into `out`, `w` of 256 parts of `b`.
void blend_rows(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int n,
                std::uint32_t w) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The weights add up to 256, and the low 16 bits that mullo keeps hold the whole product,
    // 65280 at most. The lanes are read as unsigned, hence the logical shift.
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 4 <= n; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // 16-bit lanes: at most 255 * 256 + 128, which no lane overflows.
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb)),
                          half),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb)),
                          half),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // The last pixels, up to three of them, or the full row without SSE2. The rounding is the same
    // as above, so the two parts of a row match.
    for (; x < n; ++x) out[x] = blend_pixel(a[x], b[x], w);
}

}  // namespace

AxisTaps sharp_taps(int source, int out) {
    AxisTaps taps;
    // For 320 to 800, k is 2 and the prescaled row 640. Output pixel 1 falls between prescaled
    // pixels 0 and 1, both from source pixel 0, and stays flat. Pixel 2 has num 2400 over den
    // 1600: p is 1, the weight 128, and it blends source pixels 0 and 1 half and half.
    const std::int64_t k = std::max(1, out / source);
    const std::int64_t prescaled = k * source;
    for (int i = 0; i < out; ++i) {
        // The output pixel's centre in prescaled pixels, less a half:
        // ((2i + 1) * prescaled - out) / (2 * out), as a whole part and 256ths.
        const std::int64_t num = (2 * std::int64_t(i) + 1) * prescaled - out;
        const std::int64_t den = 2 * std::int64_t(out);
        // The first output centres can lie left of the first prescaled centre, where there is
        // nothing to blend with: 640 - 800 = -160 for pixel 0 above.
        if (num <= 0) {
            add_tap(taps, 0, 0, 0);
            continue;
        }
        const std::int64_t p = num / den;
        // The remainder in 256ths, rounded to nearest. It can come out as 256, which add_tap turns
        // into the second pixel alone.
        const int weight = static_cast<int>(((num % den) * 512 + den) / (2 * den));
        // The last prescaled pixel has no neighbour to its right and blends with itself.
        const std::int64_t next = std::min(p + 1, prescaled - 1);
        add_tap(taps, static_cast<int>(p / k), static_cast<int>(next / k), weight);
    }
    return taps;
}

AxisTaps nearest_taps(int source, int out) {
    AxisTaps taps;
    for (int i = 0; i < out; ++i) {
        // The centre, i + 1/2, scaled to the source and rounded down: from 320 to 640, pixel 1
        // gives 960 / 1280 = 0 and pixel 2 gives 1600 / 1280 = 1.
        const int s =
            static_cast<int>((2 * std::int64_t(i) + 1) * source / (2 * std::int64_t(out)));
        add_tap(taps, s, s, 0);
    }
    return taps;
}

void PictureScaler::configure(Size size, Scaling scaling) {
    // The test for empty columns makes the first call build its tables even if its arguments equal
    // the initial members.
    if (size == size_ && scaling == scaling_ && !columns_.first.empty()) return;
    size_ = size;
    scaling_ = scaling;
    // Integer scaling's box holds whole source pixels, or whole rows and a width
    // that only sharp taps (nearest, then linear) fill without uneven columns.
    const bool sharp = scaling != Scaling::nearest;
    columns_ = sharp ? sharp_taps(surface_width, size.w) : nearest_taps(surface_width, size.w);
    rows_ = sharp ? sharp_taps(surface_height, size.h) : nearest_taps(surface_height, size.h);
    seams_.clear();
    for (int x = 0; x < size.w; ++x)
        if (columns_.weight[x] != 0) seams_.push_back(std::uint32_t(x));
    for (auto& row : cache_) row.assign(std::size_t(std::max(size.w, 0)), 0);
    // The rows have just been resized and cleared, so neither may be taken for a scaled one.
    cached_ = {-1, -1};
}

// Returns source row `y` scaled to the output width, from the cache if it is there. The pointer
// lasts until its slot is used again. A caller may hold one row while asking for the next: the
// slots take turns, so the second goes into the other slot.
const std::uint32_t* PictureScaler::source_row(const Surface& screen, const Colours& colours,
                                               int y) {
    for (int i = 0; i < 2; ++i)
        if (cached_[i] == y) return cache_[i].data();
    // Rows are asked for in order, each at most with the one after it.
    const int slot = oldest_;
    oldest_ = 1 - oldest_;
    cached_[slot] = y;
    std::uint32_t* row = cache_[slot].data();
    const std::uint8_t* indices = screen.data() + y * surface_width;
    for (int x = 0; x < surface_width; ++x) indexed_[x] = colours[indices[x]];
    const std::uint16_t* first = columns_.first.data();
    for (int x = 0; x < size_.w; ++x) row[x] = indexed_[first[x]];
    // The seams overwrite what the plain copy put there; the other columns take one source pixel
    // and need no arithmetic.
    for (const std::uint32_t x : seams_)
        row[x] = blend_pixel(indexed_[columns_.first[x]], indexed_[columns_.second[x]],
                             columns_.weight[x]);
    return row;
}

void PictureScaler::scale(const Surface& screen, const Colours& colours, std::uint8_t* out,
                          int pitch) {
    std::array<bool, surface_height> all;
    all.fill(true);
    std::vector<std::pair<int, int>> runs;
    scale_changed(screen, colours, out, pitch, all, runs);
}

void PictureScaler::scale_changed(const Surface& screen, const Colours& colours, std::uint8_t* out,
                                  int pitch, const std::array<bool, surface_height>& changed,
                                  std::vector<std::pair<int, int>>& runs) {
    runs.clear();
    // The cache knows rows by number alone, and the same number may hold other pixels or colours
    // by the next call.
    cached_ = {-1, -1};
    oldest_ = 0;
    const std::size_t bytes = std::size_t(size_.w) * sizeof(std::uint32_t);
    for (int y = 0; y < size_.h; ++y) {
        const int first = rows_.first[y], second = rows_.second[y];
        // An output row must be made again if either of its sources changed, even one that gives
        // it a small share.
        if (!changed[first] && !changed[second]) continue;
        // A row that follows on directly lengthens the last run: rows 3, 4, 5 and 9 give [3, 6)
        // and [9, 10).
        if (!runs.empty() && runs.back().second == y)
            runs.back().second = y + 1;
        else
            runs.emplace_back(y, y + 1);
        auto* line = reinterpret_cast<std::uint32_t*>(out + std::ptrdiff_t(y) * pitch);
        const std::uint32_t* a = source_row(screen, colours, first);
        if (rows_.weight[y] == 0) {
            std::memcpy(line, a, bytes);
        } else {
            const std::uint32_t* b = source_row(screen, colours, second);
            blend_rows(line, a, b, size_.w, rows_.weight[y]);
        }
    }
}

}  // namespace vz

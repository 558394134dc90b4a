// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek/when.h"

#include <algorithm>
#include <cstdio>

#include "platform/vga.h"

namespace vz::seek {

namespace {

using Wide = unsigned __int128;

// Converts between what a user types and frame numbers, in both directions. A text holding a
// colon, a point or an 's' is read as an exact fraction of seconds and turned into the frame on
// screen then; other text must be a plain frame number. The way back rounds so that a printed
// moment reads as the same frame again. Integers are used throughout, so no floating-point error
// can shift a frame boundary.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes the run of digits at the front of `text` as a number; false when
// there is none or it has more than `max_digits`.
bool take_digits(std::string_view& text, std::size_t max_digits, Wide& value, std::size_t& count) {
    count = 0;
    value = 0;
    while (count < text.size() && is_digit(text[count])) {
        // Fails on the first digit too many, before it is added, so the value stays bounded and
        // `text` is left as it was.
        if (count == max_digits) return false;
        value = value * 10 + Wide(text[count] - '0');
        ++count;
    }
    text.remove_prefix(count);
    return count > 0;
}

// A time as seconds = numerator / denominator: [M:SS | S][.F][s], the 's' not
// after a colon form. False when the text is not such a time.
bool parse_time(std::string_view text, Wide& numerator, Wide& denominator) {
    Wide minutes = 0, seconds = 0;
    std::size_t digits = 0;
    const bool with_colon = text.find(':') != std::string_view::npos;
    if (with_colon) {
        if (!take_digits(text, 6, minutes, digits) || text.empty() || text.front() != ':')
            return false;
        text.remove_prefix(1);
        // After a colon exactly two digits below 60 are required: "1:5" and "1:60" fail, while a
        // plain "90" is fine.
        if (!take_digits(text, 2, seconds, digits) || digits != 2 || seconds >= 60) return false;
    } else if (!take_digits(text, 9, seconds, digits)) {
        return false;
    }
    Wide fraction = 0;
    denominator = 1;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        if (!take_digits(text, 18, fraction, digits)) return false;
        for (std::size_t i = 0; i < digits; ++i) denominator *= 10;
    }
    if (!with_colon && !text.empty() && text.front() == 's') text.remove_prefix(1);
    if (!text.empty()) return false;
    // Both "62.5" and "1:02.5" give 625 / 10.
    numerator = (minutes * 60 + seconds) * denominator + fraction;
    return true;
}

bool looks_like_time(std::string_view text) {
    return text.find_first_of(":.s") != std::string_view::npos;
}

}  // namespace

int act_of(std::uint32_t frame) {
    // Counts the acts that start at or before the frame: 920 gives 1 and 921 gives 2. Frame 0
    // would give 0, which moment_note() cannot index with.
    return int(std::upper_bound(act_starts.begin(), act_starts.end(), frame) - act_starts.begin());
}

std::uint64_t frame_at(Wide numerator, Wide denominator) {
    // The division drops the part of a frame already elapsed, and the 1 makes frames count from 1:
    // 62.5 s is 4380.39 frames in, so frame 4381.
    return std::uint64_t(numerator * vga::frame_rate_num / (denominator * vga::frame_rate_den)) + 1;
}

std::optional<std::uint32_t> parse_when(std::string_view text, std::string_view option,
                                        std::string& error) {
    const std::string quoted = std::string(option) + ": '" + std::string(text) + "' ";
    const std::string range = " (1 to " + std::to_string(show_frames) + ", or 0:00.00 to " +
                              moment_text(show_frames) + ")";
    if (looks_like_time(text)) {
        Wide numerator = 0, denominator = 1;
        if (!parse_time(text, numerator, denominator)) {
            error = quoted + "is not a time (62.5, 62s or 1:02.5) or a frame number";
            return std::nullopt;
        }
        const std::uint64_t frame = frame_at(numerator, denominator);
        // Compared while still 64 bits wide, so a very long time cannot wrap into a valid frame.
        if (frame > show_frames) {
            error = quoted + "is past the end of the show" + range;
            return std::nullopt;
        }
        return std::uint32_t(frame);
    }
    Wide frame = 0;
    std::size_t digits = 0;
    std::string_view rest = text;
    // Anything left after the digits, such as a sign or a space, makes the whole text invalid.
    if (!take_digits(rest, 18, frame, digits) || !rest.empty()) {
        error = quoted + "is not a frame number or a time (62.5, 62s or 1:02.5)";
        return std::nullopt;
    }
    if (frame == 0 || frame > show_frames) {
        error = quoted +
                (frame == 0 ? "is before the first frame" : "is past the end of the show") + range;
        return std::nullopt;
    }
    return std::uint32_t(frame);
}

std::string moment_text(std::uint32_t frame) {
    // Frame k begins (k - 1) x 1796/125875 s in: rounded up to whole hundredths.
    const std::int64_t scaled = std::int64_t(frame - 1) * vga::frame_rate_den * 100;
    // Adding the divisor less one rounds up. Frame 4381 begins at 6249.4 hundredths and becomes
    // 6250, "1:02.50"; rounding down would name a moment still in frame 4380. A frame lasts over
    // one hundredth, so rounding up never skips past it.
    const std::int64_t hundredths = (scaled + vga::frame_rate_num - 1) / vga::frame_rate_num;
    char text[32];
    std::snprintf(
        text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
        static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    return text;
}

std::string moment_note(std::uint32_t frame) {
    static constexpr const char* acts[] = {"one", "two", "three", "four"};
    return moment_text(frame) + " \u00b7 frame " + std::to_string(frame) + " \u00b7 act " +
           acts[act_of(frame) - 1];
}

}  // namespace vz::seek

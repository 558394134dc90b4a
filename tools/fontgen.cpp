// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the show's 8x16 character set in code page 866 order from a PSF console
// font with a Unicode table, and writes it as a C++ source file.
//
//   vz_fontgen FONT.psf.gz [MORE.psf.gz ...] OUTPUT.cpp
//
// Each byte is mapped through code page 866 to Unicode (01h-1Fh and 7Fh as the PC's
// graphic symbols) and given the glyph of the first font that has that character;
// the later fonts only fill the first one's gaps. A character none of them has gets
// a hollow box and a warning, so a gap is visible, never silent.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 866, bytes 00h-FFh. 00h is left blank.
constexpr std::array<char16_t, 256> cp866 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x0410, 0x0411, 0x0412, 0x0413,
    0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B,
    0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr int glyph_rows = 16;
using Glyph = std::array<std::uint8_t, glyph_rows>;

constexpr Glyph fallback_glyph = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                  0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00, 0x00};

struct PsfFont {
    std::vector<Glyph> glyphs;
    std::map<char32_t, int> glyph_of;  // Unicode character -> glyph number
};

bool read_gzip(const char* path, std::vector<std::uint8_t>& out) {
    gzFile in = gzopen(path, "rb");
    if (in == nullptr) return false;
    std::uint8_t buffer[16384];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    const bool ok = n == 0;
    gzclose(in);
    return ok;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t(d[at + 3]) << 24;
}

// Decodes one UTF-8 character of a PSF2 table; returns false on a malformed one.
bool next_utf8(const std::vector<std::uint8_t>& d, std::size_t& at, std::size_t end, char32_t& c) {
    const std::uint8_t lead = d[at];
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
    if (at + extra >= end) return false;
    c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) c = c << 6 | (d[at + i] & 0x3F);
    at += extra + 1;
    return true;
}

std::string parse_psf(const std::vector<std::uint8_t>& d, PsfFont& font) {
    std::size_t count = 0, header = 0, height = 0, table = 0;
    bool has_table = false, psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        count = (d[2] & 0x01) ? 512 : 256;
        has_table = (d[2] & 0x02) != 0;
        height = d[3];
        header = 4;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
        psf2 = true;
        header = le32(d, 8);
        has_table = (le32(d, 12) & 1) != 0;
        count = le32(d, 16);
        if (le32(d, 20) != glyph_rows || le32(d, 28) != 8) return "not an 8x16 font";
        height = glyph_rows;
    } else {
        return "not a PSF font";
    }
    if (height != glyph_rows) return "not an 8x16 font";
    if (!has_table) return "the font has no Unicode table";
    table = header + count * glyph_rows;
    if (d.size() < table) return "the font file is truncated";
    for (std::size_t g = 0; g < count; ++g) {
        Glyph glyph;
        for (int r = 0; r < glyph_rows; ++r) glyph[r] = d[header + g * glyph_rows + r];
        font.glyphs.push_back(glyph);
    }
    std::size_t at = table;
    for (std::size_t g = 0; g < count && at < d.size(); ++g) {
        bool in_sequence = false;  // only single characters map; sequences are skipped
        if (!psf2) {
            for (; at + 1 < d.size(); at += 2) {
                const char32_t u = d[at] | d[at + 1] << 8;
                if (u == 0xFFFF) {
                    at += 2;
                    break;
                }
                if (u == 0xFFFE)
                    in_sequence = true;
                else if (!in_sequence)
                    font.glyph_of.try_emplace(u, int(g));
            }
        } else {
            while (at < d.size()) {
                if (d[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (d[at] == 0xFE) {
                    in_sequence = true;
                    ++at;
                    continue;
                }
                char32_t u;
                if (!next_utf8(d, at, d.size(), u)) return "the Unicode table is malformed";
                if (!in_sequence) font.glyph_of.try_emplace(u, int(g));
            }
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vz_fontgen FONT.psf[.gz] [MORE.psf[.gz] ...] OUTPUT.cpp\n");
        return 2;
    }
    const char* output = argv[argc - 1];
    std::vector<PsfFont> fonts;
    for (int i = 1; i < argc - 1; ++i) {
        std::vector<std::uint8_t> data;
        if (!read_gzip(argv[i], data)) {
            std::fprintf(stderr, "vz_fontgen: cannot read %s\n", argv[i]);
            return 1;
        }
        PsfFont& font = fonts.emplace_back();
        if (const std::string error = parse_psf(data, font); !error.empty()) {
            std::fprintf(stderr, "vz_fontgen: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
    }

    std::array<Glyph, 256> set{};
    for (int code = 1; code < 256; ++code) {
        const Glyph* glyph = nullptr;
        for (const PsfFont& font : fonts) {
            auto found = font.glyph_of.find(cp866[code]);
            if (found != font.glyph_of.end()) {
                glyph = &font.glyphs[found->second];
                break;
            }
        }
        if (glyph == nullptr) {
            glyph = &fallback_glyph;
            std::fprintf(stderr,
                         "vz_fontgen: warning: no font has a glyph for U+%04X (byte %02Xh)\n",
                         unsigned(cp866[code]), code);
        }
        set[code] = *glyph;
    }

    const std::string temporary = std::string(output) + ".tmp";
    {
        std::ofstream out(temporary);
        out << "// Generated by vz_fontgen; do not edit.\n"
            << "#include \"platform/system_font_data.h\"\n\n"
            << "namespace vz {\n\nconst std::array<std::uint8_t, 4096> vga_font_866 = {\n";
        for (int code = 0; code < 256; ++code) {
            out << "   ";
            for (int r = 0; r < glyph_rows; ++r) {
                char hex[8];
                std::snprintf(hex, sizeof hex, " 0x%02X,", set[code][r]);
                out << hex;
            }
            char comment[16];
            std::snprintf(comment, sizeof comment, "  // %02Xh\n", code);
            out << comment;
        }
        out << "};\n\n}  // namespace vz\n";
        if (!out) {
            std::fprintf(stderr, "vz_fontgen: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output) != 0) {
        std::perror("vz_fontgen: rename");
        return 1;
    }
    return 0;
}

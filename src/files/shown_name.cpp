// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/shown_name.h"

#include <cstdio>

namespace vz::files {

namespace {

// Turns a file name into text for a message, quoting it only when it needs to. A first pass over
// the bytes decides whether the name can stand as it is; a second builds the quoted form. Bytes
// from 0x80 up pass unchanged.
bool plain(unsigned char c) { return c > ' ' && c != 0x7f && c != '\'' && c != '"' && c != '\\'; }

}  // namespace

std::string shown_name(std::string_view name) {
    bool quote = name.empty();
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed, and count
    // as control characters.
    for (const char c : name) quote = quote || !plain(static_cast<unsigned char>(c));
    if (!quote) return std::string(name);
    std::string shown = "'";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                shown += "\\n";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\'':
                shown += "\\'";
                break;
            case '\\':
                shown += "\\\\";
                break;
            default:
                // Spaces and double quotes cause the quoting but are copied unescaped; a bell byte
                // becomes \x07.
                if (byte < ' ' || byte == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(byte));
                    shown += escaped;
                } else {
                    shown += c;
                }
        }
    }
    return shown + "'";
}

std::string shown_output(std::string_view name) {
    return name == "-" ? "standard output" : shown_name(name);
}

}  // namespace vz::files

// SPDX-License-Identifier: GPL-3.0-or-later
// A file name as a message shows it: on one line, and unable to drive the
// terminal it is printed on.
#pragma once

#include <string>
#include <string_view>

namespace vz::files {

// The name as it is when it holds nothing but printable characters (UTF-8
// included) other than quotes, backslashes and spaces; otherwise in single
// quotes with control bytes, quotes and backslashes escaped C-style ('\n',
// '\x1b'). An empty name is ''.
std::string shown_name(std::string_view name);

// As shown_name(), with "-" shown as "standard output".
std::string shown_output(std::string_view name);

}  // namespace vz::files

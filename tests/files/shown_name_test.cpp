// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/shown_name.h"

#include <gtest/gtest.h>

namespace vz::files {
namespace {

TEST(ShownName, NamesThatCouldMisleadAreQuotedWithTheirControlBytesEscaped) {
    struct Case {
        std::string name, shown;
    };
    // The NUL case passes its length, 3 + 1 + 4 = 8, because a string built from the bare literal
    // would stop at the NUL.
    const Case cases[] = {
        {"/tmp/h.txt", "/tmp/h.txt"},
        {"caf\xc3\xa9.mkv", "caf\xc3\xa9.mkv"},  // UTF-8 is printable
        {"", "''"},
        {"a b", "'a b'"},
        {"two\nlines", "'two\\nlines'"},
        {"\x1b[31mred", "'\\x1b[31mred'"},  // would recolour the terminal
        {"it's", "'it\\'s'"},
        {"back\\slash", "'back\\\\slash'"},
        {std::string("nul\0byte", 8), "'nul\\x00byte'"},
        {"del\x7f", "'del\\x7f'"},
    };
    // Failures are labelled with the escaped form, so a raw name's control bytes are not used as
    // the label.
    for (const Case& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace vz::files

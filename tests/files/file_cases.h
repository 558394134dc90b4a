// SPDX-License-Identifier: GPL-3.0-or-later
// What the file tests share: a folder per test, reading a file back, and a
// child process that runs as an ordinary user or with a cap on file sizes
// (support/in_child.h).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/in_child.h"
#include "support/test_folder.h"

namespace vz::files {

inline std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::in_child;
using test::other_group;
using test::other_user;

}  // namespace vz::files

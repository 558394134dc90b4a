// SPDX-License-Identifier: GPL-3.0-or-later
// What the capture tests share: a folder of their own per test, and a child
// process whose file writes fail beyond a size, as on a disk that has filled up.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/in_child.h"
#include "support/test_folder.h"

namespace vz::capture {

struct CaptureFiles : test::TestFolder {
    static std::vector<unsigned char> contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Runs `body` in a child process in which writes past `bytes` of any file fail
// with EFBIG; returns what `body` returned, or -1 if the child did not exit.
inline int with_file_size_limit(rlim_t bytes, const std::function<int()>& body) {
    return test::in_child(body, uid_t(-1), bytes);
}

}  // namespace vz::capture

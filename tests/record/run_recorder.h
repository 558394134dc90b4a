// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real vozizora-record (the build gives its path as VOZIZORA_RECORD),
// each test in a folder of its own, as ctest may run several at once.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_folder.h"

namespace vz::record {

struct Result {
    int status;
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the real executable, standard output and error to files (standard
// output closed when `stdout_closed`).
inline Result record(const std::string& args, const std::string& shell_prefix = "",
                     bool stdout_closed = false) {
    const char* exe = VOZIZORA_RECORD;
    // Named per test and process: ctest runs several tests at once, and other
    // builds on the machine may be running the same ones.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto dir = std::filesystem::temp_directory_path();
    const std::string id = name + "-" + std::to_string(getpid());
    const auto out = dir / ("vz-record-" + id + ".out"), err = dir / ("vz-record-" + id + ".err");
    const std::string command = shell_prefix + "'" + exe + "' " + args +
                                (stdout_closed ? std::string(" >&-") : " >'" + out.string() + "'") +
                                " 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

// As record(), with writes beyond `blocks` of the shell's file-size unit
// failing (EFBIG), as on a disk that has filled up; the SIGXFSZ such a write
// sends is left to the recorder unless `ignored` by its parent.
inline Result record_limited(int blocks, const std::string& args, bool ignored) {
    return record(args,
                  "ulimit -f " + std::to_string(blocks) + "; " + (ignored ? "trap '' XFSZ; " : ""));
}

// The prefix that runs a command as an ordinary user, or "" when this process
// cannot switch (it then is one, or the tests skip what needs it).
inline std::string as_ordinary_user() {
    return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

using RecorderRun = test::TestFolder;

}  // namespace vz::record

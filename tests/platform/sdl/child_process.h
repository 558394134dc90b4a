// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program the way a terminal would, with a chosen environment and
// standard output, and collects what it printed and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vz::testing_support {

enum class StdoutMode { pipe, closed, broken_pipe };

struct ChildOptions {
    // nullopt: removed from the environment.
    std::map<std::string, std::optional<std::string>> environment;
    StdoutMode stdout_mode = StdoutMode::pipe;
    std::string stdout_file;  // not "": standard output opened on this file instead
};

struct ChildResult {
    bool timed_out = false;
    bool exited = false;  // false: ended by a signal
    int status = -1;      // exit status or signal number
    std::string out;
    std::string err;
};

class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the end, reading its output; a child still running after
    // `timeout` is killed and reported as timed out.
    ChildResult wait(std::chrono::milliseconds timeout);

private:
    void drain(int timeout_ms);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
    int wait_status_ = 0;
    ChildResult result_;
};

// The full path of a program on PATH, or nothing.
std::optional<std::string> find_on_path(const std::string& name);

}  // namespace vz::testing_support

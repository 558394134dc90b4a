// SPDX-License-Identifier: GPL-3.0-or-later
// A child process for tests that need another user or a full disk: runs a
// body there and hands back what it returned.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace vz::test {

// An ordinary user's ids (no account is needed to switch to them).
constexpr uid_t other_user = 65534;
constexpr gid_t other_group = 65534;

// Runs `body` in a child process and returns what it returned, or -1 if the
// child did not exit. `user`: as that user and group (needs root).
// `file_bytes`: writes past that many bytes of any file fail with EFBIG, as on
// a disk that has filled up.
inline int in_child(const std::function<int()>& body, uid_t user = uid_t(-1),
                    rlim_t file_bytes = RLIM_INFINITY) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{file_bytes, file_bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        if (user != uid_t(-1) &&
            (setgroups(0, nullptr) != 0 || setresgid(other_group, other_group, other_group) != 0 ||
             setresuid(user, user, user) != 0))
            _exit(101);
        const int result = body();
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vz::test

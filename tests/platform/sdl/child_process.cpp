// SPDX-License-Identifier: GPL-3.0-or-later
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

// Starts a program with redirected standard streams, gathers its output and records how it ended.
// The constructor builds the environment and arguments, forks, and keeps the read ends of two
// pipes. wait then alternates running, which reaps the child without blocking, with drain, which
// reads whatever has arrived. A read end becomes -1 once its stream is finished and reaped_ turns
// true once the exit status is collected; together these decide when waiting is over.
extern char** environ;

namespace vz::testing_support {

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const ChildOptions& options) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // Split at the first '=', so A=b=c gives the name A and the value b=c.
        if (equals != nullptr)
            env[std::string(static_cast<const char*>(*entry), equals)] = equals + 1;
    }
    for (const auto& [name, value] : options.environment) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    // Pointers are taken only after entries is complete, since a growing vector moves its strings.
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    if (options.stdout_mode == StdoutMode::broken_pipe) {
        // Nobody will ever read: the child's first write fails with EPIPE.
        close(out[0]);
        out[0] = -1;
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        dup2(err[1], STDERR_FILENO);
        // Standard input first, so that a standard output closed below stays
        // closed rather than becoming this read-only descriptor.
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) close(null);
        // A file takes precedence over stdout_mode. It must already exist, as O_WRONLY alone
        // creates nothing.
        if (!options.stdout_file.empty()) {
            const int file = open(options.stdout_file.c_str(), O_WRONLY);
            if (file < 0) _exit(126);
            dup2(file, STDOUT_FILENO);
        } else if (options.stdout_mode == StdoutMode::closed) {
            close(STDOUT_FILENO);
        } else {
            dup2(out[1], STDOUT_FILENO);
        }
        // Drops the pipe ends left over after dup2. With standard output closed or on a file, the
        // parent then sees its pipe end at once.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held a write end, its reads would never report the end of the stream.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

Child::~Child() {
    if (!reaped_ && pid_ > 0) {
        // Only an unreaped pid is signalled, because the system may reuse a reaped one.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

bool Child::running() {
    if (reaped_) return false;
    if (waitpid(pid_, &wait_status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

void Child::drain(int timeout_ms) {
    pollfd fds[2];
    int count = 0;
    for (int fd : {out_, err_})
        if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    if (count == 0) {
        // With both streams finished there is nothing to poll, and the pause keeps wait from
        // spinning until the child exits.
        usleep(timeout_ms * 1000);
        return;
    }
    if (poll(fds, count, timeout_ms) <= 0) return;
    for (int i = 0; i < count; ++i) {
        // A pipe whose writer has gone may report POLLHUP without POLLIN; the read then returns 0
        // and the stream is closed below.
        if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        std::string& into = fds[i].fd == out_ ? result_.out : result_.err;
        if (n > 0) {
            into.append(buffer, std::size_t(n));
        } else {
            close(fds[i].fd);
            (fds[i].fd == out_ ? out_ : err_) = -1;
        }
    }
}

ChildResult Child::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Goes on after the exit until both streams end, so the last output is kept. Reading meanwhile
    // keeps a full pipe from blocking the child.
    while (running() || out_ >= 0 || err_ >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Asked again because the child may just have ended; then its real status is reported,
            // not a timeout.
            if (running()) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &wait_status_, 0);
                reaped_ = true;
                result_.timed_out = true;
            }
            break;
        }
        drain(20);
    }
    if (!result_.timed_out) {
        result_.exited = WIFEXITED(wait_status_);
        result_.status = result_.exited ? WEXITSTATUS(wait_status_) : WTERMSIG(wait_status_);
    }
    return result_;
}

std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string dirs = path;
    std::size_t start = 0;
    // For "/usr/bin:/bin" start is 0, then 9, then 14, which is past the size of 13 and ends the
    // loop.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace vz::testing_support

#include "record/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace vz::record {

namespace {

// A signal handler can only reach the process through a value like this.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int signal) { stop_signal.store(signal, std::memory_order_relaxed); }

}  // namespace

ClosedStreams reopen_closed_standard_streams() {
    ClosedStreams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        if (fd == STDOUT_FILENO) closed.output = true;
        if (fd == STDERR_FILENO) closed.error = true;
        // open() takes the lowest free number, which is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::abort();  // nothing else can make this process safe to run
    }
    return closed;
}

int write_console(std::FILE* stream, std::string_view text) {
    errno = 0;
    const bool wrote = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) == 0 && wrote && std::ferror(stream) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

void watch_signals() {
    struct sigaction stop {};
    stop.sa_handler = note_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no SA_RESTART: a write blocked on a pipe gives up
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}

int interruption() { return stop_signal.load(std::memory_order_relaxed); }

void end_by(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // if the signal's default action did not end the process
}

}  // namespace vz::record

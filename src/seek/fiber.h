// SPDX-License-Identifier: GPL-3.0-or-later
// A body of code with a stack of its own, that can stop part way and go on
// later, on another thread if need be: a parked show waits on one. Nothing
// thrown ever crosses from one stack to the other: what the body throws is
// caught on its own stack and thrown again by resume() on the resumer's.
#pragma once

#include <ucontext.h>
#include <cstddef>
#include <exception>
#include <functional>

namespace vz::seek {

class Fiber {
public:
    // Address space only: the pages the body touches are all it costs.
    static constexpr std::size_t stack_bytes = std::size_t(8) << 20;

    // Makes the stack; the body does not start until the first resume().
    explicit Fiber(std::function<void()> body);
    // Frees the stack. A body stopped part way is dropped where it stands:
    // nothing on its stack is unwound or destroyed.
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Runs the body until it suspends or ends; throws again what ended it, if
    // anything did. Not once it is done.
    void resume();
    // From inside the body: back to the resume() that ran it.
    void suspend();
    bool done() const { return done_; }
    // The bytes of stack the body has touched (a page that is resident).
    std::size_t stack_touched() const;

private:
    static void entry(unsigned high, unsigned low);
    void run();
    // Switches from `from` to `to`; `leaving_for_good` on the body's last.
    void switch_to(ucontext_t& from, const ucontext_t& to, const void* to_bottom,
                   std::size_t to_size, bool leaving_for_good);
    void arrived();

    std::function<void()> body_;
    void* stack_ = nullptr;  // with an unwritable guard page at its low end
    ucontext_t fiber_{};
    ucontext_t resumer_{};
    // The resumer's stack, as the address sanitizer is told of switches.
    const void* resumer_bottom_ = nullptr;
    std::size_t resumer_size_ = 0;
    void* fake_stack_ = nullptr;
    bool done_ = false;
    std::exception_ptr thrown_;
};

}  // namespace vz::seek

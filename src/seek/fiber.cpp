// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VZ_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VZ_FIBER_ASAN 1
#endif
#endif
#ifdef VZ_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace vz::seek {
namespace {

std::size_t page_bytes() { return std::size_t(sysconf(_SC_PAGESIZE)); }

}  // namespace

Fiber::Fiber(std::function<void()> body) : body_(std::move(body)) {
    stack_ = mmap(nullptr, stack_bytes, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack_ == MAP_FAILED) throw std::bad_alloc();
    // An overflow faults on the guard page instead of writing past the stack.
    mprotect(stack_, page_bytes(), PROT_NONE);
    getcontext(&fiber_);
    fiber_.uc_stack.ss_sp = static_cast<char*>(stack_) + page_bytes();
    fiber_.uc_stack.ss_size = stack_bytes - page_bytes();
    fiber_.uc_link = nullptr;
    // makecontext passes ints: the object's address in two halves.
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    makecontext(&fiber_, reinterpret_cast<void (*)()>(&Fiber::entry), 2, unsigned(self >> 32),
                unsigned(self & 0xFFFFFFFFu));
}

Fiber::~Fiber() {
#ifdef VZ_FIBER_ASAN
    // A body dropped part way leaves its frames' red zones marked.
    ASAN_UNPOISON_MEMORY_REGION(stack_, stack_bytes);
#endif
    munmap(stack_, stack_bytes);
}

void Fiber::entry(unsigned high, unsigned low) {
    reinterpret_cast<Fiber*>((std::uintptr_t(high) << 32) | low)->run();
}

void Fiber::run() {
    arrived();
    try {
        body_();
    } catch (...) {
        thrown_ = std::current_exception();
    }
    // Out of the handler before the switch: the exception in flight belongs
    // to this thread's bookkeeping, which must be left as it was found.
    done_ = true;
    switch_to(fiber_, resumer_, resumer_bottom_, resumer_size_, true);
    std::abort();  // never resumed once done
}

void Fiber::arrived() {
#ifdef VZ_FIBER_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &resumer_bottom_, &resumer_size_);
#endif
}

void Fiber::switch_to(ucontext_t& from, const ucontext_t& to,
                      [[maybe_unused]] const void* to_bottom, [[maybe_unused]] std::size_t to_size,
                      [[maybe_unused]] bool leaving_for_good) {
#ifdef VZ_FIBER_ASAN
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(leaving_for_good ? nullptr : &fake_stack, to_bottom, to_size);
#endif
    swapcontext(&from, &to);
#ifdef VZ_FIBER_ASAN
    // Back on this stack: the fiber learns where its resumer's stack is now
    // (another thread's, perhaps); the resumer needs nothing of the fiber's.
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    if (&from == &fiber_) {
        resumer_bottom_ = bottom;
        resumer_size_ = size;
    }
#endif
}

void Fiber::resume() {
    switch_to(resumer_, fiber_, fiber_.uc_stack.ss_sp, fiber_.uc_stack.ss_size, false);
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void Fiber::suspend() { switch_to(fiber_, resumer_, resumer_bottom_, resumer_size_, false); }

std::size_t Fiber::stack_touched() const {
    const std::size_t page = page_bytes();
    std::vector<unsigned char> resident(stack_bytes / page);
    if (mincore(stack_, stack_bytes, resident.data()) != 0) return 0;
    std::size_t pages = 0;
    for (const unsigned char r : resident) pages += r & 1;
    return pages * page;
}

}  // namespace vz::seek

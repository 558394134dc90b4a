// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing is allocated or freed while the show plays. Every allocation of this
// test program goes through the counting operator new below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "driver/demo.h"
#include "platform/headless.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* counted_allocation(std::size_t size) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}

void* operator new(std::size_t size) {
    if (void* p = counted_allocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size);
}

// The replacements pair malloc with free; GCC cannot see that through operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vz {
namespace {

TEST(Show, AllocatesNothingWhilePlaying) {
    for (std::uint32_t esc : {0u, 2200u, 99999u}) {  // Esc at once, in a bump run, never
        HeadlessPc pc({{esc, 0x01}});
        auto show = std::make_unique<Show>(pc);
        const long before = allocations;
        demo_main(*show);
        EXPECT_EQ(allocations - before, 0) << "Esc at " << esc;
        EXPECT_EQ(pc.printed(), ".done.");
    }
}

}  // namespace
}  // namespace vz

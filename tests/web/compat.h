// SPDX-License-Identifier: GPL-3.0-or-later
// What the core's tests take from C++20 that Debian's emscripten (clang 14,
// libc++ 13) lacks, for the WebAssembly build of those tests only: std::bit_cast,
// and make_unique of the show's record, an aggregate (parenthesised aggregate
// initialisation came in clang 16).
#pragma once

#include <bit>
#include <memory>
#include <type_traits>

#include "driver/show.h"

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

namespace std {
// More specialised than the library's make_unique for an lvalue platform, so
// chosen over it; builds the record with braces.
template <class T, class P>
requires is_same_v<T, vz::Show> unique_ptr<vz::Show> make_unique(P& platform) {
    return unique_ptr<vz::Show>(new vz::Show{platform});
}
}  // namespace std

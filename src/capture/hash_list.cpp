// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/hash_list.h"

#include <xxhash.h>

#include <cerrno>
#include <cstdio>

#include "capture/capture_error.h"

namespace vz::capture {

void HashList::frame(std::uint32_t number, const Surface& screen, const Dac& dac) {
    screen_hash_ = XXH64(screen.data(), screen.size(), 0);
    dac_hash_ = XXH64(dac.data(), dac.size(), 0);
    line(number);
}

void HashList::repeat(std::uint32_t number, const Surface&, const Dac&) { line(number); }

void HashList::line(std::uint32_t number) {
    errno = 0;
    // A reader that went away or a full disk ends the list at once.
    if (std::fprintf(file_.get(), "%u %016llx %016llx\n", number, screen_hash_, dac_hash_) < 0)
        file_.fail(errno);
}

void HashList::finish(std::uint32_t) { file_.finish(); }

}  // namespace vz::capture

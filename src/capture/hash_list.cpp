#include "capture/hash_list.h"

#include <xxhash.h>

#include <cstdio>

#include "capture/capture_error.h"

namespace vz::capture {

void HashList::frame(std::uint32_t number, const Surface& screen, const HeadlessPc::Dac& dac) {
    const auto screen_hash = static_cast<unsigned long long>(XXH64(screen.data(), screen.size(), 0));
    const auto dac_hash = static_cast<unsigned long long>(XXH64(dac.data(), dac.size(), 0));
    std::fprintf(file_.get(), "%u %016llx %016llx\n", number, screen_hash, dac_hash);
}

void HashList::finish(std::uint32_t) {
    std::string error;
    if (!file_.finish(error)) throw CaptureError(error);
}

}  // namespace vz::capture

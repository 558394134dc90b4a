// SPDX-License-Identifier: GPL-3.0-or-later
// Tests run once on every instruction set this processor executes:
//   struct BlurOn : ::testing::TestWithParam<Isa> {};
//   TEST_P(BlurOn, ...) { kernels_for(GetParam()).soften_and_darken(s); }
//   INSTANTIATE_ON_EVERY_ISA(BlurOn);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/isa.h"
#include "driver/kernels.h"
#include "support/printers.h"

namespace vz {

namespace test {

inline std::vector<Isa> isas_that_run() {
    std::vector<Isa> isas;
    for (const Isa isa : built_isas())
        if (isa_runs(isa)) isas.push_back(isa);
    return isas;
}

inline std::string isa_test_name(const ::testing::TestParamInfo<Isa>& info) {
    return isa_name(info.param);
}

}  // namespace test
}  // namespace vz

#define INSTANTIATE_ON_EVERY_ISA(suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(EveryIsa, suite, ::testing::ValuesIn(::vz::test::isas_that_run()), \
                             ::vz::test::isa_test_name)

#include "driver/demo.h"

namespace vz {

void act_two(Show& /*show*/) {}

}  // namespace vz

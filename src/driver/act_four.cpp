#include "driver/demo.h"

namespace vz {

void act_four(Show& /*show*/) {}

}  // namespace vz

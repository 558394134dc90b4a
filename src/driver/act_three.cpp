#include "driver/demo.h"

namespace vz {

void act_three(Show& /*show*/) {}

}  // namespace vz

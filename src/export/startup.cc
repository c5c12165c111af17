#include "startup.h"

namespace promsplit {

void Startup() {}

}  // namespace promsplit

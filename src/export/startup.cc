#include "startup.h"

#include "metrics/set.h"
#include "query/regexp_cache.h"

namespace promsplit {

void Startup() {
  // The registry first: creating the cache registers its gauges there.
  metrics::DefaultSet();
  RegexpCacheInstance();
}

}  // namespace promsplit

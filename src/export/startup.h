#ifndef PROMSPLIT_EXPORT_STARTUP_H_
#define PROMSPLIT_EXPORT_STARTUP_H_

namespace promsplit {

// Builds the process-wide state before the first call does its work: the
// metric registry, then the regular-expression cache with its gauges. The
// name and operator tables are constant data and need no step of their own.
void Startup();

}  // namespace promsplit

#endif  // PROMSPLIT_EXPORT_STARTUP_H_

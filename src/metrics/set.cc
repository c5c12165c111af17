/*
 * Keeps named gauges in a registry guarded by mu. NewGauge checks the name, then records the gauge
 * twice: in a map for lookup by name and in a vector that keeps registration order. Reads copy the
 * vector under the lock and then work on the copy. A process-wide set is built lazily behind
 * double-checked locking, and it is freed only by ReleaseDefaultSet.
 */
#include "metrics/set.h"

#include <atomic>
#include "base/static_mutex.h"

#include "base/format.h"
#include "metrics/validator.h"

namespace promsplit::metrics {

Gauge* Set::NewGauge(std::string_view name, std::function<double()> f) {
  if (!f) Fatal("f cannot be nil");
  Arena arena;
  if (Status st = validateMetric(name, arena); !st.ok()) {
    Fatal(Sprintf("invalid metric name %q: %s", {name, st.message()}));
  }
  // The gauge is built before mu is taken, and its shared_ptr is held by both the map and the
  // vector.
  namedMetric nm{std::string(name), std::make_shared<Gauge>(std::move(f))};
  std::unique_lock<std::mutex> lock(mu);
  if (m.count(nm.name) != 0) {
    // Released first so that whatever runs while the process ends cannot
    // block on the set.
    lock.unlock();
    Fatal(Sprintf("metric %q is already registered", {name}));
  }
  m.emplace(nm.name, nm);
  a.push_back(nm);
  return nm.metric.get();
}

Gauge* Set::GetGauge(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mu);
  auto it = m.find(std::string(name));
  return it == m.end() ? nullptr : it->second.metric.get();
}

// The copy lets callers iterate without mu, and its shared_ptr copies keep each gauge alive for as
// long as the copy is used.
std::vector<Set::namedMetric> Set::snapshot() const {
  std::lock_guard<std::mutex> lock(mu);
  return a;
}

std::vector<std::string> Set::ListMetricNames() const {
  std::vector<std::string> names;
  for (const namedMetric& nm : snapshot()) names.push_back(nm.name);
  return names;
}

void Set::WritePrometheus(std::string& w) const {
  // Callbacks run outside mu: they may take locks of their own.
  for (const namedMetric& nm : snapshot()) nm.metric->marshalTo(nm.name, w);
}

std::unique_ptr<Set> NewSet() {
  return std::make_unique<Set>();
}

namespace {

StaticMutex defaultSetMu;
std::atomic<Set*> defaultSet{nullptr};

}  // namespace

Set& DefaultSet() {
  // The acquire load pairs with the release store below, so a non-null pointer always shows a
  // fully built Set.
  if (Set* set = defaultSet.load(std::memory_order_acquire)) return *set;
  std::lock_guard<StaticMutex> lock(defaultSetMu);
  // Relaxed is enough here because the mutex already orders this load after any earlier store.
  Set* set = defaultSet.load(std::memory_order_relaxed);
  if (set == nullptr) {
    set = new Set();
    defaultSet.store(set, std::memory_order_release);
  }
  return *set;
}

void ReleaseDefaultSet() {
  std::lock_guard<StaticMutex> lock(defaultSetMu);
  // The exchange clears the pointer before the delete, so a later DefaultSet finds null and builds
  // a fresh set.
  delete defaultSet.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace promsplit::metrics

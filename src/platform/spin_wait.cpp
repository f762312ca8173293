// AdaptiveSpin: the affinity check and the mean answer time per kind.
#include "platform/spin_wait.h"

#include <sched.h>

#include <algorithm>

namespace shiptab {
namespace {
// The affinity mask is read again after this many budgets (it may change
// under a running process: taskset -p).
constexpr uint32_t kRecheckEvery = 256;
}  // namespace

int ProcessorsAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

AdaptiveSpin::AdaptiveSpin(Duration longest) : longest_(longest), processors_(ProcessorsAllowed()) {}

AdaptiveSpin::Duration AdaptiveSpin::Budget(int kind, bool slow) {
  if (++calls_ % kRecheckEvery == 0) processors_ = ProcessorsAllowed();
  if (processors_ < 2 || slow) return Duration::zero();
  int64_t mean = mean_[static_cast<size_t>(Slot(kind))];
  // Unknown kinds get one look of the longest spin; a kind answered on
  // average within the bound gets twice its mean (most answers fall in it),
  // the others none.
  if (mean == 0) return longest_;
  if (mean > longest_.count()) return Duration::zero();
  return std::min(longest_, Duration(2 * mean));
}

void AdaptiveSpin::Missed(int kind) {
  int64_t& mean = mean_[static_cast<size_t>(Slot(kind))];
  mean = std::max<int64_t>(mean, 2 * longest_.count());
}

void AdaptiveSpin::Saw(int kind, Duration waited) {
  int64_t& mean = mean_[static_cast<size_t>(Slot(kind))];
  // A long wait (the other side idle, a slow disk) counts as a few spins
  // worth, so that the kind spins again soon after its answers are quick.
  int64_t ns = std::clamp<int64_t>(waited.count(), 1, 4 * longest_.count());
  mean = mean == 0 ? ns : mean + (ns - mean) / 8;
  if (mean == 0) mean = 1;
}

}  // namespace shiptab

// When a process waiting for another's answer may look for it without
// sleeping (a short spin of non-blocking polls) and for how long. A spin
// pays only where the answer comes within a few tens of microseconds and the
// other side runs on a processor of its own meanwhile; elsewhere it only
// burns time the other side needs. So a spin is never made when the
// process may run on one processor only (its affinity mask), nor for a
// request the caller knows waits for the disk, and its bound follows the
// answer times actually seen, per kind of request: a kind whose answers
// take longer than the longest spin is waited for asleep, and so is one
// whose last spin ran out before its answer came. Touches only the
// process's affinity mask (read) and the clock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace shiptab {

// The number of processors the process may run on now (sched_getaffinity);
// 1 when it cannot be read.
int ProcessorsAllowed();

class AdaptiveSpin {
 public:
  using Duration = std::chrono::nanoseconds;
  static constexpr int kKinds = 64;

  // `longest`: the longest spin ever made.
  explicit AdaptiveSpin(Duration longest);

  // How long to look for the answer of a request of kind `kind` (0 to
  // kKinds - 1; others share the last) before sleeping; zero for no spin.
  // `slow`: the request waits for the disk (a durable change, a commit).
  Duration Budget(int kind, bool slow);

  // The answer of a request of kind `kind` came `waited` after it was sent.
  void Saw(int kind, Duration waited);
  // A spin of kind `kind` ran out before the answer came: the kind is
  // waited for asleep until answers seen bring its mean down again (a spin
  // that keeps the other side off a shared processor would otherwise only
  // make itself longer).
  void Missed(int kind);

 private:
  static int Slot(int kind) { return kind < 0 || kind >= kKinds ? kKinds - 1 : kind; }

  Duration longest_;
  // Mean answer time per kind, in nanoseconds (exponential, weight 1/8);
  // 0 while none was seen.
  std::array<int64_t, kKinds> mean_{};
  int processors_ = 1;
  uint32_t calls_ = 0;
};

}  // namespace shiptab

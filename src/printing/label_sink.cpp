// The memory label sink and the process's active label sink.
#include "printing/label_sink.h"

#include <utility>

namespace shiptab {
namespace {

// Keeps the process's one active sink in a function-local static, made on first use and owned here
// until replaced, and records runs in memory with failures on demand.
std::unique_ptr<LabelSink>& ActiveSinkSlot() {
  static std::unique_ptr<LabelSink> sink;
  return sink;
}

}  // namespace

void MemoryLabelSink::Add(const LabelFields& label) {
  if (failAdd_) {
    const FailureKind kind = *failAdd_;
    failAdd_.reset();
    ++failures_;
    throw PlatformFailure(kind);
  }
  if (!inRun()) {
    runs_.push_back(Run{"Labels", {label}, true});
    return;
  }
  runs_.back().labels.push_back(label);
}

void MemoryLabelSink::FinishRun() {
  if (failRunEnd_) {
    const FailureKind kind = *failRunEnd_;
    // Disarmed before the throw, so a retry succeeds. The throw also keeps EndRun from lowering
    // its depth, which leaves the run open.
    failRunEnd_.reset();
    ++failures_;
    throw PlatformFailure(kind);
  }
  if (!runs_.empty()) runs_.back().delivered = true;
}

LabelSink* ActiveLabelSink() { return ActiveSinkSlot().get(); }

std::unique_ptr<LabelSink> SetActiveLabelSink(std::unique_ptr<LabelSink> sink) {
  // Moved out first, since assigning over it would destroy the old sink.
  std::unique_ptr<LabelSink> previous = std::move(ActiveSinkSlot());
  ActiveSinkSlot() = std::move(sink);
  return previous;
}

}  // namespace shiptab

// The label printer as the system sees it: a sink of shipping labels and COD
// tags given as their fields (who ships, to whom, the reference, the amount
// to collect), not as printed lines, so that a 4 x 6 in thermal label or a
// label PDF can lay each one out for itself. Labels come in runs (one run of
// labels, one run of COD tags) that the sink delivers whole, like the jobs
// of printing/printer_port.h: a run is begun, filled, handed over before an
// alignment question, and ended; a delivery that fails throws
// PlatformFailure and is tried again whole by the next end or hand-over.
// The ZPL and PDF sinks are in printing/zpl_label.h and printing/pdf_label.h;
// the memory sink here keeps the runs for tests. One sink may be active for
// the process; without one, labels go to the printer port as text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace shiptab {

// One label. Text is code page 437, without trailing blanks; an empty
// field is not printed.
struct LabelFields {
  enum class Kind { kShippingLabel, kCodTag };
  Kind kind = Kind::kShippingLabel;
  // The shipper: name, address, city line, UPS shipper number.
  std::string shipperName;
  std::string shipperAddress;
  std::string shipperCityStateZip;
  std::string shipperNumber;
  // The consignee.
  std::string company;
  std::string attention;
  std::string address;
  std::string city;
  std::string state;
  std::string zip;      // ZIP or postal code, also the data of its barcode
  std::string country;  // "CANADA" for a province written out on a shipping label, else empty
  std::string reference;  // the package's reference, also the data of its barcode
  // COD tags only.
  std::string codAmount;  // the amount to collect, with two decimals ("125.50")
  std::string instructions;
  std::string altControl;
  std::string shipDate;  // as the operator typed it (MM-DD-YYYY)

  bool operator==(const LabelFields&) const = default;
};

class LabelSink {
 public:
  virtual ~LabelSink() = default;
  // Opens a run titled `title` ("Shipping labels", "COD tags"); only the
  // outermost of nested Begin/End pairs counts. Never throws.
  void BeginRun(const std::string& title) {
    if (depth_++ > 0) return;
    title_ = title;
    StartRun(title);
  }
  // Closes the run of the matching BeginRun; the outermost delivers it (an
  // empty run delivers nothing). Throws PlatformFailure when it cannot: the
  // run then stays open with every label, and EndRun again tries again.
  void EndRun() {
    if (depth_ == 0) return;
    if (depth_ == 1) FinishRun();
    --depth_;
  }
  // Delivers the labels of the open run so far and goes on with a new run
  // of the same title: before the operator is asked whether a label came
  // out right. Throws as EndRun does; calling it again tries again.
  void HandOverRun() {
    if (depth_ == 0) return;
    FinishRun();
    StartRun(title_);
  }
  bool inRun() const { return depth_ > 0; }

  // Adds `label` to the open run; outside a run it is a run of its own,
  // delivered at once. Throws PlatformFailure where the label goes to a
  // device at once and the device refuses it; adding it again sends it
  // again whole.
  virtual void Add(const LabelFields& label) = 0;
  // Lets go of the device and of an open run (what it holds is delivered
  // as far as it went where that is possible). Never throws.
  virtual void Close() = 0;

 protected:
  virtual void StartRun(const std::string& title) { (void)title; }
  virtual void FinishRun() {}
  // Forgets an open run (Close).
  void DropRun() { depth_ = 0; }
  const std::string& runTitle() const { return title_; }

 private:
  int depth_ = 0;
  std::string title_;
};

// Keeps the runs in memory (tests). FailAdd and FailRunEnd arm one failure
// of the next Add or of the next delivery.
class MemoryLabelSink : public LabelSink {
 public:
  struct Run {
    std::string title;
    std::vector<LabelFields> labels;
    bool delivered = false;
  };

  void Add(const LabelFields& label) override;
  void Close() override {
    ++closes_;
    DropRun();
  }
  void FailAdd(FailureKind kind) { failAdd_ = kind; }
  void FailRunEnd(FailureKind kind) { failRunEnd_ = kind; }
  const std::vector<Run>& runs() const { return runs_; }
  int failures() const { return failures_; }
  int closes() const { return closes_; }

 protected:
  void StartRun(const std::string& title) override { runs_.push_back(Run{title, {}, false}); }
  void FinishRun() override;

 private:
  std::vector<Run> runs_;
  std::optional<FailureKind> failAdd_;
  std::optional<FailureKind> failRunEnd_;
  int failures_ = 0;
  int closes_ = 0;
};

// The label sink of this process; null while labels go to the printer.
LabelSink* ActiveLabelSink();
// Installs `sink` (null: labels go to the printer again) and returns the
// one it replaces.
std::unique_ptr<LabelSink> SetActiveLabelSink(std::unique_ptr<LabelSink> sink);

}  // namespace shiptab

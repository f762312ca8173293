// The process-wide seams a test runs against, installed for one scope: the
// active console, the printer port, the label sink, the printer channel
// (width and failure handler), the record manager transport behind an
// emptied keyword layer, and the fixed date. Each Use... installs one and keeps what it replaced;
// Restore(), and the end of the scope, put every seam back in the reverse
// order, so that no test leaves a console, a port, a transport, a handler or
// a date to the next. Installing a seam again replaces what this guard
// installed, and the end still restores what was there before the first.
// The members are inline: a test links only the seams it uses (a toolkit
// test that installs a console needs no printer and no record manager).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "desk_services/printer_channel.h"
#include "platform/clock.h"
#include "printing/label_sink.h"
#include "printing/printer_port.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "terminal/console.h"

namespace shiptab {

class TestSeams {
 public:
  TestSeams() = default;
  TestSeams(const TestSeams&) = delete;
  TestSeams& operator=(const TestSeams&) = delete;
  ~TestSeams() { Restore(); }

  // Makes `console` the active console; returns it.
  template <typename C>
  C& UseConsole(std::unique_ptr<C> console) {
    C& installed = *console;
    Install<Console>(Seam::kConsole, std::move(console), &SetActiveConsole);
    return installed;
  }

  // Makes `port` the active printer port; returns it.
  template <typename P>
  P& UsePrinterPort(std::unique_ptr<P> port) {
    P& installed = *port;
    Install<PrinterPort>(Seam::kPrinterPort, std::move(port), &SetActivePrinterPort);
    return installed;
  }

  // Makes `sink` the active label sink (null: labels go to the printer
  // port with the other printouts).
  void UseLabelSink(std::unique_ptr<LabelSink> sink) {
    Install<LabelSink>(Seam::kLabelSink, std::move(sink), &SetActiveLabelSink);
  }

  // The printer channel in its start state (width 80, column 0, no failure
  // handler) now and again when restored.
  void ResetPrinterChannel() {
    Printer().Reset();
    Once(Seam::kPrinterChannel, [] { Printer().Reset(); });
  }

  // Puts `transport` behind the keyword layer as it is (null: the socket
  // transport of the program, made on first use). Restoring empties the
  // layer, then puts the first replaced transport back.
  void UseTransport(std::unique_ptr<RecordManagerTransport> transport) {
    Install<RecordManagerTransport>(Seam::kRecordManager, std::move(transport), &SetRecordManagerTransport,
                                    [] { ResetKeywordLayerForTests(); });
  }
  // The same behind an emptied keyword layer: a record manager afresh.
  void UseRecordManager(std::unique_ptr<RecordManagerTransport> transport) {
    ResetKeywordLayerForTests();
    UseTransport(std::move(transport));
  }

  // Today() is `date` until restored (then the real clock again).
  void FixToday(const CalendarDate& date) {
    SetToday(date);
    Once(Seam::kToday, [] { ClearToday(); });
  }

  // Puts every seam back now, the last installed first.
  void Restore() {
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
    undo_.clear();
    installed_.fill(false);
  }

 private:
  enum Seam { kConsole, kPrinterPort, kLabelSink, kPrinterChannel, kRecordManager, kToday, kSeamCount };

  // Records `undo` for `seam` unless this guard has one already.
  void Once(Seam seam, std::function<void()> undo) {
    if (installed_[seam]) return;
    installed_[seam] = true;
    undo_.push_back(std::move(undo));
  }

  // Installs `value` through `set`; the first value it replaced comes back
  // at Restore (after `before`). A later replaced value is one of ours: it goes.
  template <typename T, typename U>
  void Install(Seam seam, std::unique_ptr<U> value, std::unique_ptr<T> (*set)(std::unique_ptr<T>),
               std::function<void()> before = {}) {
    std::unique_ptr<T> replaced = set(std::move(value));
    if (installed_[seam]) return;
    auto kept = std::make_shared<std::unique_ptr<T>>(std::move(replaced));
    Once(seam, [set, kept, before] {
      if (before) before();
      set(std::move(*kept));
    });
  }

  std::vector<std::function<void()>> undo_;
  std::array<bool, kSeamCount> installed_{};
};

}  // namespace shiptab

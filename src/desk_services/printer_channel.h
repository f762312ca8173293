// The printer channel: the one output path of every printout to the active
// printer port (printing/printer_port.h). It keeps the line width and the
// column, ends lines automatically at the width, and sends form feeds and
// the printer-mode control sequences of each printer type. A request (a
// line, a piece of a line, a form feed, a mode change) that the port refuses
// goes to the failure handler the program installed: when the handler
// returns, the request is sent again whole and nothing before it is
// repeated; without a handler, or when the handler throws, the failure goes
// up to the caller. The channel also tells the port where each printout
// begins and ends (Printout below), so that a print queue gets one job and
// a PDF folder one file per printout; the end of a printout is a request
// too, repeated whole after a failure. Shipping labels and COD tags may go
// apart, to a label printer of their own (printing/label_sink.h): the
// channel hands it each label's fields and the runs of labels (LabelRun
// below), with the same failure handling. Also brings in FormatWithMask
// (desk/mask_format.h) for the reports.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desk/mask_format.h"
#include "platform/failure.h"
#include "printing/label_sink.h"
#include "printing/printer_port.h"

namespace shiptab {

// A width at which lines are never ended automatically.
constexpr int kUnlimitedWidth = 255;

class PrinterChannel {
 public:
  // Line width in force (initially 80; reports set 80, 133 or 255 and never
  // set it back). Widths of 255, and of 0 or less, never end a line.
  int width() const { return width_; }
  void SetWidth(int width) { width_ = width; }
  // Printable characters (code 32 or more) sent since the last line end.
  int column() const { return column_; }

  // Sends `text` followed by the line end 13, 10. One request.
  void PrintLine(std::string_view text);
  // Sends `text` without a line end; the next text continues the line. One request.
  void PrintText(std::string_view text);
  // Sends `text` and ends the line exactly once: the line end is left out
  // when the text's last character has just ended the line automatically (a
  // text that fills the width). For lines that may use every column. One request.
  void PrintFullLine(std::string_view text);
  // Sends the form feed, byte 12, with no line end; it is not a column. One request.
  void FormFeed();

  // A printout begins: the requests up to EndPrintout belong to it. A
  // printout begun inside another is part of it.
  void BeginPrintout(const PrintJob& job);
  // The printout ends; the port delivers it. One request.
  void EndPrintout();
  // What the open printout holds so far goes to the printer now, the rest
  // follows as a printout of the same name: before a question about what
  // was printed. One request.
  void HandOverPrintout();

  // True when shipping labels and COD tags go to the active label sink
  // instead of the printer port.
  static bool LabelsApart() { return ActiveLabelSink() != nullptr; }
  // Sends one label's fields to the label sink. One request. Labels apart only.
  void SendLabel(const LabelFields& label);
  // A run of labels on the label sink, as BeginPrintout, EndPrintout and
  // HandOverPrintout are printouts on the port. Labels apart only.
  void BeginLabelRun(const std::string& title);
  void EndLabelRun();
  void HandOverLabelRun();

  // Called with the failure of a refused request: returning asks for the
  // request again, throwing ends it. Empty: the failure is thrown upward.
  using FailureHandler = std::function<void(const PlatformFailure&)>;
  void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

  // Back to the start state: width 80, column 0, no failure handler (tests).
  void Reset() {
    width_ = 80;
    column_ = 0;
    onFailure_ = nullptr;
  }

 private:
  // Sends `text` as one request: the bytes with their automatic line ends go
  // to the port in one write, and the column is kept only once it succeeded.
  void Send(std::string_view text, bool endLine, bool endOnlyIfOpen);
  // Runs `request` on the port until it succeeds or the handler gives up.
  template <typename Request>
  void Attempt(Request&& request);

  int width_ = 80;
  int column_ = 0;
  FailureHandler onFailure_;
};

// The printer channel of this process.
PrinterChannel& Printer();

// One printout on Printer(), from its making to End(). End() is the one
// road of the printout's delivery and of its failure (through the failure
// handler, as every request). A printout that goes out of scope without a
// successful End() (an exception unwinds the stack, or End() itself failed)
// is delivered as far as it went, without the failure handler, and a
// failure of that delivery gives way to the exception under way: the
// destructor never throws.
class Printout {
 public:
  explicit Printout(std::string title, bool keepCopy = false);
  ~Printout();
  Printout(const Printout&) = delete;
  Printout& operator=(const Printout&) = delete;
  void End();

 private:
  bool open_ = true;
};

// One run of shipping labels or COD tags, from its making to End(): a run
// on the label sink when labels are apart, else a Printout on the printer.
// Runs begun inside another are part of it. Going out of scope ends it as
// Printout does, an exception under way included.
class LabelRun {
 public:
  explicit LabelRun(const std::string& title);
  ~LabelRun() noexcept(false);
  LabelRun(const LabelRun&) = delete;
  LabelRun& operator=(const LabelRun&) = delete;
  // What the run holds so far goes to the printer now: before the alignment
  // question. One request.
  void HandOver();
  void End();

 private:
  std::optional<Printout> printout_;  // labels on the printer
  bool open_ = true;
  int exceptions_;
};

// Printer modes.
constexpr int kModeNormal = 1;
constexpr int kModeCompressed = 2;
constexpr int kModeReset = 3;
constexpr int kModeDoubleWidthOn = 4;
constexpr int kModeDoubleWidthOff = 5;

// The control bytes of `mode` for `printerType` (0 Unknown, 1 Epson,
// 2 LaserJet, 3 Okidata, 5 a stored value with its own sequences), without
// the line end; empty for a pair that has none (every mode of type 0, and
// any type or mode outside the table).
std::string PrinterModeSequence(int printerType, int mode);

// Sends the control bytes of `mode` for `printerType` as one printed line
// (the bytes, then 13, 10) through Printer(). For a pair without a sequence
// nothing at all is sent, not even the line end.
void SetPrinterMode(int printerType, int mode);

}  // namespace shiptab

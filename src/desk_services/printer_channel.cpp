// The printer channel, its automatic line ends and the printer modes.
#include "desk_services/printer_channel.h"

#include <initializer_list>

#include "printing/printer_port.h"

namespace shiptab {
namespace {

// Appends code by code, so a 0 in the list stays a byte of the string instead of ending it, as in
// 27, 87, 0.
std::string Bytes(std::initializer_list<int> codes) {
  std::string bytes;
  for (int code : codes) bytes += static_cast<char>(code);
  return bytes;
}

// LaserJet: portrait, medium stroke, pitch mode n, PC-8 symbol set.
std::string LaserJetPitch(char pitchMode) {
  std::string bytes = Bytes({27, 38, 108, 48, 79, 27, 40, 115, 48, 66, 27, 38, 107, 48, 83,
                             27, 40, 49, 48, 85});
  // Position 13 counts from 0 over the list above: two escapes of five bytes, then 27, 38, 107. A
  // byte added before it moves the position.
  bytes[13] = pitchMode;  // the "0" of the pitch escape ESC & k 0 S
  return bytes;
}

}  // namespace

void PrinterChannel::Send(std::string_view text, bool endLine, bool endOnlyIfOpen) {
  for (;;) {
    std::string out;
    out.reserve(text.size() + 4);
    // Each pass lays the text out again from the unchanged column_, so a retry after the handler
    // returns starts where the refused one did.
    int column = column_;
    bool endedByWidth = false;
    for (char ch : text) {
      // Unsigned, so that codes 128 to 255 count as columns instead of turning negative where char
      // is signed.
      const auto code = static_cast<unsigned char>(ch);
      out += ch;
      // Cleared for each character, so after the loop it tells only whether the last one filled
      // the line.
      endedByWidth = false;
      if (code >= 32) {
        ++column;
        // At width 80 the 80th character brings the column to 80 and the line end follows it at
        // once. PrintLine then adds a second line end, PrintFullLine does not.
        if (width_ > 0 && width_ != kUnlimitedWidth && column >= width_) {
          out += "\r\n";
          column = 0;
          endedByWidth = true;
        }
      } else if (code == 13) {
        column = 0;
      } else if (code == 8) {
        if (column > 0) --column;
      }
    }
    // An empty text never sets endedByWidth, so PrintFullLine("") still sends its line end.
    if (endLine && !(endOnlyIfOpen && endedByWidth)) {
      out += "\r\n";
      column = 0;
    }
    try {
      ActivePrinterPort().Write(out);
    } catch (const PlatformFailure& failure) {
      if (!onFailure_) throw;
      onFailure_(failure);
      continue;
    }
    column_ = column;
    return;
  }
}

// The same retry loop as in Send, for requests that leave the column alone. The request is run
// again from its start, so it must bear repeating.
template <typename Request>
void PrinterChannel::Attempt(Request&& request) {
  for (;;) {
    try {
      request();
      return;
    } catch (const PlatformFailure& failure) {
      if (!onFailure_) throw;
      onFailure_(failure);
    }
  }
}

// Not run through Attempt: a failure to begin goes straight to the caller, without the handler.
void PrinterChannel::BeginPrintout(const PrintJob& job) { ActivePrinterPort().BeginJob(job); }
void PrinterChannel::EndPrintout() { Attempt([] { ActivePrinterPort().EndJob(); }); }
void PrinterChannel::HandOverPrintout() { Attempt([] { ActivePrinterPort().HandOverJob(); }); }

void PrinterChannel::SendLabel(const LabelFields& label) { Attempt([&] { ActiveLabelSink()->Add(label); }); }
void PrinterChannel::BeginLabelRun(const std::string& title) { ActiveLabelSink()->BeginRun(title); }
void PrinterChannel::EndLabelRun() { Attempt([] { ActiveLabelSink()->EndRun(); }); }
void PrinterChannel::HandOverLabelRun() { Attempt([] { ActiveLabelSink()->HandOverRun(); }); }

void PrinterChannel::PrintLine(std::string_view text) { Send(text, true, false); }
void PrinterChannel::PrintText(std::string_view text) { Send(text, false, false); }
void PrinterChannel::PrintFullLine(std::string_view text) { Send(text, true, true); }
void PrinterChannel::FormFeed() { Send("\f", false, false); }

// Made on the first call; width, column and failure handler are shared by all callers.
PrinterChannel& Printer() {
  static PrinterChannel channel;
  return channel;
}

Printout::Printout(std::string title, bool keepCopy) {
  Printer().BeginPrintout(PrintJob{std::move(title), keepCopy});
}

Printout::~Printout() {
  if (!open_) return;
  try {
    // Goes to the port directly, because the handler behind EndPrintout may throw ProgramExit,
    // which must not leave this destructor.
    ActivePrinterPort().EndJob();
  } catch (const PlatformFailure&) {
    // The exception under way is the one to report.
  }
}

void Printout::End() {
  if (!open_) return;
  Printer().EndPrintout();
  // Cleared only after success: when EndPrintout throws, the destructor still tries the delivery
  // once more.
  open_ = false;
}

// The count of exceptions already under way is kept, so the destructor can tell one raised during
// this run from an older one.
LabelRun::LabelRun(const std::string& title) : exceptions_(std::uncaught_exceptions()) {
  if (PrinterChannel::LabelsApart()) {
    Printer().BeginLabelRun(title);
  } else {
    // Whether printout_ is filled decides the route of HandOver, End and the destructor for the
    // whole run.
    printout_.emplace(title);
  }
}

LabelRun::~LabelRun() noexcept(false) {
  if (!open_ || printout_) return;  // a printout ends itself
  if (std::uncaught_exceptions() > exceptions_) {
    open_ = false;
    try {
      if (LabelSink* sink = ActiveLabelSink()) sink->EndRun();
    } catch (const PlatformFailure&) {
      // The exception under way is the one to report.
    }
    return;
  }
  // No new exception: an ordinary end, with the failure handler. It may throw, hence
  // noexcept(false).
  End();
}

void LabelRun::HandOver() {
  if (printout_) {
    Printer().HandOverPrintout();
  } else {
    Printer().HandOverLabelRun();
  }
}

void LabelRun::End() {
  if (!open_) return;
  if (printout_) {
    printout_->End();
  } else {
    Printer().EndLabelRun();
  }
  open_ = false;
}

std::string PrinterModeSequence(int printerType, int mode) {
  switch (printerType) {
    case 1:  // Epson
      switch (mode) {
        case kModeNormal: return Bytes({18, 27, 80});
        case kModeCompressed: return Bytes({15});
        case kModeReset: return Bytes({18, 27, 80});
        case kModeDoubleWidthOn: return Bytes({18, 27, 87, 1});
        case kModeDoubleWidthOff: return Bytes({18, 27, 87, 0});
      }
      break;
    case 2:  // LaserJet
      switch (mode) {
        case kModeNormal: return LaserJetPitch('0');
        case kModeCompressed: return LaserJetPitch('2');
        case kModeReset: return Bytes({27, 69});
      }
      break;
    case 3:  // Okidata
      switch (mode) {
        case kModeNormal: return Bytes({30});
        case kModeCompressed: return Bytes({29});
      }
      break;
    case 5:  // a stored value the settings screen does not offer
      switch (mode) {
        case kModeNormal: return Bytes({18});
        case kModeCompressed: return Bytes({15});
        case kModeReset: return Bytes({18});
        case kModeDoubleWidthOn: return Bytes({27, 87, 1});
        case kModeDoubleWidthOff: return Bytes({27, 87, 0});
      }
      break;
  }
  // Reached by unknown types and by modes a type lacks, such as double width on type 2.
  return {};
}

void SetPrinterMode(int printerType, int mode) {
  const std::string sequence = PrinterModeSequence(printerType, mode);
  // Bytes of 32 or more in the sequence count as columns in Send; the line end of PrintLine sets
  // the column back to 0.
  if (!sequence.empty()) Printer().PrintLine(sequence);
}

}  // namespace shiptab

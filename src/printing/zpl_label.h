// Labels in ZPL II for a 4 x 6 in thermal label printer at 203 dpi: each
// label one ^XA ... ^XZ format laid out by printing/label_layout.h, its text
// in the printer's scalable font, its barcodes drawn by the printer from
// ^BC (Code 128). Field data never ends a field early and never carries a
// control byte: with ^FH every ^, ~ and _ is a hex escape, and a code page
// 437 character outside printable ASCII is its UTF-8 bytes (^CI28) as hex
// escapes, so the ZPL itself is printable ASCII. The sink sends each run of
// labels as one printout through a printer port (a print queue's raw job,
// or a file), with the port's failures and retries.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "printing/label_sink.h"
#include "printing/printer_port.h"

namespace shiptab {

// `text` (code page 437) as field data after ^FH.
std::string ZplFieldData(std::string_view text);

// The bars of a Code 128 symbol in subset B holding `characters`
// characters, in modules: start, data, check character and stop.
constexpr int Code128SubsetBModules(size_t characters) { return 11 * static_cast<int>(characters) + 35; }

// The ZPL format of one label, from ^XA to ^XZ and a line end.
std::string ZplOfLabel(const LabelFields& label);

class ZplLabelSink : public LabelSink {
 public:
  explicit ZplLabelSink(std::unique_ptr<PrinterPort> port) : port_(std::move(port)) {}
  // Writes the label's ZPL to the port (in a run, to its printout).
  void Add(const LabelFields& label) override { port_->Write(ZplOfLabel(label)); }
  void Close() override {
    port_->Close();
    DropRun();
  }
  PrinterPort& port() { return *port_; }

 protected:
  void StartRun(const std::string& title) override { port_->BeginJob(PrintJob{title, false}); }
  void FinishRun() override { port_->EndJob(); }

 private:
  std::unique_ptr<PrinterPort> port_;
};

}  // namespace shiptab

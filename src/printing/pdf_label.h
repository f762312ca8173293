// Labels as PDF for when no thermal printer is at hand: one 4 x 6 in page
// per label, laid out by printing/label_layout.h and drawn with cairo in
// DejaVu Sans Bold (fonts-dejavu-core), each line narrowed where it would
// not fit; the barcodes are libzint's bars (printing/barcode.h) drawn to
// scale, their text under them. The sink writes each run of labels as one
// file in a folder, named as the PDF printouts are
// (printing/pdf_printer_port.h: FOLDER/<date>-<time>-<run>.pdf, never
// replacing a file).
#pragma once

#include <string>
#include <vector>

#include "printing/label_sink.h"
#include "platform/status.h"

namespace shiptab {

// Page size of a label, in points.
constexpr double kLabelPageWidth = 288.0;   // 4 in
constexpr double kLabelPageHeight = 432.0;  // 6 in

// The PDF document of `labels`, one page each, titled `title` in its
// metadata. Fails when cairo or libzint cannot make it.
Result<std::string> RenderLabelsPdf(const std::vector<LabelFields>& labels, const std::string& title);

class PdfLabelSink : public LabelSink {
 public:
  explicit PdfLabelSink(std::string folder) : folder_(std::move(folder)) {}
  void Add(const LabelFields& label) override;
  void Close() override;
  const std::string& lastFile() const { return lastFile_; }

 protected:
  void StartRun(const std::string& title) override;
  void FinishRun() override;

 private:
  void Write(const std::string& title, const std::vector<LabelFields>& labels);

  std::string folder_;
  std::vector<LabelFields> labels_;
  std::string lastFile_;
};

}  // namespace shiptab

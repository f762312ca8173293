// COD tags: one tag, the run over the log, and the alignment flag.
#include "print/cod_tag.h"

#include <algorithm>
#include <string>

#include "desk/entry_files.h"
#include "desk_services/printer_channel.h"
#include "print/label_fields.h"
#include "print/label_selection.h"
#include "print/shipping_label.h"
#include "ui/dialogs.h"

namespace shiptab {
namespace {

// Prints COD tags for one entry or for the whole log, as text on the report printer or as fields
// on a label printer of its own. Both actions clear codTagAligned and lead to PrintCodTag, which
// passes over entries with nothing to collect and repeats a tag until the operator accepts it. The
// flag lives in the program state, so one yes covers the tags that follow in the same run. Entries
// are read into state.currentEntry, from which the tag is then built.
constexpr char kCodTagsTitle[] = "COD tags";

// `count` must not be negative: the cast to size_t would turn -1 into a huge length and the string
// constructor would throw.
std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

void PrintEmptyLines(int count) {
  for (int i = 0; i < count; ++i) Printer().PrintLine("");
}

// Reads an entry of the state's current file on key 0 into its current entry.
bool ReadEntry(ProgramState& state, std::string_view operationWord, std::string& keyBuffer) {
  return ReadEntryIntoState(state, kReferenceKey, operationWord, keyBuffer);
}

}  // namespace

void PrintCodTagOnce(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                     const ShipmentEntry& entry, std::string_view shipDate) {
  PrinterChannel& printer = Printer();
  const int printerType = settings.printerType.get();
  if (HasOption(settings, OptionFlag::PackageIdOnCod)) {
    printer.PrintLine("");
    printer.PrintLine(Blanks(10) + "PKG ID " + RawText(entry.REFERENCE) + " " +
                      RawText(shipperNumber.number));
    printer.PrintLine("");
  } else {
    SetPrinterMode(printerType, kModeDoubleWidthOn);
    printer.PrintLine(Blanks(7) + RawText(shipperNumber.number));
    SetPrinterMode(printerType, kModeDoubleWidthOff);
  }

  printer.PrintLine("");
  printer.PrintLine(Blanks(13) + RawText(settings.shipperName));
  printer.PrintLine(Blanks(13) + RawText(settings.shipperAddress));
  printer.PrintLine(Blanks(13) + RawText(settings.shipperCityStateZip));

  const std::string amount = FormatWithMask("####.##", Money(entry.COD.get()));
  printer.PrintLine(Blanks(39) + amount + Blanks(7) + amount);

  PrintEmptyLines(2);
  const std::string altControl = RawText(entry.ALTCONTROL);
  printer.PrintLine(Blanks(13) + altControl + Blanks(29) + altControl);

  printer.PrintLine("");
  std::string instructions = RawText(entry.INSTRUCTIONS);
  // Replacing the bytes instead of dropping them keeps the length, so both dates stay in their
  // columns.
  std::replace(instructions.begin(), instructions.end(), '\0', ' ');
  const std::string date(shipDate);
  printer.PrintLine(Blanks(14) + instructions + Blanks(4) + date + Blanks(5) + date);

  printer.PrintLine("");
  printer.PrintLine(Blanks(13) + RawText(entry.COMPANY));
  const bool nameBlank = NameIsBlank(entry);
  if (!nameBlank) printer.PrintLine(Blanks(13) + RawText(entry.NAME));
  printer.PrintLine(Blanks(13) + RawText(entry.ADDRESS));
  printer.PrintLine(Blanks(13) + CityStateZipText(entry));
  // Makes up for the NAME line left out above: the consignee takes four lines either way, so the
  // lines after it do not shift.
  if (nameBlank) printer.PrintLine("");
  PrintEmptyLines(3);
}

void SendCodTagOnce(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                    const ShipmentEntry& entry, std::string_view shipDate) {
  if (PrinterChannel::LabelsApart()) {
    Printer().SendLabel(CodTagFields(settings, shipperNumber, entry, shipDate));
  } else {
    PrintCodTagOnce(settings, shipperNumber, entry, shipDate);
  }
}

void PrintCodTag(ProgramState& state, std::string_view shipDate) {
  // Tested before the run is opened, so an entry without a COD amount neither starts a run nor
  // uses up the alignment question.
  if (state.currentEntry.COD.get() <= 0) return;
  LabelRun run(kCodTagsTitle);  // within a run of tags, part of the run
  // Answers of no, then yes, print this tag twice; later tags find the flag set and print once.
  for (;;) {
    SendCodTagOnce(state.settings, state.shipperNumber, state.currentEntry, shipDate);
    if (state.codTagAligned) break;
    run.HandOver();  // the tag is on paper before the question
    if (AskYesNo(kCodTagAlignmentQuestion) == 1) {
      state.codTagAligned = true;
      break;
    }
  }
  run.End();
}

void PrintAllCodTags(ProgramState& state, std::string_view shipDate) {
  LabelRun run(kCodTagsTitle);
  if (!PrinterChannel::LabelsApart()) SetPrinterMode(state.settings.printerType.get(), kModeNormal);
  std::string key(kEntryKeys[kReferenceKey].length, ' ');
  // The same key buffer goes from the first read to each next one. A failed read, the end of the
  // file included, ends the loop.
  for (bool read = ReadEntry(state, "LO", key); read; read = ReadEntry(state, "NX", key))
    PrintCodTag(state, shipDate);
  run.End();
}

void PrintAllCodTagsAction(ProgramState& state, std::string_view shipDate) {
  // Cleared here and not in PrintAllCodTags, which would otherwise start with the answer of an
  // earlier run.
  state.codTagAligned = false;
  PrintAllCodTags(state, shipDate);
  std::string key(kEntryKeys[kReferenceKey].length, ' ');
  ReadEntry(state, "LO", key);
}

void PrintOneCodTagAction(ProgramState& state, std::string_view shipDate) {
  state.codTagAligned = false;
  PrintCodTag(state, shipDate);
}

}  // namespace shiptab

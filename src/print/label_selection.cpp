// The label selection, the print-all label loop and the Shipping Labels action.
#include "print/label_selection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "desk_services/printer_channel.h"
#include "print/shipping_label.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"
#include "ui/screen_primitives.h"
#include "ui/tagging_list.h"

namespace shiptab {
namespace {

constexpr char kShippingLabelsTitle[] = "Shipping labels";

// A key buffer of key `keyNumber`'s length, blank.
std::string KeyBufferFor(int16_t keyNumber) {
  return std::string(kEntryKeys[keyNumber].length, ' ');
}

// The window beside the list with its title and key help.
void DrawSelectionWindow() {
  const char* const actions[] = {"Select Labels to Print", "Exit and PRINT Selected Labels",
                                 "Exit With NO Labels Printed"};
  DrawTaggingListWindow(20, "PRINT SELECTED SHIPPING LABELS",
                        {{"You May Review and Select Any Label to Print", 15, 36, 12}}, 17, actions);
}

// Prints the current entry's label and, until `aligned` is set, asks the
// alignment question after it, printing it again on no.
void PrintLabelConfirmed(const ProgramState& state, bool& aligned, LabelRun& run) {
  for (;;) {
    SendShippingLabel(state);
    if (aligned) return;
    run.HandOver();  // the label is on paper before the question
    if (AskYesNo(kLabelAlignmentQuestion) == 1) {
      aligned = true;
      return;
    }
  }
}

}  // namespace

bool ReadEntryIntoState(ProgramState& state, int16_t keyNumber, std::string_view operationWord,
                        std::string& keyBuffer) {
  ShipmentEntry entry = BlankEntry();
  GetByKeyword(state.currentFileName, keyNumber, entry, keyBuffer, "", operationWord);
  if (RecordManagerStatus != rm_status::kSuccess) return false;
  state.currentEntry = entry;
  return true;
}

void SelectLabelsToPrint(ProgramState& state, int index) {
  const auto keyNumber = static_cast<int16_t>(index - 1);
  if (keyNumber < 0 || keyNumber >= kEntryKeyCount) return;

  // The references in the order of the key; element 0 is not read.
  std::vector<std::string> items(1);
  std::string key = KeyBufferFor(keyNumber);
  for (bool read = ReadEntryIntoState(state, keyNumber, "LO", key); read;
       read = ReadEntryIntoState(state, keyNumber, "NX", key)) {
    std::string reference = RawText(state.currentEntry.REFERENCE);
    std::replace(reference.begin(), reference.end(), '\0', ' ');
    items.push_back(reference);
  }

  SavedScreen screen;
  DrawSelectionWindow();
  std::vector<int16_t> tags(items.size(), 0);
  if (!RunTaggingList(22, items, tags)) return;

  bool aligned = false;
  LabelRun run(kShippingLabelsTitle);
  key = KeyBufferFor(keyNumber);
  size_t item = 1;
  for (bool read = ReadEntryIntoState(state, keyNumber, "LO", key); read && item < items.size();
       read = ReadEntryIntoState(state, keyNumber, "NX", key), ++item) {
    if (tags[item] != 0) PrintLabelConfirmed(state, aligned, run);
  }
  run.End();
}

void PrintAllLabels(ProgramState& state) {
  LabelRun run(kShippingLabelsTitle);
  bool aligned = false;
  std::string key = KeyBufferFor(kReferenceKey);
  for (bool read = ReadEntryIntoState(state, kReferenceKey, "LO", key); read;
       read = ReadEntryIntoState(state, kReferenceKey, "NX", key)) {
    PrintLabelConfirmed(state, aligned, run);
  }
  run.End();
}

void PrintShippingLabelsAction(ProgramState& state) {
  if (AskYesNo(kPrintAllLabelsQuestion) == 1) {
    PrintAllLabels(state);
  } else {
    SelectLabelsToPrint(state, state.currentIndex);
  }
  std::string key = KeyBufferFor(kReferenceKey);
  ReadEntryIntoState(state, kReferenceKey, "LO", key);
}

}  // namespace shiptab

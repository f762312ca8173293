// The shipper information screen.
#include "charts/shipper_information_screen.h"

#include <cstring>
#include <span>
#include <string>

#include "charts/additional_charges_screen.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

using namespace settings_screen;

// Edits five text fields of the shipper settings in place and saves them on request.
// EditShipperInformation loads the settings, draws the fields and lets RunFields call EditField
// for one field at a time; FieldBytes maps a field number to its bytes, and EntryText turns them
// into editable text. Because edits go straight into state.settings, the closing ReadSettings is
// what drops unsaved ones.
constexpr char kZipMask[] = "999-99";
constexpr int kFieldColumn = 32;
constexpr int kFieldCount = 5;

constexpr Layout kLayout = {2, 14, 10, 73, "SETUP FOR SHIPPER INFORMATION", 31, 10, 24};

const char* const kLabels[kFieldCount] = {"Shipper       :", "Address       :",
                                          "City/State/Zip:", "Shipper Zone 1:",
                                          "Shipper Zone 2:"};

// The bytes of field 1..5 in the settings.
std::span<char> FieldBytes(ShipperSettings& s, int field) {
  // The span points into the settings themselves, so writing through it changes them. Field 5
  // takes the default branch.
  switch (field) {
    case 1: return s.shipperName;
    case 2: return s.shipperAddress;
    case 3: return s.shipperCityStateZip;
    case 4: return s.originZipLow;
    default: return s.originZipHigh;
  }
}

bool IsZipField(int field) { return field >= 4; }

// The field's text as its editor starts it: bytes never written as blanks,
// and for a ZIP field the mask's "-" in its place.
std::string EntryText(ShipperSettings& s, int field) {
  const std::span<char> bytes = FieldBytes(s, field);
  std::string text(bytes.begin(), bytes.end());
  for (char& ch : text)
    if (ch == '\0') ch = ' ';
  // Index 3 is where the mask "999-99" has its dash, so a stored blank there cannot reach the
  // editor.
  if (IsZipField(field)) text[3] = kZipMask[3];
  return text;
}

// Fields 1 to 5 stand on rows 4 to 8.
int RowOf(int field) { return 3 + field; }

int16_t EditField(ShipperSettings& s, int field, bool& changed) {
  const std::string entry = EntryText(s, field);
  std::string text = entry;
  int16_t exitCode = exit_code::kNone;
  if (IsZipField(field)) {
    EditMaskedField(kFieldExits, text, {.row = RowOf(field), .column = kFieldColumn}, case_mode::kAsTyped,
                    exitCode, kZipMask, kEditedInReverse);
  } else {
    EditText(kFieldExits, static_cast<int>(entry.size()), text, {.row = RowOf(field), .column = kFieldColumn},
             case_mode::kUpper, exitCode, kEditedInReverse);
  }
  if (text != entry) {
    const std::span<char> bytes = FieldBytes(s, field);
    // Pads with blanks or cuts to the field's exact size, so the copy neither reads past the text
    // nor leaves old characters: "ACME" in a 40-byte field gets 36 blanks.
    text.resize(bytes.size(), ' ');
    std::memcpy(bytes.data(), text.data(), bytes.size());
    changed = true;
  }
  return exitCode;
}

}  // namespace

void EditShipperInformation(ProgramState& state) {
  ReadSettings(state);
  // Taken before the first edit, since state.settings itself changes while the fields are edited.
  const ShipperSettings opened = state.settings;
  {
    const Window window(kLayout);
    for (int field = 1; field <= kFieldCount; ++field) {
      WriteText(kLabels[field - 1], RowOf(field), 16, kLabelAttribute);
      WriteText(EntryText(state.settings, field), RowOf(field), kFieldColumn, kValueAttribute);
    }
    RunFields(
        kFieldCount,
        [&](int field, bool& changed) { return EditField(state.settings, field, changed); },
        [&](bool byF10) {
          WriteSettings(state, opened);
          if (byF10) ShowMessageWaitKey({"", kSavedMessage}, 1);
        });
  }
  ReadSettings(state);
}

}  // namespace shiptab

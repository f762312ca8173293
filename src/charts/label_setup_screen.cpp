// The "MAILING LABEL SETUP" screen reached from the customer database.
#include "charts/label_setup_screen.h"

#include <array>
#include <string>

#include "desk/label_setup.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

// One field of the screen: its label, its range and where it lives.
struct SetupField {
  const char* label;
  int minimum, maximum;
  Le16 LabelSetup::*member;
};

constexpr int kFieldCount = 4;
const std::array<SetupField, kFieldCount> kFields = {{
    {"Number of Labels Across     (1-4):", kMinLabelsAcross, kMaxLabelsAcross,
     &LabelSetup::labelsAcross},
    {"Label Height in Lines      (5-12):", kMinLabelLines, kMaxLabelLines,
     &LabelSetup::labelLines},
    {"Label Width in Characters (30-60):", kMinLabelWidth, kMaxLabelWidth,
     &LabelSetup::labelWidth},
    {"Left Hand Offset           (0-10):", kMinLeftOffset, kMaxLeftOffset,
     &LabelSetup::leftOffset},
}};

constexpr int kBoxTop = 2, kBoxLeft = 12, kBoxBottom = 10, kBoxRight = 54;
constexpr int kLabelColumn = 16, kValueColumn = 50;
constexpr int kValueWidth = 3;

// A Currency amount as a whole number, halves away from zero.
int16_t RoundToWhole(Currency value) {
  const Currency half = kCurrencyUnit / 2;
  const Currency whole = value >= 0 ? (value + half) / kCurrencyUnit : -((-value + half) / kCurrencyUnit);
  return static_cast<int16_t>(whole);
}

void DrawSetupBox() {
  WindowRecord box;
  InitWindowRecord(box);
  box.top = kBoxTop;
  box.left = kBoxLeft;
  box.bottom = kBoxBottom;
  box.right = kBoxRight;
  box.frameAttribute = MakeAttribute(4, 7);
  box.interiorAttribute = MakeAttribute(0, 7);
  DrawWindow(box);
  WriteText("MAILING LABEL SETUP", 3, 24, MakeAttribute(6, 7));
  for (int i = 0; i < kFieldCount; ++i)
    WriteText(kFields[static_cast<size_t>(i)].label, 4 + i, kLabelColumn, MakeAttribute(14, 7));
  WriteText("F10 to Save  ESC)ape to Abort", 9, 19, MakeAttribute(12, 7));
}

}  // namespace

void EditLabelSetup(ProgramState& state) {
  // 1. The stored form, or the defaults written at once on first use.
  LabelSetup setup = DefaultLabelSetup();
  const bool stored = HandleRuntimeError(state, [&] { return ReadStoredLabelSetup(setup); });
  if (!stored) {
    setup = DefaultLabelSetup();
    HandleRuntimeError(state, [&] { WriteLabelSetup(setup); });
  }

  // 2. The whole screen saved, the box drawn.
  SavedScreen screen;
  DrawSetupBox();

  // 3, 4. One field at a time until saved or abandoned.
  int field = 0;
  for (;;) {
    const SetupField& f = kFields[static_cast<size_t>(field)];
    Le16& member = setup.*f.member;
    Currency value = static_cast<Currency>(member.get()) * kCurrencyUnit;
    Currency copy = value;
    int16_t exitCode = exit_code::kNone;
    EditMoney(exit_flag::kStandard, kValueWidth, 0, f.maximum * kCurrencyUnit, f.minimum * kCurrencyUnit,
              value, {.row = 4 + field, .column = kValueColumn}, exitCode, kLeftInReverse, copy);
    member = RoundToWhole(value);

    if (exitCode == exit_code::kUp) field = field == 0 ? kFieldCount - 1 : field - 1;
    else field = field == kFieldCount - 1 ? 0 : field + 1;

    if (exitCode == exit_code::F(10)) {
      if (AskYesNo("Is this correct") == 1) {
        HandleRuntimeError(state, [&] { WriteLabelSetup(setup); });
        break;
      }
    } else if (exitCode == exit_code::kEsc) {
      break;
    }
  }
  // 5. The screen comes back (SavedScreen).
}

}  // namespace shiptab

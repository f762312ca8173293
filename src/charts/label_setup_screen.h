// The "MAILING LABEL SETUP" screen of the customer database: edits the
// LabelSetup record of "LABELSET.DAT" (desk/label_setup.h) in a box. Touches
// that file and the screen; relies on the toolkit's field editor and yes/no
// question.
#pragma once

namespace shiptab {

struct ProgramState;

// The "MAILING LABEL SETUP" screen. On first use (no file, or no record 1 in
// it) the defaults are written to "LABELSET.DAT" before the screen opens.
// The four fields are edited one at a time with EditMoney (width 3, whole
// numbers, Enter only within the field's range; Up, Down, Enter, Escape,
// F10). Up goes to the previous field, every other key to the next, wrapping
// round. F10 asks "Is this correct (Y/N)?": Y writes the record and leaves,
// N goes on editing. Escape leaves without writing. The screen under the box
// is restored on leaving. A value left with Down, Up or F10 keeps what was
// typed even outside its range (the mailing labels keep to the ranges when
// they print).
void EditLabelSetup(ProgramState& state);

}  // namespace shiptab

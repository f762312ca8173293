// The program information box of DataBases, Program Information. Touches
// the screen only.
#pragma once

namespace shiptab {

struct ProgramState;

// Clears the screen and shows the message box "SHIPTAB", "Version 4.00.00";
// returns when a key is pressed.
void ShowProgramInformation(ProgramState& state);

}  // namespace shiptab

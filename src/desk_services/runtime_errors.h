// Run-time error recovery and the warning box. HandleRuntimeError runs one
// operation (a file write, a chart read) and, when the platform refuses it
// with a PlatformFailure, shows the failure and lets the operator retry that
// operation from its beginning or end the program. Ending the program closes
// every file of the program state (CloseEveryFile) and throws ProgramExit
// for the program's main to catch. The printer channel reports its failures
// to the handler that the program installs (InstallPrinterFailureHandler),
// so that a refused output request is retried the same way. ShowWarningBox
// is the "- WARNING -" box that stops a report with a message. Relies on the
// toolkit of src/ui and on the active console.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "platform/failure.h"

namespace shiptab {

struct ProgramState;

// Thrown to end the program from deep inside it; the program's main catches
// it and returns exitCode. When it is thrown by HandleRuntimeError, the
// screen is clear and every file is closed already, and the record manager
// is to stay loaded: main must not unload it. Library code never calls exit().
// Not a std::exception, so that no handler of ordinary errors swallows it.
class ProgramExit {
 public:
  explicit ProgramExit(int exitCode) : exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// The exit code of a program ended by the operator after a run-time failure.
constexpr int kRuntimeFailureExitCode = 1;

constexpr char kExitProgramLine[] = "Press ESCAPE to Exit Program and Return to DOS.";
constexpr char kContinueProgramLine[] = "Press RETURN to Attempt to Continue Program.";
constexpr char kResetPrinterSuffix[] = "-Reset Printer to Continue!";

// The first line shown for `failure`: its description, with
// "-Reset Printer to Continue!" appended directly for the three printer
// failures ("Device timeout-Reset Printer to Continue!").
std::string RuntimeErrorFirstLine(const PlatformFailure& failure);

// Shows the failure in the message box (the first line, then the ESCAPE and
// RETURN lines, with "- Press Any Key to Continue -") and waits for a key.
// Returns when the operator asks to continue (any key but Escape). On Escape:
// clears the screen, closes every file of `state` (CloseEveryFile), and
// throws ProgramExit(kRuntimeFailureExitCode).
void ReportRuntimeFailure(ProgramState& state, const PlatformFailure& failure);

// Makes ReportRuntimeFailure(state, ...) the printer channel's failure
// handler: a refused output request is shown and, when the operator asks,
// sent again whole. `state` must outlive the handler (the run).
void InstallPrinterFailureHandler(ProgramState& state);

// Runs `operation` and returns its result. When it throws PlatformFailure,
// the failure is reported (ReportRuntimeFailure) and, unless the operator
// ends the program, `operation` runs again from its beginning, as often as
// needed. The operation must be safe to repeat: for printing, one output
// request whose bytes are sent again whole. Other exceptions pass through.
template <typename Operation>
auto HandleRuntimeError(ProgramState& state, Operation&& operation)
    -> std::invoke_result_t<Operation&> {
  for (;;) {
    try {
      return operation();
    } catch (const PlatformFailure& failure) {
      ReportRuntimeFailure(state, failure);
    }
  }
}

// The warning box: sounds the bell, replaces line 1 with "- WARNING -"
// (callers put a title there), shows lines 1..count centred in a framed box
// (colours by the ColorMonitor bit of the settings of `state`) and waits for
// a key on the keyboard (mouse buttons do not count); then restores the
// screen under the box, also when the wait ends by an exception. `lines` is
// a table numbered from 1 as the dialogs of ui/dialogs.h take it: element 0
// is not read; lines past its end show as empty. count is 1 or more.
void ShowWarningBox(const ProgramState& state, std::vector<std::string>& lines, int count);
// The same for a table the caller does not keep.
void ShowWarningBox(const ProgramState& state, std::vector<std::string>&& lines, int count);

}  // namespace shiptab

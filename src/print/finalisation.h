// The finalisation of a pickup: the manifest printed twice, the question
// "Finalize current SHIPTAB", and on yes the move of the log into the
// shipping history ("upshist.dat", created when missing) with the pickup
// record number and shipping date, one bill in "upsbill.dat", the pickup
// record number advanced and saved, and the log deleted; every road ends
// with ReopenDataFiles. Touches the log, the history, the billing history,
// the settings file, the journal "upsfinal.dat" and the printer.
//
// Two faults of the plain procedure are mended here:
//  - Clashes. Before anything is printed, every log reference is looked up
//    in the history and the pickup record number in the billing history.
//    A reference the history holds already (from an earlier pickup), or a
//    pickup record number already billed, would be refused by the record
//    manager and silently lost; instead a warning box names them and
//    nothing is printed or stored, so that the operator can change them.
//  - Interruption. The copy into the history and the bill are one
//    transaction of the record manager over both files, so they become
//    durable together or not at all; the steps after it (the settings
//    file, the deletion of the log) lie outside the record manager, so the
//    finalisation is made restartable as well: once the operator says yes,
//    a small journal "upsfinal.dat" holding the pickup record number, the
//    day number and the revenue is written durably (written aside, synced,
//    renamed, directory synced). Every later step is idempotent: an entry
//    already in the history under this pickup record number is passed
//    over, the bill is inserted only when the pickup has none, the pickup
//    record number is set to the one after the journal's (not incremented),
//    and deleting a deleted log does nothing. The journal is removed only
//    after the log is deleted. A journal left behind by a finalisation cut
//    short (program, record manager or machine stopped) is completed by
//    ResumeInterruptedFinalisation at start-up, or by the next FinalisePickup.
#pragma once

#include <cstdint>
#include <string>

#include "records/field_types.h"

namespace shiptab {

// Told instead of the finalisation question while another desk has the log open.
constexpr char kOpenAtAnotherDeskLine1[] = "SHIPTAB is open at another desk: finalise when";
constexpr char kOpenAtAnotherDeskLine2[] = "the other desks have closed the log.";

struct ProgramState;

// The journal of a finalisation under way, in the current directory.
constexpr char kFinalisationJournalName[] = "upsfinal.dat";

// The pickup record number after `number`: number + 1, and 10000000 after
// 99999999.
int32_t NextPickupRecordNumber(int32_t number);

// Writes the journal of a finalisation under way for `pickupRecord` with
// the day number and revenue its bill gets: whole or not at all, durable
// when it returns. FinalisePickup writes it after the yes; tests write it to
// make the states a stop leaves behind. Throws PlatformFailure.
void WriteFinalisationJournal(int32_t pickupRecord, int32_t shipDate, Currency revenue);

// True when a whole journal is left behind.
bool FinalisationJournalExists();

// Print, Manifest - Current Pickup Record, after the shipping-date box: a
// journal left behind is completed first (ResumeInterruptedFinalisation);
// otherwise, when the log has a first entry, FinalisePickup(shipDateText),
// else ReopenDataFiles.
void PrintManifestOfCurrentPickup(ProgramState& state, const std::string& shipDateText);

// Finalises the pickup in the log (the caller has read its first entry):
//  0. a journal left behind: completes that finalisation instead and returns;
//  1. clashes with the history or the billing history: the warning box,
//     nothing printed or stored;
//  2. PrintManifest with `shipDateText` and the pickup record number of the
//     settings; an invalid zone (-1) stores nothing;
//  3. the second copy, then "Finalize current SHIPTAB (Y/N)?"; no stores nothing;
//     a copy whose listing stopped at a read the record manager refused
//     (not at the end of the log) is not complete: a warning box, nothing
//     stored, no question;
//  4. yes: the journal, the copy into "upshist.dat" (PICKUPRECORD and
//     SHIPDATE set; SHIPDATE and the bill's date 0 for a text that is no
//     valid date), the bill with the revenue of the second copy, the pickup
//     record number advanced and written to "upsshipr.dat", the log deleted,
//     the journal removed.
// A step the record manager refuses (any status but success, other than an
// entry this pickup copied already) stops the finalisation with a warning
// box naming the status; the journal stays, so that it is completed later.
// Always ends with ReopenDataFiles (which ends the program, as at start-up,
// when the record manager has gone). Printer and disk failures go to
// HandleRuntimeError.
void FinalisePickup(ProgramState& state, const std::string& shipDateText);

// Completes a finalisation whose journal was left behind: tells the operator
// in a warning box, carries out the steps after the yes again for the
// journal's pickup (each once, as above), then ReopenDataFiles. Returns false,
// doing nothing, when there is no journal (a journal that is not whole, which
// only a stop before the copy began can leave, is removed). Meant for the
// end of start-up, before the operator can change the log.
bool ResumeInterruptedFinalisation(ProgramState& state);

}  // namespace shiptab

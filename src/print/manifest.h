// The UPS shipping manifest of one pickup: the page-numbered listing of its
// packages in reference order with subtotals every 100 items and the UPS
// total revenue, then the "SHIPPING RECORD BOOK SUMMARY" and "UPS SHIPPING
// MANIFEST SUMMARY" pages with the pieces, weights, charges and fees by
// zone, by service class and by fee type. Reads the current keyed file of
// the program state (the log, or the reprint work file) into the current
// entry, the shipper settings and number in memory and the rate file;
// prints through the printer channel at width 133 in compressed mode.
// Printer and arithmetic failures go to HandleRuntimeError.
#pragma once

#include <cstdint>
#include <string>

#include "records/field_types.h"

namespace shiptab {

struct ProgramState;

// What PrintManifest returns when it stopped for an invalid zone.
constexpr Currency kManifestStopped = -1;

// The last line of a manifest whose listing a refused read cut short,
// followed by the status of that read, in place of the totals.
constexpr char kManifestIncompleteLine[] =
    "*** MANIFEST INCOMPLETE: THE LOG COULD NOT BE READ TO ITS END ***";

// The pickup record number as printed: with s the number in decimal after
// its sign position (a blank, or "-"), the first three characters of s
// without its leading blanks, a blank, characters 5 to 7 of s, a blank and
// the last two characters of s. 12345678 gives "123 456 78"; numbers of
// other lengths give what those pieces hold (0 gives "0   0").
std::string PickupRecordText(int32_t number);

// Prints the manifest of the keyed file `fileName` (open already: the log, or
// the reprint's work file), read by key 0 into the current entry of `state`
// from its first entry until a read fails, with `shipDateText` printed as
// given and `pickupRecordNumber` as the pickup record text, and returns the
// UPS total revenue. Sets the printer width to 133 (it stays so), compressed
// mode at the start and normal mode at the end.
// A package (weight not 99) whose zone is below 2 stops the printout before
// its detail line: the warning box names its reference, then normal mode, a
// form feed, and the result is kManifestStopped (-1); what was printed stays
// printed. Totals are 16-bit counts and weights: a total beyond 32767 is an
// "Arithmetic overflow error" for HandleRuntimeError, as is an amount beyond
// the 64-bit range. The current entry holds the last record read, and
// RecordManagerStatus the status of the read that ended the listing (9 at
// the end of the file). Any other status means the listing is not complete:
// the printout then ends with kManifestIncompleteLine and the status instead
// of the totals and summary pages, in normal mode after a form feed, and the
// result is 0.
// The caller has read the first entry successfully (the listing is otherwise
// empty but complete).
Currency PrintManifest(ProgramState& state, const std::string& fileName,
                       const std::string& shipDateText, int32_t pickupRecordNumber);

}  // namespace shiptab

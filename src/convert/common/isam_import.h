// The history import of isamlift: the oldest history, an ISAM table
// "UPSTable" in the database "upshist.dat", is renamed "oupshist.dat" and
// copied row by row, unchanged, into a new keyed history "upshist.dat" of
// 229-byte `LegacyHistoryRow`s with five keys (reference, name, company,
// pickup record, shipping date). Touches those two files in the current
// directory and, through the keyword layer, the record manager; relies on
// convert/common/isam_table.h and convert/common/history_handover.h.
#pragma once

#include <ostream>
#include <string>

#include "convert/common/conversion_result.h"

namespace shiptab {

// Creates the empty keyed history of legacy rows under `file` (replacing
// any file of that name) and leaves RecordManagerStatus.
void CreateLegacyHistoryFile(std::string& file);

// Runs the import, writing the reference of every row on a line of its own
// on `screen` as the row is copied, and a line after each row left out.
// Rows come in the table's own order. A row whose reference is already in
// the new history (its first key is unique), or whose values do not fit the
// row layout, is left out and the copy goes on.
// Stops before changing anything, with the reason in the result's message,
// when "upshist.dat" is missing, "oupshist.dat" already exists, the record
// manager does not answer, or "upshist.dat" is not a database holding the
// table "UPSTable" with the row's 20 columns. A failure after the rename
// (creating or opening the new file, reading the table, the record manager
// going away) deletes the new file and renames the old one back.
// Completed: the message counts the rows copied and left out.
ConversionResult RunIsamImport(std::ostream& screen);

}  // namespace shiptab

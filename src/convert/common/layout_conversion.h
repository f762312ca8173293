// The history layout conversion of layoutlift: a keyed history "upshist.dat"
// of 241-byte `InterimHistoryRecord`s, whose references have 6 characters,
// is renamed "oupshist.dat" and copied record by record, in the order of the
// old reference, into a new history "upshist.dat" of 246-byte
// `ShipmentEntry`s with the five history keys. Touches those two files in the
// current directory and, through the keyword layer, the record manager;
// relies on convert/common/history_handover.h and the history keys of
// desk/entry_files.h.
#pragma once

#include <ostream>

#include "convert/common/conversion_result.h"
#include "convert/common/legacy_records.h"
#include "desk/shipment_entry.h"

namespace shiptab {

// The shipment entry of an old record, every byte written: the reference
// left-justified and blank-padded to 11 characters, every other field
// copied unchanged to its new offset.
ShipmentEntry ConvertInterimRecord(const InterimHistoryRecord& old);

// Runs the conversion, writing the old reference of every record on a line
// of its own on `screen`, and a line after each record left out. A record
// whose reference is already in the new history is left out and the copy
// goes on. A record shorter than 241 bytes converts with the missing bytes
// as zero.
// Stops before changing anything, with the reason in the result's message,
// when "upshist.dat" is missing, "oupshist.dat" already exists, the record
// manager does not answer, or "upshist.dat" cannot be opened and read as a
// keyed file of records of up to 241 bytes. A failure after the rename
// (creating or opening the files, a read that fails other than at the end,
// the record manager going away) deletes the new file and renames the old
// one back.
// Completed: the message counts the records copied and left out.
ConversionResult RunLayoutConversion(std::ostream& screen);

}  // namespace shiptab

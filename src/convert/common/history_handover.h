// The steps the two history converters share around the file they replace:
// checking before anything is changed that the history "upshist.dat" is
// there, that "oupshist.dat" is not (the rename must neither replace it nor
// mix two old histories), and that the record manager answers; renaming the
// history to "oupshist.dat" with the engine's side files; and putting it back
// when a conversion stops half-way. Touches those two files in the current
// directory and the keyword layer's open files; relies on platform/dos_files.h
// and records/keyword_layer.h.
#pragma once

#include <string>

namespace shiptab {

// The names the converters use, as the programs give them; on disk they
// match case-insensitively.
constexpr char kCurrentHistoryName[] = "upshist.dat";
constexpr char kOldHistoryName[] = "oupshist.dat";

// The system's message when no record manager answers.
constexpr char kRecordManagerNotActive[] = "The RECORD MANAGER is NOT active!";

// The closing lines of a stop that changed nothing.
std::string NothingChanged(const std::string& why);

// Checks, changing nothing, that the history can be renamed: returns an
// empty string when "upshist.dat" exists and "oupshist.dat" does not, or the
// closing message of the stop otherwise.
std::string CheckHistoryRename();

// True when a record manager answers a harmless request (a version request):
// any status but 20. Opens nothing.
bool RecordManagerAnswers();

// Renames "upshist.dat" to "oupshist.dat" with its side files. Returns an
// empty string, or why the rename failed (nothing renamed then).
std::string RenameHistoryAside();

// Undoes a conversion that stopped after the rename: closes every keyed file,
// deletes the new "upshist.dat" with its side files and renames
// "oupshist.dat" back. Returns the closing message of the stop: `why`, then
// that nothing was changed, or, when putting the history back failed, where
// the old history now is.
std::string PutHistoryBack(const std::string& why);

}  // namespace shiptab

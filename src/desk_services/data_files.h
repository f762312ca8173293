// The keyed data files of the main program as a set: making the current file
// (the log) and the customer file ready at start-up, rebuilding the set after
// the files change under it (ReopenDataFiles), closing every file, and
// reading an entry of the current file into the current entry. Touches
// "shiptab.dat" and "upscust.dat" through the keyword layer, the chart files
// of the program state, the printer port, and the screen for the
// record-manager warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shiptab {

struct ProgramState;

// The exit code of a program that found no record manager at start-up.
constexpr int kNoRecordManagerExitCode = 1;
// The exit code of a program whose log or customer file exists but cannot
// be opened (not a keyed file, or refused by the record manager).
constexpr int kUnusableDataFileExitCode = 1;

// The launcher that starts the record manager and then the program, named in
// the warning shown when the record manager is missing.
constexpr char kLauncherName[] = "shiptab.sh";

// Shows why no record manager answered the last request and ends the
// program (throws ProgramExit(kNoRecordManagerExitCode)): one that runs but
// took no more connections, or a socket this side does not trust, is told as
// such; otherwise the warning box "The RECORD MANAGER is NOT active!" naming
// the launcher.
[[noreturn]] void EndForMissingRecordManager(const ProgramState& state);

// Makes the current file and the customer file ready:
//  1. the current file missing on disk: created with the log specification;
//  2. opened with 246-byte records;
//  3. status 20 (no record manager): clears the screen, shows the warning box
//     "The RECORD MANAGER is NOT active!" naming the launcher, clears the
//     screen and throws ProgramExit(kNoRecordManagerExitCode);
//  3a. any other refusal of the open (a file that is not a keyed file, say):
//     the warning box "The file <name> cannot be opened." with the reason
//     and "Nothing has been changed.", and ProgramExit(kUnusableDataFileExitCode);
//     the file is left as it is;
//  4. the first entry by key 0 becomes the current entry (the blank entry
//     when the file is empty or the read fails); a read that finds no record
//     manager (status 20: it went away while the file stayed open) ends the
//     program as in 3;
//  5. "upscust.dat" missing on disk: created with its eight keys; then opened
//     with 445-byte records, ending the program as in 3 and 3a.
void OpenLogAndCustomerFiles(ProgramState& state);

// True in log mode when the log on disk is no longer the file the program
// opened (deleted, or deleted and made again, by a finalisation at another
// desk): a change written now would go to a file nobody reads again. The
// caller rebuilds the set of files (ReopenDataFiles) first.
bool LogReplacedSinceOpened(const ProgramState& state);

// Rebuilds the set of files: closes every keyed file and the chart files,
// makes the log current again (OpenLogAndCustomerFiles, history mode 0) and
// reopens the chart files; the tables and settings in memory are not re-read.
// The current entry becomes the first entry in Reference order. The current
// index keeps its value, except that an index the log does not have (4 or
// 5, left from history mode) becomes 1.
// Throws ProgramExit as above; PlatformFailure when a chart file cannot be
// opened.
void ReopenDataFiles(ProgramState& state);

// Closes every file of the program: the keyed files, the chart files of
// `state` and the printer port.
void CloseEveryFile(ProgramState& state);

// Reads an entry of the current file (`operationWord` "LO", "NX", "EQ" ...
// on `keyNumber`, with `keyBuffer` as key) and, when the read succeeds, makes
// it the current entry. Returns true on success; on any failure the current
// entry is unchanged. RecordManagerStatus holds the read's status. A read
// refused because another desk's transaction holds the file (status 87) is
// told in a warning box ("The log is being changed at another desk...").
bool ReadIntoCurrentEntry(ProgramState& state, std::string_view operationWord,
                          int16_t keyNumber, std::string& keyBuffer);

// Reads the first entry of key 0 ("LO", 11 blanks) into the current entry;
// false, current entry unchanged, when there is none.
bool ReadFirstEntry(ProgramState& state);

}  // namespace shiptab

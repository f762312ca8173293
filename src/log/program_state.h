// The program state of the main program: one plain struct that every screen,
// report and action of shiptab reads and changes, living for the whole run
// (the current keyed file and history mode, the current index and entry, the
// shipper settings and number, the zone charts, the open chart files, the
// shared rate buffer, the index tables and the "/BT" switch). Start-up fills
// it; nothing here opens files or talks to the record manager. Relies on the
// record layouts of log/shipment_entry.h and charts/chart_records.h and the
// file names of log/entry_files.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "charts/chart_files.h"
#include "charts/chart_records.h"
#include "log/entry_files.h"
#include "log/entry_files.h"
#include "log/shipment_entry.h"

namespace shiptab {

// kLogFileName and kHistoryFileName come from log/entry_files.h.
constexpr char kCustomerFileName[] = "upscust.dat";

// One browsing index of a keyed file: its display name (16 characters,
// blank-padded) and the length of the search input.
struct IndexDefinition {
  std::string name;
  int16_t searchLength = 0;
};
constexpr int kIndexCount = 5;
// Index n of a table is element n - 1; index n is key number n - 1 of its file.
using IndexTable = std::array<IndexDefinition, kIndexCount>;

// The five indexes of the log and history files (the log offers 1 to 3).
IndexTable MakeLogIndexTable();
// The five indexes of the customer file.
IndexTable MakeCustomerIndexTable();

struct ProgramState {
  // The keyed file that browsing, searching and editing act on.
  std::string currentFileName = kLogFileName;
  int16_t historyMode = 0;   // 0: the log is current; 1: the history is
  int16_t currentIndex = 1;  // 1..5; index n is key number n - 1
  // The entry shown and edited; the blank entry when there is none.
  ShipmentEntry currentEntry = BlankEntry();

  // Read at start-up, kept in memory, written back by whoever changes them.
  ShipperSettings settings{};
  ShipperNumber shipperNumber{};
  ZoneTable zoneTable{};                  // record i of "upszone.dat" at [i - 1]
  CanadianZoneTable canadianZoneTable{};  // record i of "upsczone.dat" at [i - 1]

  // The chart and settings files, open for the whole run.
  ChartFiles chartFiles;
  // The one rate buffer shared by the rate chart screen and the charges.
  RateRecord rateRecord{};

  IndexTable logIndexTable = MakeLogIndexTable();
  IndexTable customerIndexTable = MakeCustomerIndexTable();

  // "/BT" on the command line: leave the record manager loaded at exit.
  bool keepRecordManager = false;
};

// The program state of this process. The first call makes it in its start
// state (log mode, index 1, blank entry, zero settings and charts, no file
// open).
ProgramState& State();

// Puts the state back to its start state, closing any open chart file
// (tests, and a program that starts again within one process).
void ResetProgramState();

}  // namespace shiptab

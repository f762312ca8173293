// The program state of the main program: one plain struct that the main
// loop owns and passes down to every screen, report and action of shiptab,
// living for the whole run (the current keyed file and history mode, the
// current index and entry, the shipper settings and number, the zone charts,
// the open chart files, the shared rate and customer buffers, the service
// zones of the last lookup, the index tables, the main menu bar and the
// "/BT" switch). Start-up fills it; nothing here opens files or talks to the
// record manager. Relies on the record layouts of desk/shipment_entry.h,
// desk/chart_records.h and desk/customer_record.h and the file names of
// desk/entry_files.h, and on the toolkit's window record for the menu bar
// (which is why it sits above desk/, with the services that take it).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/customer_record.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "platform/dos_files.h"
#include "ui/window_record.h"

namespace shiptab {

class DeskLock;

// kLogFileName and kHistoryFileName come from desk/entry_files.h.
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

  // The one customer record in memory: every customer read lands here and
  // every customer written comes from here (entry form, customer screens,
  // customer search and printouts).
  CustomerRecord customerBuffer = BlankCustomer();
  // The zones (ground, 3 Day Select, 2nd Day Air, Next Day Air) of the US
  // chart row of the last successful lookup; all 0 until then.
  std::array<int16_t, 4> serviceZones{};

  IndexTable logIndexTable = MakeLogIndexTable();
  IndexTable customerIndexTable = MakeCustomerIndexTable();

  // The main menu bar's record, and the bar-selected and highlight
  // attributes the toolkit gave it, which the colour settings keep.
  WindowRecord mainMenu{};
  int16_t initialBarSelected = 0;
  int16_t initialHighlight = 0;

  // True while the entry form is open: the main screen's summary waits.
  bool entryFormOpen = false;
  // True once the operator has answered the COD tag alignment of this run.
  bool codTagAligned = false;

  // "/BT" on the command line: leave the record manager loaded at exit.
  bool keepRecordManager = false;

  // The run's shared hold on the data directory (desk/desk_lock.h), or null
  // when the run has none (tests).
  DeskLock* deskLock = nullptr;
  // The log file as it was when the program opened it: another file under
  // its name means a finalisation elsewhere has emptied it since.
  FileIdentity logIdentity{};

  // One state per run, passed by reference: never copied by mistake.
  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
  ProgramState(ProgramState&&) = default;
  ProgramState& operator=(ProgramState&&) = default;
};

// Puts `state` back to its start state (log mode, index 1, blank entry,
// zero settings and charts), closing any open chart file.
void ResetProgramState(ProgramState& state);

}  // namespace shiptab

// Cost of the two history converters on 100,000 rows, through the whole
// stack with a real `recmgr` (recmgr_workplace.h), each beside its floor
// measured in the same run:
//  - IsamLift/100000: isamlift's import of an ISAM table "UPSTable" of
//    100,000 rows; target under 6 s. IsamLiftFloor: the same rows read from
//    the same table and inserted into a new keyed history through the
//    keyword layer in one transaction, with nothing else around them.
//  - LayoutLift/100000: layoutlift's conversion of a keyed history of
//    100,000 interim records; target under 6 s. LayoutLiftFloor: the same
//    records read (Get Lowest, Get Next) and inserted, converted, into a new
//    history in one transaction.
// The inputs are written in bulk once (the table straight with SQLite in
// one transaction, the keyed file through the stack in one transaction);
// after each run the old history is put back (not timed). The converters'
// screen goes to /dev/null. Every case is repeated; the median counts. Run
// from the build directory, so that bin/recmgr is found beside this program.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "convert/common/conversion_result.h"
#include "convert/common/history_handover.h"
#include "convert/common/isam_import.h"
#include "convert/common/isam_table.h"
#include "convert/common/layout_conversion.h"
#include "convert/common/legacy_records.h"
#include "desk/entry_files.h"
#include "platform/dos_files.h"
#include "recmgr_workplace.h"
#include "records/keyword_layer.h"

namespace shiptab {
namespace {

constexpr int kRows = 100000;
constexpr int kRepetitions = 3;

std::string g_recmgrBinary;
std::unique_ptr<RecmgrWorkplace> g_place;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "convert_bench: %s\n", what);
  std::abort();
}

// A fresh workplace for each case: no file of one case is seen by the next.
void FreshWorkplace() {
  g_place.reset();
  g_place = std::make_unique<RecmgrWorkplace>(g_recmgrBinary);
}

// The reference of row `i`: 6 digits, distinct for every row.
std::string Reference(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", i % 1000000);
  return text;
}

void Exec(sqlite3* db, const char* sql) {
  Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

// Writes the ISAM table of `rows` rows at "upshist.dat", in one transaction.
void MakeIsamTable(int rows) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(ResolveDosPath("upshist.dat").c_str(), &db) == SQLITE_OK, "open the table");
  Exec(db,
       "CREATE TABLE UPSTable (REFERENCE TEXT, NAME TEXT, COMPANY TEXT, ADDRESS TEXT, CITY TEXT, "
       "STATE TEXT, ZIP TEXT, RESDEL INTEGER, ZONE INTEGER, LBS INTEGER, OS INTEGER, VALUE INTEGER, "
       "COD INTEGER, CALLTAG INTEGER, TAG INTEGER, INSURANCE INTEGER, COST INTEGER, "
       "INSTRUCTIONS TEXT, PICKUPRECORD INTEGER, SHIPDATE INTEGER)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO UPSTable VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                           &insert, nullptr) == SQLITE_OK,
        "prepare the insert");
  for (int i = 0; i < rows; ++i) {
    int column = 0;
    const std::string reference = Reference(i);
    const std::string company = "CUSTOMER " + std::to_string(i % 500);
    auto text = [&](const std::string& s) { sqlite3_bind_text(insert, ++column, s.c_str(), -1, SQLITE_TRANSIENT); };
    auto number = [&](int64_t v) { sqlite3_bind_int64(insert, ++column, v); };
    text(reference), text("RECEIVING DEPT"), text(company), text("100 COMMERCE DR"), text("SPRINGFIELD");
    text("IL"), text("62701"), number(i % 4 == 1), number(2 + i % 7), number(1 + i % 70), number(0);
    number(i % 50 == 7 ? 3000000 : 0), number(i % 10 == 3 ? 250000 : 0), number(0), number(0), number(0);
    number(90000 + i % 1000), text(""), number(10000000 + i / 100), number(2450000 + i / 100);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert a row");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  Check(sqlite3_close(db) == SQLITE_OK, "close the table");
}

// Creates a keyed file of interim history records (241 bytes, the five old keys).
void CreateInterimHistoryFile(std::string& file) {
  using namespace key_flag;
  using namespace key_type;
  BeginFileSpec(kInterimHistoryRecordSize, 1024, 5, 0, 0, 1, 6, kModifiable, kString);
  AddKeySpec(7, 30, kDuplicates | kModifiable, kString);
  AddKeySpec(37, 30, kDuplicates | kModifiable, kString);
  AddKeySpec(222, 4, kDuplicates | kModifiable | kExtendedType, kUnsignedBinary);
  AddKeySpec(226, 4, kDuplicates | kModifiable | kExtendedType, kUnsignedBinary);
  CreateKeyedFile(file);
}

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Writes the interim history of `rows` records at "upshist.dat", in one transaction.
void MakeInterimHistory(int rows) {
  std::string file = "upshist.dat";
  CreateInterimHistoryFile(file);
  Check(RecordManagerStatus == 0, "create the interim history");
  OpenKeyedFile(file, 0, kInterimHistoryRecordSize, kInterimHistoryRecordSize);
  BeginTransaction();
  Check(RecordManagerStatus == 0, "begin the interim history");
  for (int i = 0; i < rows; ++i) {
    InterimHistoryRecord old{};
    Put(old.row.REFERENCE, Reference(i));
    Put(old.row.NAME, "RECEIVING DEPT");
    Put(old.row.COMPANY, "CUSTOMER " + std::to_string(i % 500));
    Put(old.row.ADDRESS, "100 COMMERCE DR");
    Put(old.row.CITY, "SPRINGFIELD");
    Put(old.row.STATE, "IL");
    Put(old.row.ZIP, "62701");
    Put(old.row.INSTRUCTIONS, "");
    old.row.ZONE = static_cast<int16_t>(2 + i % 7);
    old.row.LBS = static_cast<int16_t>(1 + i % 70);
    old.row.PICKUPRECORD = 10000000 + i / 100;
    old.row.SHIPDATE = 2450000 + i / 100;
    Put(old.ALTCONTROL, "");
    std::string key = Reference(i);
    InsertRecord(file, 0, old, key, kInterimHistoryRecordSize);
    Check(RecordManagerStatus == 0, "insert an interim record");
  }
  EndTransaction();
  Check(RecordManagerStatus == 0, "end the interim history");
  CloseAllKeyedFiles();
}

// Puts the old history back after a completed conversion (not timed).
void UndoConversion() {
  PutHistoryBack("");
  Check(DosFileExists("upshist.dat") && !DosFileExists("oupshist.dat"), "put the old history back");
}

void RunConverter(benchmark::State& bench, ConversionResult (*run)(std::ostream&)) {
  std::ofstream screen("/dev/null");
  for (auto _ : bench) {
    const ConversionResult result = run(screen);
    bench.PauseTiming();
    if (!result.completed || result.copied != bench.range(0)) {
      bench.SkipWithError(result.message.c_str());
      break;
    }
    UndoConversion();
    bench.ResumeTiming();
  }
}

void BM_IsamLift(benchmark::State& bench) {
  FreshWorkplace();
  MakeIsamTable(static_cast<int>(bench.range(0)));
  RunConverter(bench, &RunIsamImport);
}
BENCHMARK(BM_IsamLift)->Arg(kRows)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IsamLiftFloor(benchmark::State& bench) {
  FreshWorkplace();
  MakeIsamTable(static_cast<int>(bench.range(0)));
  int64_t copied = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    CloseAllKeyedFiles();
    DeleteDosFile("floor.dat");
    bench.ResumeTiming();

    IsamHistoryTable table;
    Check(table.Open(ResolveDosPath("upshist.dat")).empty(), "open the table");
    std::string file = "floor.dat";
    CreateLegacyHistoryFile(file);
    OpenKeyedFile(file, 0, kLegacyHistoryRowSize, kLegacyHistoryRowSize);
    BeginTransaction();
    LegacyHistoryRow row;
    std::string detail;
    while (table.Next(row, detail) == IsamHistoryTable::Step::Row) {
      std::string key = RawText(row.REFERENCE);
      InsertRecord(file, 0, row, key, kLegacyHistoryRowSize);
      copied += RecordManagerStatus == 0;
    }
    EndTransaction();
    CloseKeyedFile(file);
    table.Close();
  }
  if (copied != bench.range(0) * static_cast<int64_t>(bench.iterations())) bench.SkipWithError("rows missing");
}
BENCHMARK(BM_IsamLiftFloor)->Arg(kRows)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayoutLift(benchmark::State& bench) {
  FreshWorkplace();
  MakeInterimHistory(static_cast<int>(bench.range(0)));
  RunConverter(bench, &RunLayoutConversion);
}
BENCHMARK(BM_LayoutLift)->Arg(kRows)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayoutLiftFloor(benchmark::State& bench) {
  FreshWorkplace();
  MakeInterimHistory(static_cast<int>(bench.range(0)));
  int64_t copied = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    CloseAllKeyedFiles();
    DeleteDosFile("floor.dat");
    bench.ResumeTiming();

    std::string old = "upshist.dat";
    OpenKeyedFile(old, 0, kInterimHistoryRecordSize, kInterimHistoryRecordSize);
    std::string file = "floor.dat";
    CreateHistoryFile(file);
    OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
    BeginTransaction();
    InterimHistoryRecord record;
    std::string keyBuffer(30, ' ');
    GetByKeyword(old, 0, record, keyBuffer, "", "LO");
    while (RecordManagerStatus == 0) {
      ShipmentEntry entry = ConvertInterimRecord(record);
      std::string key = RawText(entry.REFERENCE);
      InsertRecord(file, 0, entry, key, kShipmentEntrySize);
      copied += RecordManagerStatus == 0;
      GetByKeyword(old, 0, record, keyBuffer, "", "NX");
    }
    EndTransaction();
    CloseAllKeyedFiles();
  }
  if (copied != bench.range(0) * static_cast<int64_t>(bench.iterations())) bench.SkipWithError("rows missing");
}
BENCHMARK(BM_LayoutLiftFloor)->Arg(kRows)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  shiptab::g_recmgrBinary = shiptab::RecmgrBesideThisProgram();
  if (shiptab::g_recmgrBinary.empty()) {
    std::fprintf(stderr, "recmgr not found beside this program\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  shiptab::g_place.reset();
  benchmark::Shutdown();
  return 0;
}

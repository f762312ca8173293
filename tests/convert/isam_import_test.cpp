// isamlift's import: an ISAM history table made with SQLite for each test is
// copied into a keyed history of 229-byte rows and read back through the
// keyword layer; the stops before the rename change nothing, and a stop
// after it puts the old history back.
#include "convert/common/isam_import.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_fixture.h"
#include "records/bulk_protocol.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

using testing_convert::AbsentRecordManager;
using testing_convert::ConvertTest;
using testing_convert::FaultyRecordManager;

// The column order is binding. MakeContainer inserts with a bare VALUES list of twenty parameters
// and no column names, so a column moved here must also move in its bind calls, or values land
// under the wrong names.
constexpr char kCreateTable[] =
    "CREATE TABLE UPSTable (REFERENCE TEXT, NAME TEXT, COMPANY TEXT, ADDRESS TEXT, CITY TEXT, "
    "STATE TEXT, ZIP TEXT, RESDEL INTEGER, ZONE INTEGER, LBS INTEGER, OS INTEGER, VALUE INTEGER, "
    "COD INTEGER, CALLTAG INTEGER, TAG INTEGER, INSURANCE INTEGER, COST INTEGER, "
    "INSTRUCTIONS TEXT, PICKUPRECORD INTEGER, SHIPDATE INTEGER)";

// The keys of the new history: position, length, flags, type.
const std::vector<std::vector<uint16_t>> kLegacyKeys = {
    {1, 6, 2, 0}, {7, 30, 3, 0}, {37, 30, 3, 0}, {222, 4, 259, 14}, {226, 4, 259, 14}};

// One table row in column order. The integers are 64 bits wide, wider than several fields of the
// history record, so that a test can store a value the record has no room for, such as 70000 in
// the 2-byte LBS.
struct TableRow {
  std::string reference, name, company, address, city, state, zip;
  int64_t resdel, zone, lbs, os, value, cod, calltag, tag, insurance, cost;
  std::string instructions;
  int64_t pickupRecord, shipDate;
};

// A row whose fields all differ, derived from its reference.
TableRow Row(const std::string& reference, const std::string& name, int64_t pickupRecord,
             int64_t shipDate) {
  // The reference must be decimal digits, since std::stoll throws on anything else; leading zeros
  // are harmless. "000200" gives 200, hence LBS 200 % 70 + 1 = 61 and VALUE 12345878. The
  // remainder keeps LBS between 1 and 70, well inside its two bytes.
  const int64_t n = std::stoll(reference);
  return TableRow{reference, name, "ACME " + reference, "1 MAIN ST", "SPRINGFIELD", "IL", "62704",
                  1, 5, static_cast<int64_t>(n % 70 + 1), 0, 12345678 + n, 990000, 1,
                  -7, 250000, 31415, "LEAVE AT DOOR", pickupRecord, shipDate};
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  // A failed ASSERT returns from Exec alone. The caller carries on with its next statement, though
  // the test is already marked as failed.
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// Writes an SQLite database at `path` made by `createSql` holding `rows` in
// rowid order.
void MakeContainer(const std::string& path, const std::vector<TableRow>& rows,
                   const std::string& createSql = kCreateTable) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  Exec(db, createSql);
  sqlite3_stmt* insert = nullptr;
  // The insert is prepared only when there are rows, because some cases create a database that has
  // no UPSTable, where preparing it would fail. With no rows `insert` stays null, which
  // sqlite3_finalize accepts as a no-op.
  if (!rows.empty()) {
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO UPSTable VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
  }
  for (const TableRow& r : rows) {
    // SQLite numbers parameters from 1, so the counter is raised before each bind, and it starts
    // again for each row. The comma operators below run left to right, which keeps the binds in
    // column order.
    int i = 0;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text; the length -1 means up to the
    // terminating zero.
    auto text = [&](const std::string& s) { sqlite3_bind_text(insert, ++i, s.c_str(), -1, SQLITE_TRANSIENT); };
    auto number = [&](int64_t v) { sqlite3_bind_int64(insert, ++i, v); };
    text(r.reference), text(r.name), text(r.company), text(r.address), text(r.city), text(r.state);
    text(r.zip), number(r.resdel), number(r.zone), number(r.lbs), number(r.os), number(r.value);
    number(r.cod), number(r.calltag), number(r.tag), number(r.insurance), number(r.cost);
    text(r.instructions), number(r.pickupRecord), number(r.shipDate);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement must be reset before it can take new bindings for the next row. Old bindings
    // survive a reset, but the next row overwrites all twenty.
    sqlite3_reset(insert);
  }
  // The statement has to go first: sqlite3_close answers SQLITE_BUSY while a prepared statement is
  // still open, and the check below would fail.
  sqlite3_finalize(insert);
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

// The 229 bytes a row must become, written at the offsets of the row layout.
std::string LegacyBytes(const TableRow& r) {
  // Offsets here count from 0, while the positions in kLegacyKeys count from 1: PICKUPRECORD is
  // written at 221 and keyed at 222. The fields follow each other without gaps, from 0 to 225 + 4
  // = 229, so none of the initial zero bytes is left as filler.
  std::string b(229, '\0');
  auto text = [&](size_t at, size_t size, const std::string& s) {
    // Appending `size` blanks before cutting handles short and long text alike: "JONES" in 30
    // bytes becomes 5 letters and 25 blanks. Exactly `size` bytes replace `size` bytes, so later
    // offsets do not shift.
    b.replace(at, size, (s + std::string(size, ' ')).substr(0, size));
  };
  auto number = [&](size_t at, size_t size, int64_t v) {
    // Low byte first, in two's complement. LBS 54 becomes 36 00 in hexadecimal, and TAG -7 becomes
    // F9 followed by seven FF bytes. The cast to unsigned comes before the shift, and the shift is
    // at most 56 bits.
    for (size_t i = 0; i < size; ++i) b[at + i] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
  };
  text(0, 6, r.reference), text(6, 30, r.name), text(36, 30, r.company), text(66, 30, r.address);
  text(96, 18, r.city), text(114, 30, r.state), text(144, 7, r.zip);
  number(151, 2, r.resdel), number(153, 2, r.zone), number(155, 2, r.lbs), number(157, 2, r.os);
  number(159, 8, r.value), number(167, 8, r.cod), number(175, 2, r.calltag);
  number(177, 8, r.tag), number(185, 8, r.insurance), number(193, 8, r.cost);
  text(201, 20, r.instructions), number(221, 4, r.pickupRecord), number(225, 4, r.shipDate);
  return b;
}

// The screen text gathers in one stream for the whole test and StartOver does not empty it. Tests
// that loop over cases therefore pass a stream of their own to RunIsamImport.
class IsamImportTest : public ConvertTest {
 public:
  ConversionResult Run() { return RunIsamImport(screen_); }
  std::string screen() const { return screen_.str(); }

 private:
  std::ostringstream screen_;
};

TEST_F(IsamImportTest, EmptyTableGivesEmptyHistoryWithTheFiveKeys) {
  MakeContainer(directory() + "/upshist.dat", {});
  // The bytes are taken before the run so that oupshist.dat can be compared with them afterwards:
  // the old history must be kept unaltered under its new name, even when it has no rows to copy.
  const std::string container = FileBytes("upshist.dat");

  ConversionResult result = Run();

  EXPECT_TRUE(result.completed) << result.message;
  EXPECT_EQ(result.exitStatus(), 0);
  EXPECT_EQ(result.copied, 0u);
  EXPECT_EQ(result.leftOut, 0u);
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(FileBytes("oupshist.dat"), container);
  EXPECT_EQ(StoredSpec("upshist.dat", 229), SpecBytes(229, kLegacyKeys));
  EXPECT_TRUE(ReadAllByKey("upshist.dat", 229, 0).empty());
}

// Six rows go in, three are copied and three left out, each of these for a different reason. The
// insertion order matches none of the sorted orders checked below, so the screen text proves table
// order. Under key 1 the two SMITH rows come back as 000200, then 000050, in the order they were
// inserted.
TEST_F(IsamImportTest, CopiesRowsInTableOrderAndLeavesOutRefusedAndUnfitRows) {
  // Pickup record 256 is stored as 00 01 00 00, so a plain byte comparison would put it before 2
  // and 3. Only a numeric key returns it last.
  const TableRow r200 = Row("000200", "SMITH", 256, 2449173);
  const TableRow r123 = Row("000123", "JONES", 2, 2449175);
  const TableRow r050 = Row("000050", "SMITH", 3, 2449174);
  TableRow r123again = Row("000123", "BAKER", 4, 2449176);
  TableRow longZip = Row("000777", "LONG", 5, 2449177);
  // Ten characters against the seven of the ZIP field: the row is left out, not stored with a
  // shortened ZIP.
  longZip.zip = "62704-1234";
  TableRow heavy = Row("000888", "HEAVY", 6, 2449178);
  // 70000 is beyond 65535, the largest number two bytes can hold even without a sign.
  heavy.lbs = 70000;
  MakeContainer(directory() + "/upshist.dat", {r200, r123, r050, r123again, longZip, heavy});

  ConversionResult result = Run();

  ASSERT_TRUE(result.completed) << result.message;
  EXPECT_EQ(result.copied, 3u);
  EXPECT_EQ(result.leftOut, 3u);
  EXPECT_NE(result.message.find("3 rows copied"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("3 left out"), std::string::npos) << result.message;
  // Each reference is printed whether or not its row is copied; the reason for a refusal follows
  // on its own line. The second 000123 is the one refused, as the first already holds the unique
  // key 0.
  EXPECT_EQ(screen(),
            "000200\n000123\n000050\n000123\n"
            "  left out: this reference is already in the history\n"
            "000777\n  left out: ZIP is longer than 7 characters\n"
            "000888\n  left out: LBS is out of range\n");

  // Key 0: by reference, the first 000123 kept, every byte as in the table.
  EXPECT_EQ(ReadAllByKey("upshist.dat", 229, 0),
            (std::vector<std::string>{LegacyBytes(r050), LegacyBytes(r123), LegacyBytes(r200)}));
  // Key 1 takes duplicate names; key 3 orders pickup records as unsigned
  // numbers (2, 3, 256), key 4 the shipping dates.
  EXPECT_EQ(ReadAllByKey("upshist.dat", 229, 1),
            (std::vector<std::string>{LegacyBytes(r123), LegacyBytes(r200), LegacyBytes(r050)}));
  EXPECT_EQ(ReadAllByKey("upshist.dat", 229, 3),
            (std::vector<std::string>{LegacyBytes(r123), LegacyBytes(r050), LegacyBytes(r200)}));
  // The dates run 2449173, 2449174, 2449175 for 000200, 000050 and 000123, an order that differs
  // from that of keys 0, 1 and 3.
  EXPECT_EQ(ReadAllByKey("upshist.dat", 229, 4),
            (std::vector<std::string>{LegacyBytes(r200), LegacyBytes(r050), LegacyBytes(r123)}));
  EXPECT_EQ(StoredSpec("upshist.dat", 229), SpecBytes(229, kLegacyKeys));
}

TEST_F(IsamImportTest, FindsTheHistoryWhateverTheCaseOfItsName) {
  const TableRow row = Row("000042", "CASE", 1, 2449173);
  MakeContainer(directory() + "/UPSHIST.DAT", {row});
  const std::string container = FileBytes("UPSHIST.DAT");

  ConversionResult result = Run();

  ASSERT_TRUE(result.completed) << result.message;
  // FileBytes looks for the exact spelling, so this shows that the upper-case name is gone; both
  // resulting files carry lower-case names.
  EXPECT_EQ(FileBytes("UPSHIST.DAT"), "<missing>");
  EXPECT_EQ(FileBytes("oupshist.dat"), container);
  EXPECT_EQ(ReadAllByKey("upshist.dat", 229, 0), std::vector<std::string>{LegacyBytes(row)});
}

// `prepare` sets up a directory that StartOver has just emptied, and `says` is a part of the
// expected message, not the whole of it.
struct StopCase {
  const char* name;
  std::function<void(IsamImportTest&, const std::string& directory)> prepare;
  const char* says;
};

TEST_F(IsamImportTest, StopsBeforeTheRenameWithoutChangingAnything) {
  const std::vector<TableRow> rows = {Row("000001", "ONE", 1, 2449173)};
  auto container = [rows](IsamImportTest&, const std::string& dir) { MakeContainer(dir + "/upshist.dat", rows); };
  const StopCase cases[] = {
      {"no history", [](IsamImportTest&, const std::string&) {}, "There is no upshist.dat"},
      {"oupshist.dat exists",
       [&](IsamImportTest& t, const std::string& dir) {
         container(t, dir);
         t.WriteFile("oupshist.dat", "an older history");
       },
       "oupshist.dat already exists"},
      {"OUPSHIST.DAT exists in upper case",
       [&](IsamImportTest& t, const std::string& dir) {
         container(t, dir);
         t.WriteFile("OUPSHIST.DAT", "an older history");
       },
       "oupshist.dat already exists"},
      {"history is no database",
       [](IsamImportTest& t, const std::string&) { t.WriteFile("upshist.dat", std::string(3000, 'x')); },
       "cannot be read as the ISAM history table UPSTable"},
      {"database without UPSTable",
       [](IsamImportTest&, const std::string& dir) {
         // The row list must stay empty here: inserting a row would need the UPSTable this
         // database lacks.
         MakeContainer(dir + "/upshist.dat", {}, "CREATE TABLE Other (a TEXT)");
       },
       "no such table"},
      {"UPSTable without SHIPDATE",
       [](IsamImportTest&, const std::string& dir) {
         MakeContainer(dir + "/upshist.dat", {},
                       "CREATE TABLE UPSTable (REFERENCE TEXT, NAME TEXT, COMPANY TEXT, ADDRESS TEXT, "
                       "CITY TEXT, STATE TEXT, ZIP TEXT, RESDEL INTEGER, ZONE INTEGER, LBS INTEGER, "
                       "OS INTEGER, VALUE INTEGER, COD INTEGER, CALLTAG INTEGER, TAG INTEGER, "
                       "INSURANCE INTEGER, COST INTEGER, INSTRUCTIONS TEXT, PICKUPRECORD INTEGER)");
       },
       "SHIPDATE"},
      {"record manager answers 20",
       [&](IsamImportTest& t, const std::string& dir) {
         // SQLite writes this file directly, without the keyword layer, so the history can be made
         // whichever transport is in place.
         container(t, dir);
         t.UseTransport(std::make_unique<AbsentRecordManager>());
       },
       "The RECORD MANAGER is NOT active!"},
      {"no record manager at the socket",
       [&](IsamImportTest& t, const std::string& dir) {
         container(t, dir);
         t.UseTransport(nullptr);  // the socket transport; the socket named in SetUp does not exist
       },
       "The RECORD MANAGER is NOT active!"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record manager comes with the new directory, so a transport installed by one case
    // does not reach the next.
    StartOver();
    c.prepare(*this, directory());
    // Taken after `prepare` and before the run, so the files the case itself made count as the
    // state to be preserved.
    const auto before = Snapshot();
    std::ostringstream screenOut;

    ConversionResult result = RunIsamImport(screenOut);

    ExpectStoppedUnchanged(result, c.says, before);
    // An empty screen shows that the stop came before any reference was printed.
    EXPECT_EQ(screenOut.str(), "");
  }
}

TEST_F(IsamImportTest, PutsTheHistoryBackWhenItStopsAfterTheRename) {
  struct FaultCase {
    const char* name;
    FaultyRecordManager::Fault fault;
    const char* says;
  };
  // A fault returns the status to answer, or -1 to let the request through. Operation 14 is the
  // one refused for the create, 0 for the open, 2 for a single insert and 20 for the commit.
  const FaultCase cases[] = {
      {"create refused", [](int16_t op, int) -> int16_t { return op == 14 ? rm_status::kInvalidFileSpec : -1; },
       "cannot be created"},
      {"open refused", [](int16_t op, int) -> int16_t { return op == 0 ? rm_status::kFileInUse : -1; },
       "cannot be opened"},
      {"record manager gone at the copy's insert",
       [](int16_t op, int) -> int16_t { return op == rm_bulk::kInsertMany ? rm_status::kNotLoaded : -1; },
       "stopped answering"},
      {"record manager without the bulk insert gone at the second row",
       [](int16_t op, int before) -> int16_t {
         // Refusing the bulk insert as an invalid operation sends the import to single inserts.
         // The count covers earlier requests of the same operation: the first insert sees 0 and
         // passes, the second sees 1 and fails, so the stop comes with one row already inserted.
         if (op == rm_bulk::kInsertMany) return rm_status::kInvalidOperation;
         return op == 2 && before >= 1 ? rm_status::kNotLoaded : -1;
       },
       "stopped answering"},
      {"the copy's batch refused at its commit",
       [](int16_t op, int) -> int16_t { return op == 20 ? rm_status::kIoError : -1; },
       "refused to store a batch of the copy (status 2)"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    // Two rows are the least that reach a second single insert. Their equal pickup records and
    // dates are no obstacle, since those keys take duplicates.
    MakeContainer(directory() + "/upshist.dat",
                  {Row("000001", "ONE", 1, 2449173), Row("000002", "TWO", 1, 2449173)});
    UseTransport(std::make_unique<FaultyRecordManager>(InProcess(), c.fault));
    const auto before = Snapshot();
    std::ostringstream screenOut;

    ConversionResult result = RunIsamImport(screenOut);

    // The file names and bytes must match exactly, so renaming the old history back is not enough:
    // a partly filled new history or a leftover oupshist.dat would also fail here.
    ExpectStoppedUnchanged(result, c.says, before);
  }
}

}  // namespace
}  // namespace shiptab

// layoutlift's conversion: 241-byte interim records with 6-character
// references become shipment entries field by field, in the order of the old
// reference; the stops before the rename change nothing, and a stop after
// it puts the old history back.
#include "convert/common/layout_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_fixture.h"
#include "records/bulk_protocol.h"
#include "desk/entry_files.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

using testing_convert::AbsentRecordManager;
using testing_convert::ConvertTest;
using testing_convert::FaultyRecordManager;

// Positions count from 1, so 222 is the PICKUPRECORD at offset 221 of the mapping below. In the
// new layout the reference key grows from 6 to 11 bytes and every later key starts 5 bytes further
// on: 7 becomes 12, 222 becomes 227. Lengths, flags and types stay the same.
const std::vector<std::vector<uint16_t>> kInterimKeys = {
    {1, 6, 2, 0}, {7, 30, 3, 0}, {37, 30, 3, 0}, {222, 4, 259, 14}, {226, 4, 259, 14}};
const std::vector<std::vector<uint16_t>> kEntryKeys = {
    {1, 11, 2, 0}, {12, 30, 3, 0}, {42, 30, 3, 0}, {227, 4, 259, 14}, {231, 4, 259, 14}};

// The field mapping: old offset, new offset, size; REFERENCE grows from 6 to 11.
struct Moved {
  // `field` serves only to name the field in a failure message.
  const char* field;
  size_t from, to, size;
};
// Each `to` is `from` + 5, the growth of REFERENCE. The entries adjoin each other, covering old
// bytes 6 to 240 and new bytes 11 to 245, so a changed size must be carried through all entries
// after it.
constexpr Moved kMapping[] = {
    {"NAME", 6, 11, 30},         {"COMPANY", 36, 41, 30},     {"ADDRESS", 66, 71, 30},
    {"CITY", 96, 101, 18},       {"STATE", 114, 119, 30},     {"ZIP", 144, 149, 7},
    {"RESDEL", 151, 156, 2},     {"ZONE", 153, 158, 2},       {"LBS", 155, 160, 2},
    {"OS", 157, 162, 2},         {"VALUE", 159, 164, 8},      {"COD", 167, 172, 8},
    {"CALLTAG", 175, 180, 2},    {"TAG", 177, 182, 8},        {"INSURANCE", 185, 190, 8},
    {"COST", 193, 198, 8},       {"INSTRUCTIONS", 201, 206, 20}, {"PICKUPRECORD", 221, 226, 4},
    {"SHIPDATE", 225, 230, 4},   {"GROUNDTRAC", 229, 234, 2}, {"ALTCONTROL", 231, 236, 10},
};

// An old record whose bytes all differ from their neighbours, with the given
// reference, pickup record, shipping date and Ground Track flag.
std::string OldRecord(const std::string& reference, uint32_t pickupRecord, uint32_t shipDate,
                      uint16_t groundTrack, size_t size = 241) {
  std::string b(size, '\0');
  // Steps of 7 modulo 26 repeat only after 26 bytes, so a field read 5 bytes off shows up at once.
  // The last character of the reference shifts the pattern: for '3', code 51, the first two bytes
  // are 'Z' and 'G'. The known fields are then written over this filler.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>('A' + (i * 7 + reference.back()) % 26);
  b.replace(0, 6, reference);
  // Numbers are stored low byte first: 2449173 is 255F15 in hexadecimal and becomes 15 5F 25 00.
  for (size_t i = 0; i < 4; ++i) b[221 + i] = static_cast<char>(pickupRecord >> (8 * i));
  for (size_t i = 0; i < 4; ++i) b[225 + i] = static_cast<char>(shipDate >> (8 * i));
  // A 229-byte record ends with SHIPDATE and has no room for the flag, so `groundTrack` is ignored
  // for it.
  if (size > 229) {
    b[229] = static_cast<char>(groundTrack & 0xFF);
    b[230] = static_cast<char>(groundTrack >> 8);
  }
  return b;
}

// The 246 bytes an old record must become; bytes the old record lacks are zero.
std::string ExpectedEntry(std::string old) {
  // `old` is a copy, so lengthening it leaves the caller's record alone. A 229-byte record gains
  // twelve zero bytes; one of 241 stays as it is.
  old.resize(241, '\0');
  // The filler is 7F rather than zero, so a byte the mapping fails to write cannot pass for a
  // missing field.
  std::string e(246, '\x7f');
  e.replace(0, 11, old.substr(0, 6) + "     ");
  for (const Moved& m : kMapping) e.replace(m.to, m.size, old.substr(m.from, m.size));
  return e;
}

std::string AsBytes(const ShipmentEntry& e) { return std::string(reinterpret_cast<const char*>(&e), sizeof e); }

// MakeOldHistory works through the keyword layer, so it needs a working transport and must run
// before a test installs a faulty one. The screen stream lasts for the whole test; the looping
// tests use one per case.
class LayoutConversionTest : public ConvertTest {
 public:
  ConversionResult Run() { return RunLayoutConversion(screen_); }
  std::string screen() const { return screen_.str(); }
  void MakeOldHistory(const std::vector<std::string>& records, bool duplicateReferences = false,
                      const std::string& name = "upshist.dat") {
    auto keys = kInterimKeys;
    // Flags 3 instead of 2 let key 0 take the same reference twice. Only the local copy of the
    // keys is altered.
    if (duplicateReferences) keys[0][2] = 3;
    CreateKeyed(name, 241, keys);
    InsertAll(name, 241, records);
  }

 private:
  std::ostringstream screen_;
};

TEST_F(LayoutConversionTest, MapsEveryFieldToItsNewOffset) {
  // Starts at the 11 bytes of the new REFERENCE, which the mapping does not list; the listed sizes
  // add 235 to reach 246.
  size_t covered = 11;
  for (const Moved& m : kMapping) covered += m.size;
  ASSERT_EQ(covered, 246u) << "the mapping writes every byte of the new record";

  const std::string old = OldRecord("000123", 0x01020304, 2449173, 1);
  InterimHistoryRecord record;
  // Copying into a real record object avoids reading the string's bytes through a pointer of
  // another type, which alignment and aliasing rules do not allow in general.
  std::memcpy(&record, old.data(), sizeof record);
  const std::string converted = AsBytes(ConvertInterimRecord(record));

  EXPECT_EQ(converted.substr(0, 11), "000123     ");
  for (const Moved& m : kMapping) {
    EXPECT_EQ(converted.substr(m.to, m.size), old.substr(m.from, m.size)) << m.field;
  }
  // The explicit length is needed because the text contains a zero byte, at which the one-argument
  // string constructor would stop. The expected bytes are written out by hand, so they also check
  // how OldRecord stores the date.
  EXPECT_EQ(converted.substr(230, 4), std::string("\x15\x5f\x25\x00", 4)) << "SHIPDATE 2449173";
  EXPECT_EQ(converted.substr(234, 2), std::string("\x01\x00", 2)) << "GROUNDTRAC 1";
}

TEST_F(LayoutConversionTest, CopiesInOldReferenceOrderAndLeavesOutASecondReference) {
  const std::string r300 = OldRecord("000300", 7, 2449180, 0);
  const std::string r123 = OldRecord("000123", 8, 2449173, 1);
  const std::string r050 = OldRecord("000050", 9, 2449190, 1);
  std::string r123again = OldRecord("000123", 10, 2449200, 0);
  r123again[6] = '#';  // another name: not the record kept
  // Without duplicate references allowed in the old file, the second 000123 could not be inserted
  // during set-up.
  MakeOldHistory({r300, r123, r050, r123again}, /*duplicateReferences=*/true);

  ConversionResult result = Run();

  ASSERT_TRUE(result.completed) << result.message;
  EXPECT_EQ(result.exitStatus(), 0);
  EXPECT_EQ(result.copied, 3u);
  EXPECT_EQ(result.leftOut, 1u);
  EXPECT_NE(result.message.find("3 records copied"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("1 left out"), std::string::npos) << result.message;
  // The order is that of the old key 0, not of insertion. Both 000123 records are read in turn,
  // and the later one meets the unique reference key of the new history.
  EXPECT_EQ(screen(),
            "000050\n000123\n000123\n  left out: this reference is already in the history\n000300\n");

  const std::vector<std::string> entries = ReadAllByKey("upshist.dat", 246, 0);
  EXPECT_EQ(entries, (std::vector<std::string>{ExpectedEntry(r050), ExpectedEntry(r123), ExpectedEntry(r300)}));
  // The size is asserted before entries[1] is used; with fewer records the index would be out of
  // range.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].substr(0, 11), "000123     ");
  EXPECT_EQ(entries[1].substr(230, 4), r123.substr(225, 4));
  EXPECT_EQ(entries[1].substr(234, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(StoredSpec("upshist.dat", 246), SpecBytes(246, kEntryKeys));
  // The old history is kept, whole, under its new name.
  EXPECT_EQ(ReadAllByKey("oupshist.dat", 241, 0), (std::vector<std::string>{r050, r123, r123again, r300}));
}

TEST_F(LayoutConversionTest, EmptyOldHistoryGivesEmptyHistoryWithTheFiveKeys) {
  MakeOldHistory({});

  ConversionResult result = Run();

  ASSERT_TRUE(result.completed) << result.message;
  EXPECT_EQ(result.copied, 0u);
  EXPECT_EQ(screen(), "");
  EXPECT_TRUE(ReadAllByKey("upshist.dat", 246, 0).empty());
  EXPECT_EQ(StoredSpec("upshist.dat", 246), SpecBytes(246, kEntryKeys));
  // The old history keeps its own record length and keys under the new name, even with no records
  // in it.
  EXPECT_EQ(StoredSpec("oupshist.dat", 241), SpecBytes(241, kInterimKeys));
}

TEST_F(LayoutConversionTest, ShorterOldRecordsConvertWithTheMissingFieldsZero) {
  // A history still in the 229-byte layout of the ISAM import.
  const std::string old = OldRecord("000777", 3, 2449173, 0, 229);
  // MakeOldHistory always creates 241-byte records, so this file is made directly. The same keys
  // still fit: the last one starts at position 226 and ends at 229, the final byte of the shorter
  // record.
  CreateKeyed("upshist.dat", 229, kInterimKeys);
  InsertAll("upshist.dat", 229, {old});

  ConversionResult result = Run();

  ASSERT_TRUE(result.completed) << result.message;
  const std::vector<std::string> entries = ReadAllByKey("upshist.dat", 246, 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], ExpectedEntry(old));
  // The twelve bytes are the 2 of GROUNDTRAC and the 10 of ALTCONTROL, the fields a 229-byte
  // record lacks.
  EXPECT_EQ(entries[0].substr(234), std::string(12, '\0'));
}

// `prepare` receives the fixture of the running test, which StartOver has just given an empty
// directory.
struct StopCase {
  const char* name;
  std::function<void(LayoutConversionTest&)> prepare;
  const char* says;
};

TEST_F(LayoutConversionTest, StopsBeforeTheRenameWithoutChangingAnything) {
  const std::string record = OldRecord("000001", 1, 2449173, 0);
  const StopCase cases[] = {
      {"no history", [](LayoutConversionTest&) {}, "There is no upshist.dat"},
      {"oupshist.dat exists",
       [&](LayoutConversionTest& t) {
         t.MakeOldHistory({record});
         t.MakeOldHistory({record}, false, "oupshist.dat");
       },
       "oupshist.dat already exists"},
      {"OUPSHIST.DAT exists in upper case",
       [&](LayoutConversionTest& t) {
         t.MakeOldHistory({record});
         t.WriteFile("OUPSHIST.DAT", "an older history");
       },
       "oupshist.dat already exists"},
      {"history is no keyed file",
       [](LayoutConversionTest& t) { t.WriteFile("upshist.dat", std::string(3000, 'x')); },
       "cannot be opened as a keyed history"},
      {"history already in the new layout",
       [](LayoutConversionTest& t) {
         std::string file = "upshist.dat";
         // The program's own function creates this file, so the case follows the real new layout.
         // The 11 + 235 bytes inserted below make one full 246-byte record.
         CreateHistoryFile(file);
         ASSERT_EQ(RecordManagerStatus, 0);
         t.InsertAll("upshist.dat", 246, {std::string(11, '1') + std::string(235, ' ')});
       },
       "cannot be read as a history of 241-byte records"},
      {"record manager answers 20",
       [&](LayoutConversionTest& t) {
         // The order matters: the history is created through the layer, so with the absent record
         // manager already in place this set-up would itself be answered with status 20.
         t.MakeOldHistory({record});
         t.UseTransport(std::make_unique<AbsentRecordManager>());
       },
       "The RECORD MANAGER is NOT active!"},
      {"no record manager at the socket",
       [&](LayoutConversionTest& t) {
         t.MakeOldHistory({record});
         t.UseTransport(nullptr);  // the socket transport; the socket named in SetUp does not exist
       },
       "The RECORD MANAGER is NOT active!"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    c.prepare(*this);
    // The snapshot follows `prepare`, so it includes files such as an existing oupshist.dat, which
    // the stopped conversion must leave as they are.
    const auto before = Snapshot();
    std::ostringstream screenOut;

    ConversionResult result = RunLayoutConversion(screenOut);

    ExpectStoppedUnchanged(result, c.says, before);
    EXPECT_EQ(screenOut.str(), "");
  }
}

TEST_F(LayoutConversionTest, PutsTheHistoryBackWhenItStopsAfterTheRename) {
  struct FaultCase {
    const char* name;
    FaultyRecordManager::Fault fault;
    const char* says;
  };
  // Opens: 0 the check of the old history, 1 the new history, 2 the old one renamed.
  const FaultCase cases[] = {
      {"create refused", [](int16_t op, int) -> int16_t { return op == 14 ? rm_status::kInvalidFileSpec : -1; },
       "cannot be created"},
      {"old history refused after the rename",
       [](int16_t op, int before) -> int16_t { return op == 0 && before == 2 ? rm_status::kFileInUse : -1; },
       "oupshist.dat cannot be opened"},
      {"read of the copy fails",
       [](int16_t op, int) -> int16_t { return op == rm_bulk::kReadMany ? rm_status::kIoError : -1; },
       "Reading oupshist.dat failed"},
      {"read fails half-way, without the bulk read",
       [](int16_t op, int) -> int16_t {
         // With the bulk read refused as an invalid operation, the conversion reads record by
         // record, and operation 6 then fails while the new history already exists.
         if (op == rm_bulk::kReadMany) return rm_status::kInvalidOperation;
         return op == 6 ? rm_status::kIoError : -1;
       },
       "Reading oupshist.dat failed"},
      {"record manager gone at the copy's insert",
       [](int16_t op, int) -> int16_t { return op == rm_bulk::kInsertMany ? rm_status::kNotLoaded : -1; },
       "stopped answering"},
      {"record manager without the bulk insert gone at the second record",
       [](int16_t op, int before) -> int16_t {
         // The copy falls back to single inserts. The first passes with a count of 0 and the
         // second is answered as not loaded, leaving a started copy to be undone.
         if (op == rm_bulk::kInsertMany) return rm_status::kInvalidOperation;
         return op == 2 && before >= 1 ? rm_status::kNotLoaded : -1;
       },
       "stopped answering"},
      {"the copy's batch refused at its commit",
       [](int16_t op, int) -> int16_t { return op == 20 ? rm_status::kIoError : -1; },
       "refused to store a batch of the copy (status 2)"},
      {"no batch can begin", [](int16_t op, int) -> int16_t { return op == 19 ? rm_status::kNotLoaded : -1; },
       "stopped answering"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    // Two records are needed for the case that fails at the second single insert.
    MakeOldHistory({OldRecord("000001", 1, 2449173, 0), OldRecord("000002", 2, 2449174, 1)});
    // The faulty transport goes in after the history is made, so its counts start at zero with the
    // conversion. The opens used in set-up are not counted, which is what makes `before == 2` mean
    // the third open of the conversion itself.
    UseTransport(std::make_unique<FaultyRecordManager>(InProcess(), c.fault));
    const auto before = Snapshot();
    std::ostringstream screenOut;

    ConversionResult result = RunLayoutConversion(screenOut);

    // This holds only if the new upshist.dat is gone and oupshist.dat has its old name again, with
    // the bytes it had before the run.
    ExpectStoppedUnchanged(result, c.says, before);
  }
}

}  // namespace
}  // namespace shiptab

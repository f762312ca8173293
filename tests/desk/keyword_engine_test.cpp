// The entry files through the keyword layer and the real record manager
// engine, in process, in a fresh temporary directory: key order of
// references, refused duplicate references, the re-read after an insert,
// and the unsigned and signed pickup keys of the history and work file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desk/entry_files.h"
#include "desk/julian_date.h"
#include "desk/shipment_entry.h"
#include "platform/dos_files.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "support/test_seams.h"

namespace shiptab {
namespace {

// Starts from BlankEntry so that fields not set here have the same content in every entry. The
// whole-record memcmp in the re-read test depends on two calls with equal arguments giving equal
// bytes.
ShipmentEntry Entry(const std::string& reference, const std::string& name = "JONES") {
  ShipmentEntry e = BlankEntry();
  SetFieldText(e.REFERENCE, reference);
  SetFieldText(e.NAME, name);
  SetFieldText(e.COMPANY, "ACME");
  e.ZONE = 2;
  e.LBS = 5;
  return e;
}

// Shifts the value as unsigned, so negative numbers give their two's complement bytes. For
// example, 300 is 0x12C and becomes 2C 01 00 00.
std::string LittleEndian32(int32_t value) {
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) {
    key[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  }
  return key;
}

// Runs each test inside its own temporary directory, because the entry files are named without a
// path and so land in the current directory. Tests create and open a file, insert through the
// keyword layer and judge each request by the global RecordManagerStatus, which has to be read
// before the next request changes it.
class KeywordEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kwengine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("SHIPTAB_RECMGR_SOCKET", (dir_ + "/recmgr.sock").c_str(), 1);
    // With a null buffer getcwd allocates the result itself, which is why it is freed once copied.
    char* cwd = getcwd(nullptr, 0);
    previous_dir_ = cwd;
    std::free(cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    seams_.UseRecordManager(MakeInProcessTransport());
  }
  void TearDown() override {
    // The files were opened through the in-process transport, so they are closed before Restore
    // takes it away.
    CloseAllKeyedFiles();
    seams_.Restore();
    // The process leaves the directory before it is removed. If this fails, the assertion returns
    // and the rm below does not run.
    ASSERT_EQ(chdir(previous_dir_.c_str()), 0);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Creates and opens an entry file; `file` holds the normalised name after.
  void CreateAndOpen(void (*create)(std::string&), std::string& file) {
    // This changes file to the normalised name, and the open below and the caller's later requests
    // use that form.
    create(file);
    ASSERT_EQ(RecordManagerStatus, 0) << file;
    OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
    ASSERT_EQ(RecordManagerStatus, 0) << file;
  }

  // Takes the entry by value, so the caller's copy stays as it was and can go into a second file.
  // The key comes from the record's own REFERENCE field, so the two agree. The status is left for
  // the caller to check, since some tests expect a refusal.
  void Insert(std::string& file, ShipmentEntry entry) {
    std::string key = RawText(entry.REFERENCE);
    InsertRecord(file, kReferenceKey, entry, key, kShipmentEntrySize);
  }

  // The references of `file` in the order of key `keyNumber`.
  std::vector<std::string> References(std::string& file, int16_t keyNumber, size_t keyLength) {
    std::vector<std::string> out;
    ShipmentEntry entry = BlankEntry();
    std::string key(keyLength, ' ');
    // "LO" positions on the lowest key and "NX" steps on from there, with the same entry and key
    // buffers handed to each call. On an empty file the first call already fails, so the loop is
    // skipped and the result is empty.
    GetByKeyword(file, keyNumber, entry, key, "", "LO");
    while (RecordManagerStatus == 0) {
      out.push_back(FieldText(entry.REFERENCE));
      GetByKeyword(file, keyNumber, entry, key, "", "NX");
    }
    // The loop stops on any non-zero status, so this tells a complete walk from one cut short by
    // another error.
    EXPECT_EQ(RecordManagerStatus, rm_status::kEndOfFile);
    return out;
  }

  std::string dir_;
  std::string previous_dir_;
  TestSeams seams_;
};

TEST_F(KeywordEngineTest, LogKeepsReferencesAsBlankPaddedTextAndRefusesDuplicates) {
  std::string file = kLogFileName;
  CreateAndOpen(CreateLogFile, file);
  EXPECT_TRUE(DosFileExists("SHIPTAB.DAT"));
  for (const char* reference : {"99", "A1", "100"}) {
    Insert(file, Entry(reference));
    ASSERT_EQ(RecordManagerStatus, 0) << reference;
  }
  // The keys compare as text, character by character: '1' sorts before '9' and '9' before 'A', so
  // 100 comes ahead of 99.
  EXPECT_EQ(References(file, kReferenceKey, 11), (std::vector<std::string>{"100", "99", "A1"}));

  Insert(file, Entry("99", "SMITH"));
  EXPECT_EQ(RecordManagerStatus, rm_status::kDuplicateKey) << "a second entry with reference 99";
  EXPECT_EQ(References(file, kReferenceKey, 11).size(), 3u);

  // The same name twice is fine, and the name index lists both.
  Insert(file, Entry("101", "JONES"));
  EXPECT_EQ(RecordManagerStatus, 0);
  // All four stored entries carry the name JONES, so this walk also passes through equal keys
  // without losing one.
  EXPECT_EQ(References(file, kNameKey, 30).size(), 4u);

  ShipmentEntry found = BlankEntry();
  // The key is padded with blanks to the 11 characters of the reference key, as the stored field
  // is.
  std::string key = "99         ";
  GetByKeyword(file, kReferenceKey, found, key, "", "EQ");
  ASSERT_EQ(RecordManagerStatus, 0);
  // JONES and not SMITH shows that the refused insert left the first entry in place.
  EXPECT_EQ(FieldText(found.NAME), "JONES");
  EXPECT_EQ(found.ZONE, 2);
}

TEST_F(KeywordEngineTest, InsertAndRereadWithNoWaitReadsTheNewEntryBack) {
  std::string file = "SHIPTAB.DAT";
  CreateAndOpen(CreateLogFile, file);
  ShipmentEntry entry = Entry("12345");
  std::string key = RawText(entry.REFERENCE);
  InsertAndReread(file, kReferenceKey, entry, key, kShipmentEntrySize, "NOWAIT");
  ASSERT_EQ(RecordManagerStatus, 0);
  // Built afresh, because the re-read has written into entry and it can no longer serve as the
  // reference.
  ShipmentEntry expected = Entry("12345");
  EXPECT_EQ(std::memcmp(&entry, &expected, sizeof entry), 0);

  // The re-read record is current: the next one in key order ends the file.
  ShipmentEntry next = BlankEntry();
  GetByKeyword(file, kReferenceKey, next, key, "", "NX");
  EXPECT_EQ(RecordManagerStatus, rm_status::kEndOfFile);
}

TEST_F(KeywordEngineTest, PickupKeysAreUnsignedInTheHistoryAndSignedInTheWorkFile) {
  std::string history = kHistoryFileName;
  std::string work = kReprintFileName;
  CreateAndOpen(CreateHistoryFile, history);
  CreateAndOpen(CreateReprintFile, work);
  struct Row {
    const char* reference;
    int32_t pickup;
  };
  // The bytes of -1 are FF FF FF FF. Read as unsigned that is 4294967295, which sorts after 300;
  // read as signed it sorts before 1. Both files get identical records, so a different order can
  // only come from their key definitions.
  for (const Row& row : {Row{"P1", 1}, Row{"PMINUS", -1}, Row{"P300", 300}}) {
    ShipmentEntry entry = Entry(row.reference);
    entry.PICKUPRECORD = row.pickup;
    // All three rows share this date, so the exact read by ship date below may return any of them
    // and only SHIPDATE is checked.
    entry.SHIPDATE = JulianDayNumber({1993, 7, 4});
    Insert(history, entry);
    ASSERT_EQ(RecordManagerStatus, 0);
    Insert(work, entry);
    ASSERT_EQ(RecordManagerStatus, 0);
  }
  EXPECT_EQ(References(history, kPickupRecordKey, 4),
            (std::vector<std::string>{"P1", "P300", "PMINUS"}));
  EXPECT_EQ(References(work, kPickupRecordKey, 4),
            (std::vector<std::string>{"PMINUS", "P1", "P300"}));

  // Exact reads by the 4-byte little-endian values.
  ShipmentEntry found = BlankEntry();
  std::string key = LittleEndian32(300);
  GetByKeyword(history, kPickupRecordKey, found, key, "", "EQ");
  ASSERT_EQ(RecordManagerStatus, 0);
  EXPECT_EQ(FieldText(found.REFERENCE), "P300");
  // The Julian day number of 4 July 1993, written out so that the stored value is checked
  // independently of JulianDayNumber.
  key = LittleEndian32(2449173);
  GetByKeyword(history, kShipDateKey, found, key, "", "EQ");
  ASSERT_EQ(RecordManagerStatus, 0);
  EXPECT_EQ(found.SHIPDATE, 2449173);
}

TEST_F(KeywordEngineTest, ADeletedLogIsCreatedAgainEmpty) {
  std::string file = kLogFileName;
  CreateAndOpen(CreateLogFile, file);
  Insert(file, Entry("1"));
  ASSERT_EQ(RecordManagerStatus, 0);
  // The file is closed before it is deleted, so the engine no longer holds it open when a new one
  // of the same name is created.
  CloseAllKeyedFiles();
  ASSERT_EQ(RecordManagerStatus, 0);
  // The lower-case name has to reach the file the first test finds as SHIPTAB.DAT, since DOS names
  // ignore case.
  EXPECT_TRUE(DeleteDosFile("shiptab.dat"));
  EXPECT_FALSE(DosFileExists("shiptab.dat"));

  // The first creation normalised file, so the second one starts again from the constant.
  std::string again = kLogFileName;
  CreateAndOpen(CreateLogFile, again);
  EXPECT_TRUE(References(again, kReferenceKey, 11).empty());
}

}  // namespace
}  // namespace shiptab

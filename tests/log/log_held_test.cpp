// The log read while another desk's transaction holds it: the desk says
// that the log is being changed at another desk, never shows it empty, and
// reads it once the other desk has finished.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/dos_files.h"
#include "recmgr/engine.h"
#include "recmgr/in_process_transport.h"
#include "support/entry_fixture.h"

namespace shiptab {
namespace {

class LogHeldTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    seams_.UseRecordManager(std::make_unique<InProcessTransport>(engine));
    OpenFilesAsStartUpDoes();
    AddEntries({StoredEntry("10", "TEN"), StoredEntry("20", "TWENTY")});
  }
  // The other desk: Begin Transaction and an insert into the log.
  void OtherDeskChangesTheLog() {
    const std::string path = ResolveDosPath(kLogFileName);
    std::string name = path;
    uint16_t length = 0;
    ASSERT_EQ(other.Call(0, block, nullptr, length, reinterpret_cast<uint8_t*>(name.data()),
                         static_cast<uint8_t>(name.size()), 0),
              0);
    ASSERT_EQ(other.Call(19, block, nullptr, length, nullptr, 0, 0), 0);
    ShipmentEntry entry = StoredEntry("30", "THIRTY");
    std::string key = RawText(entry.REFERENCE);
    length = kShipmentEntrySize;
    ASSERT_EQ(other.Call(2, block, &entry, length, reinterpret_cast<uint8_t*>(key.data()),
                         static_cast<uint8_t>(key.size()), 0),
              0);
  }
  void OtherDeskAborts() {
    uint16_t length = 0;
    ASSERT_EQ(other.Call(21, block, nullptr, length, nullptr, 0, 0), 0);
  }

  std::shared_ptr<recmgr::Engine> engine = std::make_shared<recmgr::Engine>();
  InProcessTransport other{engine};
  uint8_t block[kPositionBlockSize] = {};
};

TEST_F(LogHeldTest, AReadIsToldAndTheEntryShownStays) {
  OtherDeskChangesTheLog();
  Enter();  // dismisses the warning
  std::string key(11, ' ');
  std::memcpy(key.data(), "10", 2);
  bool read = true;
  Call([&] { read = ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key); });
  EXPECT_FALSE(read);
  EXPECT_EQ(RecordManagerStatus, rm_status::kFileInTransaction);
  EXPECT_TRUE(script().EverShowed("The log is being changed at another desk..."));
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "10") << "the entry on the screen stays";
  OtherDeskAborts();
  EXPECT_TRUE(ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key)) << "read once the other desk has finished";
}

TEST_F(LogHeldTest, StartUpToldAndReadsAgainInsteadOfShowingAnEmptyLog) {
  CloseAllKeyedFiles();
  state.currentEntry = BlankEntry();
  OtherDeskChangesTheLog();
  // The operator answers the warning after the other desk has finished.
  Enter();
  script().OnNextKey([this] { OtherDeskAborts(); });
  Call([&] { OpenLogAndCustomerFiles(state); });
  EXPECT_TRUE(script().EverShowed("The log is being changed at another desk..."));
  EXPECT_EQ(FieldText(state.currentEntry.REFERENCE), "10") << "the first entry, not an empty log";
}

}  // namespace
}  // namespace shiptab

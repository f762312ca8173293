// The keyword layer against a recording fake record manager: what every
// operation sends (operation code with lock bias, key number, data offered,
// key buffer, position block, specification bytes), what it writes back
// (normalised names, owner names, keys, records) and the statuses the layer
// sets itself (3, no free slot, specification too long).
#include "records/keyword_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "support/test_seams.h"

namespace shiptab {
namespace {

// Every field is a copy made before the fake writes its answer, so a test still sees what was sent
// after the layer's buffers have been overwritten.
struct RecordedCall {
  int16_t operation;
  std::string positionBlock;
  std::string data;  // the bytes offered
  // The length as offered. The fake may lower the caller's variable afterwards, but this value
  // stays.
  uint16_t dataLength;
  std::string key;
  int16_t keyNumber;
};

// What the fake answers one request: a status, and optionally bytes written
// into the data buffer (never more than offered), the key buffer and the
// position block.
struct Answer {
  int16_t status = 0;
  std::string data;
  // Separates "no data written, length untouched" from "data written", where the length is set to
  // the bytes copied, even if that is 0. Key and position block need no such flag: an empty string
  // copies nothing and leaves the buffer as it was.
  bool setData = false;
  std::string key;
  std::string positionBlock;
};

// Kept in the fixture and not in the transport, because the transport is handed over to the seams
// and the tests still need to queue answers and read calls.
struct FakeLog {
  std::vector<RecordedCall> calls;
  std::deque<Answer> answers;  // consumed in order; success when empty
};

// Stands in for the record manager: it logs the request, then plays back the next queued answer.
// With an empty queue it reports success and changes no buffer.
class RecordingTransport : public RecordManagerTransport {
 public:
  explicit RecordingTransport(FakeLog& log) : log_(log) {}

  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override {
    // Recorded first, since the lines below write into the same three buffers and the length.
    log_.calls.push_back({operation,
                          std::string(reinterpret_cast<char*>(positionBlock), kPositionBlockSize),
                          std::string(static_cast<char*>(data), dataLength), dataLength,
                          std::string(reinterpret_cast<char*>(keyBuffer), keyLength), keyNumber});
    Answer answer;
    if (!log_.answers.empty()) {
      answer = log_.answers.front();
      log_.answers.pop_front();
    }
    if (answer.setData) {
      // Cuts the answer to what the caller offered. An answer of 300 bytes to a request offering
      // 246 writes 246 and reports 246.
      size_t n = std::min<size_t>(answer.data.size(), dataLength);
      std::memcpy(data, answer.data.data(), n);
      dataLength = static_cast<uint16_t>(n);
    }
    // A key shorter than the buffer replaces only its beginning; the bytes after it keep what the
    // caller sent.
    std::memcpy(keyBuffer, answer.key.data(), std::min<size_t>(answer.key.size(), keyLength));
    // Likewise a prefix write: "HANDLE-7" replaces the first 8 bytes and leaves the other 120
    // unchanged.
    std::memcpy(positionBlock, answer.positionBlock.data(),
                std::min<size_t>(answer.positionBlock.size(), kPositionBlockSize));
    return answer.status;
  }

 private:
  FakeLog& log_;
};

// A record type whose size the compiler knows. The typed reads use that size as an upper limit for
// the bytes offered, which a void pointer cannot give them.
struct Record246 {
  char bytes[246];
};

// An answer that only sets the status and leaves all buffers and the length alone.
Answer Status(int16_t status) {
  Answer a;
  a.status = status;
  return a;
}

// A successful answer that writes data and so also sets the length received.
Answer Data(std::string data) {
  Answer a;
  a.data = std::move(data);
  a.setData = true;
  return a;
}

// A position block that no request has written to yet, as the layer sends it on open and create.
const std::string kBlanks128(128, ' ');

// Runs each test against a new transport and an empty log. The tests also count on no file being
// open at the start: the first open is expected to take slot 1. log_ is declared before seams_ so
// that it is destroyed after it, because the transport refers to it.
class KeywordLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seams_.UseRecordManager(std::make_unique<RecordingTransport>(log_));
  }
  void TearDown() override { seams_.Restore(); }

  // Opens `name` with record length `length` and forgets the request.
  void OpenFile(std::string name, uint16_t length = 246) {
    // The third argument is the record length kept for the slot, the fourth the number of bytes
    // offered to the open request; here they are the same.
    OpenKeyedFile(name, 0, length, length);
    ASSERT_EQ(RecordManagerStatus, 0) << name;
    // Only the calls are forgotten. The open takes the first queued answer, so a test must queue
    // its answers after this helper, not before.
    log_.calls.clear();
  }

  // Checks that exactly one request was made and returns it. The reference points into the log, so
  // it must not be used after the log is cleared or another request is recorded.
  const RecordedCall& OnlyCall() {
    EXPECT_EQ(log_.calls.size(), 1u);
    // Something valid to return when nothing was recorded: the EXPECT above notes the failure but
    // does not stop the test, and back() on an empty vector is undefined.
    static RecordedCall none{};
    return log_.calls.empty() ? none : log_.calls.back();
  }

  FakeLog log_;
  TestSeams seams_;
};

TEST_F(KeywordLayerTest, OpenNormalisesTheNameAndOffersTheOwnerFromTheTransferBuffer) {
  std::string file = "  upscust.dat  ";
  OpenKeyedFile(file, 0, 445, 445);
  EXPECT_EQ(RecordManagerStatus, 0);
  // Blanks on both sides are dropped, the letters are upper-cased and one blank is put at the end,
  // all in the caller's own string.
  EXPECT_EQ(file, "UPSCUST.DAT ");
  const RecordedCall& call = OnlyCall();
  EXPECT_EQ(call.operation, 0);
  EXPECT_EQ(call.key, "UPSCUST.DAT ");
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.dataLength, 445);
  // No owner was passed, so the 445 bytes offered are nine blanks followed by 436 zero bytes.
  EXPECT_EQ(call.data.substr(0, 9), std::string(9, ' '));
  EXPECT_EQ(call.data.substr(9), std::string(445 - 9, '\0'));
  EXPECT_EQ(call.positionBlock, kBlanks128);

  // The written-back name finds the same slot.
  int16_t slot = -1;
  std::string name;
  uint16_t recordLength = 0, lastLength = 0;
  EXPECT_TRUE(FindFileSlot(file));
  // The slot number comes back twice, as the result and in the first argument.
  EXPECT_EQ(CurrentFileInfo(slot, name, recordLength, lastLength), 1);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(name, "UPSCUST.DAT ");
  EXPECT_EQ(recordLength, 445);
}

TEST_F(KeywordLayerTest, OwnerNameIsTrimmedAndZeroEndedInPlace) {
  std::string file = "shiptab.dat";
  std::string owner = "  SECRET  ";
  OpenKeyedFile(file, -1, 246, 20, owner);
  // The explicit length 7 keeps the zero byte; a plain literal would end before it.
  EXPECT_EQ(owner, std::string("SECRET\0", 7));
  const RecordedCall& call = OnlyCall();
  EXPECT_EQ(call.keyNumber, -1);
  // The fourth argument of the open decides the size: 7 bytes of owner name plus 13 zero bytes
  // make the 20 offered, although the record length is 246.
  EXPECT_EQ(call.data, std::string("SECRET\0", 7) + std::string(13, '\0'));

  // An owner that already ends in a zero byte gets no second one.
  std::string other = "b.dat";
  std::string zeroEnded("OWN\0", 4);
  OpenKeyedFile(other, 0, 10, 10, zeroEnded);
  EXPECT_EQ(zeroEnded, std::string("OWN\0", 4));
}

// A record length of 2000 is larger than the buffer the data is sent from, so the length offered
// is cut to the size of that buffer.
TEST_F(KeywordLayerTest, OpenOffersAtMostTheTransferBuffer) {
  std::string file = "big.dat";
  OpenKeyedFile(file, 0, 2000, 2000);
  EXPECT_EQ(OnlyCall().dataLength, kTransferBufferSize);
}

TEST_F(KeywordLayerTest, OpeningAnOpenFileMakesNoRequestAndKeepsTheFirstRecordLength) {
  OpenFile("shiptab.dat", 246);
  // Spelled in capitals to show that the open file is found by its normalised name.
  std::string again = "SHIPTAB.DAT";
  OpenKeyedFile(again, 0, 100, 100);
  EXPECT_EQ(RecordManagerStatus, 0);
  EXPECT_TRUE(log_.calls.empty());

  Record246 record{};
  std::string key(11, ' ');
  // The record length kept for the slot shows only in what a read offers: 246 from the first open,
  // not the 100 given by the second.
  GetByKeyword(again, 0, record, key, "", "LO");
  EXPECT_EQ(OnlyCall().dataLength, 246);
}

TEST_F(KeywordLayerTest, FailedOpenLeavesTheSlotFree) {
  log_.answers.push_back(Status(12));
  std::string file = "missing.dat";
  OpenKeyedFile(file, 0, 246, 246);
  EXPECT_EQ(RecordManagerStatus, 12);
  // Drops the failed open from the log, so that the check at the end sees only what the read sent.
  log_.calls.clear();

  Record246 record{};
  std::string key(11, ' ');
  GetByKeyword(file, 0, record, key, "", "EQ");
  // The fake would have answered success, so this status can only come from the layer itself.
  EXPECT_EQ(RecordManagerStatus, rm_status::kFileNotOpen);
  EXPECT_TRUE(log_.calls.empty());
}

// Follows one slot through open, read, close and open again. The block the open brings back goes
// out with the next request, and after the close a new open starts with blanks, so no handle is
// carried over from the earlier use.
TEST_F(KeywordLayerTest, PositionBlockBelongsToTheSlotUntilClose) {
  std::string file = "shiptab.dat";
  Answer opened;
  opened.positionBlock = "HANDLE-7";
  log_.answers.push_back(opened);
  OpenKeyedFile(file, 0, 246, 246);
  Record246 record{};
  std::string key(11, ' ');
  GetByKeyword(file, 0, record, key, "", "LO");
  ASSERT_EQ(log_.calls.size(), 2u);
  // The fake wrote 8 bytes over the 128 blanks, so 120 blanks remain behind the handle.
  EXPECT_EQ(log_.calls[1].positionBlock, "HANDLE-7" + kBlanks128.substr(8));

  CloseKeyedFile(file);
  EXPECT_EQ(RecordManagerStatus, 0);
  ASSERT_EQ(log_.calls.size(), 3u);
  EXPECT_EQ(log_.calls[2].operation, 1);
  EXPECT_EQ(log_.calls[2].dataLength, 0);
  OpenKeyedFile(file, 0, 246, 246);
  EXPECT_EQ(log_.calls.back().positionBlock, kBlanks128);
}

// The fake answers success to anything it receives, so both a wrong status and a stray request
// would show that an operation skipped the check for an open file.
TEST_F(KeywordLayerTest, EveryFileOperationOnAFileThatIsNotOpenGivesStatus3WithoutRequest) {
  Record246 record{};
  struct Case {
    const char* name;
    std::function<void(std::string&)> call;
  };
  // The lambdas below capture these variables by reference, so they must live as long as the table
  // does.
  std::string key(11, ' ');
  std::string text = "x";
  uint16_t length = 10;
  const std::vector<Case> cases = {
      {"CloseKeyedFile", [&](std::string& f) { CloseKeyedFile(f); }},
      {"GetByKeyword", [&](std::string& f) { GetByKeyword(f, 0, record, key, "", "EQ"); }},
      {"GetDirect", [&](std::string& f) { GetDirect(f, 0, record, key, ""); }},
      {"GetPosition", [&](std::string& f) { GetPosition(f, text); }},
      {"RereadCurrent", [&](std::string& f) { RereadCurrent(f, 0, record, key, ""); }},
      {"InsertRecord", [&](std::string& f) { InsertRecord(f, 0, record, key, 246); }},
      {"InsertAndReread", [&](std::string& f) { InsertAndReread(f, 0, record, key, 246, ""); }},
      {"InsertExtended", [&](std::string& f) { InsertExtended(f, 0, record, key, 246); }},
      {"UpdateRecord", [&](std::string& f) { UpdateRecord(f, 0, record, key, 246); }},
      {"UpdateAndReread", [&](std::string& f) { UpdateAndReread(f, 0, record, key, 246, ""); }},
      {"DeleteRecord", [&](std::string& f) { DeleteRecord(f, 0); }},
      {"CreateSupplementalIndex", [&](std::string& f) { CreateSupplementalIndex(f); }},
      {"DropSupplementalIndex", [&](std::string& f) { DropSupplementalIndex(f, 1); }},
      {"ExtendFile", [&](std::string& f) { ExtendFile(f, 0, text); }},
      {"StatFile", [&](std::string& f) { StatFile(f, record, length, text); }},
      {"SetOwner", [&](std::string& f) { SetOwner(f, 0, 0, "X"); }},
      {"ClearOwner", [&](std::string& f) { ClearOwner(f); }},
      {"StepFirst", [&](std::string& f) { StepFirst(f, record, key, ""); }},
      {"UnlockRecord", [&](std::string& f) { UnlockRecord(f); }},
      {"UnlockMultipleRecord", [&](std::string& f) { UnlockMultipleRecord(f, "1234"); }},
      {"KeyedOperation", [&](std::string& f) { KeyedOperation(5, record, f, key, 0); }},
  };
  // One slot is in use, so the refusal has to come from comparing names and not from finding the
  // table of open files empty.
  OpenFile("other.dat");
  for (const Case& c : cases) {
    // The leading blank and small letters show that the name is normalised and written back even
    // when the operation is refused.
    std::string file = " upshist.dat";
    // Reset for each case; otherwise the status 3 of the previous case would hide an operation
    // that sets none.
    RecordManagerStatus = 0;
    c.call(file);
    EXPECT_EQ(RecordManagerStatus, rm_status::kFileNotOpen) << c.name;
    EXPECT_TRUE(log_.calls.empty()) << c.name;
    EXPECT_EQ(file, "UPSHIST.DAT ") << c.name;
    log_.calls.clear();
  }
}

// A word is matched as a whole after upper-casing. One that matches nothing, such as " NX" with
// its leading blank or "=>", is no error but falls back to 5, the code for "EQ".
TEST_F(KeywordLayerTest, OperationWordsAreUpperCasedButNotTrimmed) {
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"EQ", 5},    {"=", 5},     {"eq", 5},     {"GT", 8},     {">", 8},      {"GE", 9},
      {">=", 9},    {"LT", 10},   {"<", 10},     {"LE", 11},    {"<=", 11},    {"LO", 12},
      {"low", 12},  {"HI", 13},   {"HIGH", 13},  {"NX", 6},     {"nx", 6},     {"NEXT", 6},
      {"Nxt", 6},   {"NXX", 36},  {"NEXTX", 36}, {"NXTX", 36},  {"PV", 7},     {"PREV", 7},
      {"PRV", 7},   {"PVX", 37},  {"PREVX", 37}, {"prvx", 37},  {" NX", 5},    {"NX ", 5},
      {"", 5},      {"FIRST", 5}, {"=>", 5},
  };
  OpenFile("shiptab.dat");
  for (const auto& [word, operation] : cases) {
    Record246 record{};
    std::string file = "shiptab.dat";
    std::string key(11, ' ');
    GetByKeyword(file, 2, record, key, "", word);
    // Fatal, because the next lines index the first call.
    ASSERT_EQ(log_.calls.size(), 1u) << "'" << word << "'";
    EXPECT_EQ(log_.calls[0].operation, operation) << "'" << word << "'";
    EXPECT_EQ(log_.calls[0].keyNumber, 2) << "'" << word << "'";
    log_.calls.clear();
  }
}

// The bias is added to the operation code: "NX" is 6, so "WAIT" gives 106, "NOWAIT" 206,
// "MULTWAIT" 306, "MULTNOWAIT" 406 and "KEY" 56. An unknown word gives 1023 whatever the
// operation, as StepPreviousExtended further down shows too, and the request is still sent.
TEST_F(KeywordLayerTest, LockWordsAddTheirBiasAndUnknownWordsGive1023) {
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"", 6},          {"WAIT", 106},       {"wait", 106},   {"NOWAIT", 206},
      {"MultWait", 306}, {"MULTNOWAIT", 406}, {"KEY", 56},     {" WAIT", 1023},
      {"NOWAIT ", 1023}, {"LOCK", 1023},
  };
  OpenFile("shiptab.dat");
  for (const auto& [word, operation] : cases) {
    Record246 record{};
    std::string file = "shiptab.dat";
    std::string key(11, ' ');
    GetByKeyword(file, 0, record, key, word, "NX");
    ASSERT_EQ(log_.calls.size(), 1u) << "'" << word << "'";
    EXPECT_EQ(log_.calls[0].operation, operation) << "'" << word << "'";
    log_.calls.clear();
  }
  // The same rule called directly, on the direct read: 23 + 200.
  EXPECT_EQ(ApplyLockWord(23, "NOWAIT"), 223);
}

TEST_F(KeywordLayerTest, ReadsCarryTheKeyBothWaysAndReturnTheLengthReceived) {
  OpenFile("shiptab.dat");
  std::string file = "shiptab.dat";
  std::string key = "100        ";
  Answer found = Data(std::string(246, 'R'));
  // Marks the start of the record, so the test can tell that the bytes reached the caller's struct
  // at the right place.
  found.data.replace(0, 3, "100");
  found.key = "101        ";
  log_.answers.push_back(found);
  Record246 record{};
  uint16_t received = GetByKeyword(file, 0, record, key, "", "GE");
  const RecordedCall& call = OnlyCall();
  // The logged key is the one sent; the caller's string has already been replaced by the key in
  // the answer.
  EXPECT_EQ(call.key, "100        ");
  EXPECT_EQ(call.dataLength, 246);
  EXPECT_EQ(received, 246);
  EXPECT_EQ(key, "101        ");
  EXPECT_EQ(std::string(record.bytes, 3), "100");

  int16_t slot = 0;
  std::string name;
  uint16_t recordLength = 0, lastLength = 0;
  // No lookup by name is needed first: the read has left its file as the current one, and the last
  // length is what it received.
  EXPECT_EQ(CurrentFileInfo(slot, name, recordLength, lastLength), 1);
  EXPECT_EQ(lastLength, 246);
}

// A typed read offers the smaller of the struct size and the slot's record length, here 246 of
// 300, so the answer cannot run past the end of the struct.
TEST_F(KeywordLayerTest, AStructSmallerThanTheRecordLengthCapsTheBytesOffered) {
  OpenFile("wide.dat", 300);
  std::string file = "wide.dat";
  std::string key(4, ' ');
  log_.answers.push_back(Data(std::string(300, 'W')));
  Record246 record{};
  GetByKeyword(file, 0, record, key, "", "LO");
  EXPECT_EQ(OnlyCall().dataLength, 246);

  // A raw buffer is offered the whole record length.
  log_.calls.clear();
  char raw[300];
  // A void pointer carries no size, so the slot's record length alone counts, and the caller must
  // provide that many bytes.
  GetByKeyword(file, 0, static_cast<void*>(raw), key, "", "LO");
  EXPECT_EQ(OnlyCall().dataLength, 300);
}

// The new record is found again by position, not by key: insert (2), get position (22), then
// direct read (23) with the lock bias, 223 for "NOWAIT". The queued answers must be in that order,
// one for each request.
TEST_F(KeywordLayerTest, InsertAndRereadReadsTheNewRecordAgainWithTheLock) {
  OpenFile("shiptab.dat");
  std::string file = "shiptab.dat";
  Record246 record{};
  std::memset(record.bytes, 'E', sizeof record.bytes);
  std::string key = "A1         ";
  log_.answers.push_back(Answer{});                       // insert
  log_.answers.push_back(Data(std::string("\x2A\0\0\0", 4)));  // position 42
  log_.answers.push_back(Data(std::string(246, 'E')));     // direct read
  InsertAndReread(file, 0, record, key, 246, "NOWAIT");
  EXPECT_EQ(RecordManagerStatus, 0);
  ASSERT_EQ(log_.calls.size(), 3u);
  EXPECT_EQ(log_.calls[0].operation, 2);
  EXPECT_EQ(log_.calls[0].dataLength, 246);
  EXPECT_EQ(log_.calls[0].data, std::string(246, 'E'));
  EXPECT_EQ(log_.calls[0].key, "A1         ");
  EXPECT_EQ(log_.calls[1].operation, 22);
  EXPECT_EQ(log_.calls[2].operation, 223);
  // The full record length is offered although only the first four bytes carry input, since the
  // same buffer receives the record.
  EXPECT_EQ(log_.calls[2].dataLength, 246);
  // The position from the second answer goes out at the start of the data buffer, low byte first:
  // 2A 00 00 00 is 42.
  EXPECT_EQ(log_.calls[2].data.substr(0, 4), std::string("\x2A\0\0\0", 4));

  // A refused insert is not re-read.
  log_.calls.clear();
  // The three earlier answers are used up, so this one meets the insert. With any status but
  // success the position request and the re-read must not follow.
  log_.answers.push_back(Status(5));
  InsertAndReread(file, 0, record, key, 246, "NOWAIT");
  EXPECT_EQ(RecordManagerStatus, 5);
  EXPECT_EQ(log_.calls.size(), 1u);
}

// Inserts and updates send the length the caller gives, neither the struct size of 246 nor the
// record length of the slot: the extended insert offers 12 on a file opened with 16. A delete
// offers no data at all.
TEST_F(KeywordLayerTest, WritesOfferTheCallersDataLength) {
  OpenFile("upsbill.dat", 16);
  std::string file = "upsbill.dat";
  Record246 record{};
  std::string key(4, '\0');
  InsertRecord(file, 1, record, key, 16);
  EXPECT_EQ(log_.calls.back().operation, 2);
  EXPECT_EQ(log_.calls.back().dataLength, 16);
  EXPECT_EQ(log_.calls.back().keyNumber, 1);
  InsertExtended(file, 0, record, key, 12);
  EXPECT_EQ(log_.calls.back().operation, 40);
  EXPECT_EQ(log_.calls.back().dataLength, 12);
  UpdateRecord(file, 0, record, key, 16);
  EXPECT_EQ(log_.calls.back().operation, 3);
  DeleteRecord(file, 2);
  EXPECT_EQ(log_.calls.back().operation, 4);
  EXPECT_EQ(log_.calls.back().keyNumber, 2);
  EXPECT_EQ(log_.calls.back().dataLength, 0);

  log_.calls.clear();
  UpdateAndReread(file, 0, record, key, 16, "WAIT");
  ASSERT_EQ(log_.calls.size(), 2u);
  EXPECT_EQ(log_.calls[0].operation, 3);
  // Unlike the insert, an update is re-read by key in a single request: the equal read 5 plus 100
  // for "WAIT".
  EXPECT_EQ(log_.calls[1].operation, 105);
  EXPECT_EQ(log_.calls[1].dataLength, 16);
}

// The history specification: 246-byte records, five keys.
void BuildHistorySpec() {
  // The last four arguments describe the first key, so a file with five keys needs four AddKeySpec
  // calls after this one. The count of 5 is written as given.
  BeginFileSpec(246, 1024, 5, 0, 0, 1, 11, 2, 0);
  AddKeySpec(12, 30, 3, 0);
  AddKeySpec(42, 30, 3, 0);
  AddKeySpec(227, 4, 259, 14);
  AddKeySpec(231, 4, 259, 14);
}

// Builds strings that contain zero bytes, which a plain literal would cut short. Values above 127
// keep their bit pattern through the cast.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST_F(KeywordLayerTest, FileSpecificationBytesAndCreateRequest) {
  BuildHistorySpec();
  // One block of 16 bytes for the file, then one for each key, 6 * 16 = 96 in all. Numbers are
  // stored low byte first: page size 1024 is 0, 4 and key flags 259 are 3, 1.
  const std::string expected =
      Bytes({246, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      Bytes({1, 0, 11, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      Bytes({12, 0, 30, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      Bytes({42, 0, 30, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      Bytes({227, 0, 4, 0, 3, 1, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0}) +
      Bytes({231, 0, 4, 0, 3, 1, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0});
  ASSERT_EQ(expected.size(), 96u);
  EXPECT_EQ(FileSpecBuffer(), expected);

  std::string file = "upshist.dat";
  CreateKeyedFile(file);
  EXPECT_EQ(file, "UPSHIST.DAT ");
  const RecordedCall& call = OnlyCall();
  EXPECT_EQ(call.operation, 14);
  EXPECT_EQ(call.dataLength, 96);
  EXPECT_EQ(call.data, expected);
  EXPECT_EQ(call.key, "UPSHIST.DAT ");
  EXPECT_EQ(call.keyNumber, 0);
  EXPECT_EQ(call.positionBlock, kBlanks128);
  // A create uses up the specification, so the next create has to build it again, as the one below
  // does.
  EXPECT_TRUE(FileSpecBuffer().empty());

  log_.calls.clear();
  BuildHistorySpec();
  CreateNewKeyedFile(file);
  // The two create calls differ in the key number sent: 0 from CreateKeyedFile, -1 from this one.
  EXPECT_EQ(OnlyCall().keyNumber, -1);
  EXPECT_TRUE(FileSpecBuffer().empty());
}

// Uses values with two different bytes, so that a swapped or misplaced byte shows. File flags
// 0x0102 land in bytes 10 and 11, the preallocation 0x0304 in bytes 14 and 15, both low byte
// first.
TEST_F(KeywordLayerTest, FileFlagsPreallocationAndNullValuesLandInTheirBytes) {
  BeginFileSpecWithNull(445, 1024, 8, 0x0102, 0x0304, 1, 15, 2, 0x0105, 32);
  AddKeySpec(16, 30, 11, 0x0105);
  AddKeySpecWithNull(46, 30, 11, 0x0201, 0x0120);
  const std::string& spec = FileSpecBuffer();
  ASSERT_EQ(spec.size(), 64u);
  EXPECT_EQ(spec.substr(0, 16), Bytes({0xBD, 1, 0, 4, 8, 0, 0, 0, 0, 0, 2, 1, 0, 0, 4, 3}));
  // With a null value, type and null value take one byte each at 10 and 11, so only the low byte
  // of the type 0x0105 is kept: 5, then 32.
  EXPECT_EQ(spec.substr(16, 16), Bytes({1, 0, 15, 0, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0}));
  // Without a null value the type fills both bytes, so 0x0105 appears as 5, 1.
  EXPECT_EQ(spec.substr(32, 16), Bytes({16, 0, 30, 0, 11, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0, 0}));
  // Both values are cut to their low bytes: type 0x0201 gives 1 and null value 0x0120 gives 0x20.
  EXPECT_EQ(spec.substr(48, 16), Bytes({46, 0, 30, 0, 11, 0, 0, 0, 0, 0, 1, 0x20, 0, 0, 0, 0}));
  BeginFileSpec(16, 1024, 2, 0, 0, 1, 4, 0, 1);
  EXPECT_EQ(FileSpecBuffer().size(), 32u) << "a new specification starts empty";
}

TEST_F(KeywordLayerTest, SpecificationOverTheTransferBufferIsRefusedWithoutRequest) {
  std::string file = "big.dat";
  BeginFileSpec(246, 1024, 47, 0, 0, 1, 4, 0, 0);
  // Together with the key in BeginFileSpec this makes 47 keys: 16 + 47 * 16 = 768 bytes.
  for (int i = 0; i < 46; ++i) AddKeySpec(1, 4, 1, 0);
  ASSERT_EQ(FileSpecBuffer().size(), 768u);
  CreateKeyedFile(file);
  EXPECT_EQ(OnlyCall().dataLength, 768) << "768 bytes still fit";

  log_.calls.clear();
  BeginFileSpec(246, 1024, 48, 0, 0, 1, 4, 0, 0);
  for (int i = 0; i < 47; ++i) AddKeySpec(1, 4, 1, 0);
  // One key more gives 16 + 48 * 16 = 784 bytes, the first size over the limit.
  ASSERT_EQ(FileSpecBuffer().size(), 784u);
  CreateKeyedFile(file);
  EXPECT_EQ(RecordManagerStatus, rm_status::kSpecTooLong);
  EXPECT_TRUE(log_.calls.empty());
  // The refused specification is dropped as well, so it cannot leak into the next one.
  EXPECT_TRUE(FileSpecBuffer().empty());
}

TEST_F(KeywordLayerTest, AllSlotsTakenRefusesTheNextOpenWithoutRequest) {
  // Slots are handed out in ascending order, so "file7.dat" sits in slot 7; the end of the test
  // depends on that.
  for (int i = 1; i <= kOpenFileSlots; ++i) OpenFile("file" + std::to_string(i) + ".dat");
  std::string file = "one-more.dat";
  OpenKeyedFile(file, 0, 246, 246);
  EXPECT_EQ(RecordManagerStatus, rm_status::kNoFreeSlot);
  EXPECT_TRUE(log_.calls.empty());
  int16_t slot = 99;
  std::string name = "untouched";
  uint16_t recordLength = 7, lastLength = 7;
  // After the refused open there is no current file: the result is 0 and the arguments keep the
  // values set just above.
  EXPECT_EQ(CurrentFileInfo(slot, name, recordLength, lastLength), 0);
  EXPECT_EQ(slot, 99);
  EXPECT_EQ(name, "untouched");

  // A closed slot is free again, and the next open takes it.
  std::string closing = "file7.dat";
  CloseKeyedFile(closing);
  OpenKeyedFile(file, 0, 246, 246);
  EXPECT_EQ(RecordManagerStatus, 0);
  // The only free slot is the one "file7.dat" gave up, so the new file gets number 7.
  EXPECT_EQ(CurrentFileInfo(slot, name, recordLength, lastLength), 7);
  EXPECT_EQ(name, "ONE-MORE.DAT ");
}

TEST_F(KeywordLayerTest, CloseAllLeavesTheNumberOfFailedClosesAndKeepsThoseFiles) {
  // With no file open, nothing is sent and the count of failures is 0.
  CloseAllKeyedFiles();
  EXPECT_EQ(RecordManagerStatus, 0);
  EXPECT_TRUE(log_.calls.empty());

  OpenFile("a.dat");
  OpenFile("b.dat");
  OpenFile("c.dat");
  log_.answers.push_back(Answer{});
  // The closes run in slot order, so this answer meets "b.dat". Status 7 with a single failure
  // tells a count from a passed-on status: the result must be 1, not 7.
  log_.answers.push_back(Status(7));
  log_.answers.push_back(Answer{});
  CloseAllKeyedFiles();
  EXPECT_EQ(RecordManagerStatus, 1);
  ASSERT_EQ(log_.calls.size(), 3u);
  for (const RecordedCall& call : log_.calls) EXPECT_EQ(call.operation, 1);

  log_.calls.clear();
  Record246 record{};
  std::string key(4, ' ');
  std::string b = "b.dat", a = "a.dat";
  GetByKeyword(b, 0, record, key, "", "LO");
  // A request reaching the fake is the proof that the slot of "b.dat" is still taken; "a.dat"
  // below is refused without one.
  EXPECT_EQ(log_.calls.size(), 1u) << "the file whose close failed is still open";
  GetByKeyword(a, 0, record, key, "", "LO");
  EXPECT_EQ(RecordManagerStatus, rm_status::kFileNotOpen);
}

// One row for each remaining operation, with the request it must produce. The rows share the
// variables below and run in order, so a string one row rewrites is what the next row passes on.
TEST_F(KeywordLayerTest, RequestsOfTheRestOfTheLayer) {
  OpenFile("upscust.dat", 445);
  struct Expect {
    const char* name;
    std::function<void()> call;
    int16_t operation;
    int16_t keyNumber;
    uint16_t dataLength;
    std::string key;
  };
  std::string file = "upscust.dat";
  std::string key = "KEY";
  std::string path = "c:\\ups";
  std::string extension = "ext.dat";
  std::string version;
  std::string directory;
  uint16_t statLength = 80;
  char record[445] = {};
  // Passed as a void pointer, so the reads offer the slot's record length of 445.
  void* raw = record;
  const std::vector<Expect> cases = {
      {"GetDirect", [&] { GetDirect(file, 3, raw, key, "NOWAIT"); }, 223, 3, 445, "KEY"},
      {"StepDirect", [&] { StepDirect(file, raw, key, ""); }, 24, 0, 445, "KEY"},
      {"StepNext", [&] { StepNext(file, raw, key, "WAIT"); }, 124, 0, 445, "KEY"},
      {"StepFirst", [&] { StepFirst(file, raw, key, ""); }, 33, 0, 445, "KEY"},
      {"StepLast", [&] { StepLast(file, raw, key, ""); }, 34, 0, 445, "KEY"},
      {"StepPrevious", [&] { StepPrevious(file, raw, key, ""); }, 35, 0, 445, "KEY"},
      {"StepNextExtended", [&] { StepNextExtended(file, raw, key, ""); }, 38, 0, 445, "KEY"},
      {"StepPreviousExtended", [&] { StepPreviousExtended(file, raw, key, "X"); }, 1023, 0, 445,
       "KEY"},
      {"UnlockRecord", [&] { UnlockRecord(file); }, 27, 0, 0, ""},
      {"UnlockAllRecords", [&] { UnlockAllRecords(file); }, 27, -2, 0, ""},
      {"UnlockMultipleRecord", [&] { UnlockMultipleRecord(file, std::string("\1\2\3\4", 4)); },
       27, -1, 4, ""},
      {"ClearOwner", [&] { ClearOwner(file); }, 30, 0, 0, ""},
      {"DropSupplementalIndex", [&] { DropSupplementalIndex(file, 5); }, 32, 5, 0, ""},
      {"ExtendFile", [&] { ExtendFile(file, 1, extension); }, 16, 1, 0, "EXT.DAT "},
      {"StatFile", [&] { StatFile(file, raw, statLength, extension); }, 15, 0, 80,
       std::string(64, ' ')},
      {"KeyedOperation", [&] { KeyedOperation(209, raw, file, key, 2); }, 209, 2, 445, "KEY"},
      {"BeginTransaction", [&] { BeginTransaction(); }, 19, 0, 0, ""},
      {"EndTransaction", [&] { EndTransaction(); }, 20, 0, 0, ""},
      {"AbortTransaction", [&] { AbortTransaction(); }, 21, 0, 0, ""},
      {"GetDirectory", [&] { GetDirectory(3, directory); }, 18, 3, 0, std::string(65, ' ')},
      {"SetDirectory", [&] { SetDirectory(path); }, 17, 0, 0, "C:\\UPS "},
      {"ResetStation", [&] { ResetStation(4, 0x0102); }, 28, 4, 0, "\x02\x01"},
      {"GetVersion", [&] { GetVersion(version); }, 26, 0, 5, ""},
      {"StopRecordManager", [&] { StopRecordManager(); }, 25, 0, 0, ""},
  };
  for (const Expect& c : cases) {
    log_.calls.clear();
    c.call();
    // Fatal, because the next line takes a reference to the first call.
    ASSERT_EQ(log_.calls.size(), 1u) << c.name;
    const RecordedCall& call = log_.calls[0];
    EXPECT_EQ(call.operation, c.operation) << c.name;
    EXPECT_EQ(call.keyNumber, c.keyNumber) << c.name;
    EXPECT_EQ(call.dataLength, c.dataLength) << c.name;
    EXPECT_EQ(call.key, c.key) << c.name;
  }
  // ExtendFile had turned this string into "EXT.DAT "; StatFile then filled it with 64 blanks as
  // room for its answer, and the fake wrote nothing over them.
  EXPECT_EQ(extension, std::string(64, ' '));
  EXPECT_EQ(path, "C:\\UPS ");
}

// Transaction requests belong to no slot. What the first one gets back in its position block must
// not go out with the second, which has to start from blanks again.
TEST_F(KeywordLayerTest, RequestsWithoutAFileUseAScratchPositionBlock) {
  Answer dirty;
  dirty.positionBlock = "DIRTY";
  log_.answers.push_back(dirty);
  BeginTransaction();
  EndTransaction();
  ASSERT_EQ(log_.calls.size(), 2u);
  EXPECT_EQ(log_.calls[1].positionBlock, kBlanks128);
}

TEST_F(KeywordLayerTest, PositionsAndVersionComeBackIntoTheCallersBuffers) {
  OpenFile("shiptab.dat");
  std::string file = "shiptab.dat";
  // Shorter than a position on purpose: the result must replace the string and bring it to 4
  // bytes.
  std::string position = "old";
  log_.answers.push_back(Data(std::string("\x10\x20\x30\x40", 4)));
  GetPosition(file, position);
  EXPECT_EQ(OnlyCall().operation, 22);
  EXPECT_EQ(OnlyCall().dataLength, 4);
  EXPECT_EQ(position, "\x10\x20\x30\x40");

  log_.answers.push_back(Status(8));
  // The status alone must keep the layer from copying back, since the fake leaves the length at
  // the 4 bytes offered.
  GetPosition(file, position);
  EXPECT_EQ(position, "\x10\x20\x30\x40") << "a failed request leaves the buffer alone";

  std::string version;
  log_.answers.push_back(Data("6.15N"));
  GetVersion(version);
  EXPECT_EQ(version, "6.15N");

  log_.calls.clear();
  // The position read earlier is sent back unchanged as data to name the record to unlock.
  UnlockMultipleRecord(file, position);
  EXPECT_EQ(OnlyCall().data, "\x10\x20\x30\x40");
}

// The key number is the sum of two choices: 1 if all access is 0, and 2 if encrypt is -1. So 0, -1
// gives 3 and -1, -1 gives 2. An all-access value other than 0 or -1 gives 0 in the cases here: 5,
// -1 yields 0, not 2.
TEST_F(KeywordLayerTest, SetOwnerKeyNumbersAndOwnerName) {
  OpenFile("upscust.dat", 445);
  struct Case {
    int16_t allAccess;
    int16_t encrypt;
    int16_t keyNumber;
  };
  const Case cases[] = {{-1, 0, 0}, {0, 0, 1}, {-1, -1, 2}, {0, -1, 3}, {1, 0, 0}, {5, -1, 0}};
  for (const Case& c : cases) {
    log_.calls.clear();
    std::string file = "upscust.dat";
    // Made anew for each case, because the call trims it and adds the zero byte in place.
    std::string owner = " BOSS ";
    SetOwner(file, c.allAccess, c.encrypt, owner);
    const RecordedCall& call = OnlyCall();
    EXPECT_EQ(call.operation, 29);
    EXPECT_EQ(call.keyNumber, c.keyNumber) << c.allAccess << "," << c.encrypt;
    EXPECT_EQ(owner, std::string("BOSS\0", 5));
    // The trimmed name with its zero byte goes out twice, in the data buffer and in the key
    // buffer.
    EXPECT_EQ(call.data, std::string("BOSS\0", 5));
    EXPECT_EQ(call.key, std::string("BOSS\0", 5));
  }
  log_.calls.clear();
  std::string file = "upscust.dat";
  SetOwner(file, 0, 0, "");
  EXPECT_EQ(OnlyCall().data, std::string(9, ' '));
  EXPECT_EQ(OnlyCall().key, std::string(9, ' '));
}

TEST_F(KeywordLayerTest, SupplementalIndexSendsOnlyKeySpecifications) {
  OpenFile("upscust.dat", 445);
  std::string file = "upscust.dat";
  // Starting a specification drops whatever the buffer held, and the create then empties it.
  // AddKeySpec below therefore writes at byte 0, and the request carries 16 bytes of key
  // description with no file block before them.
  BeginFileSpec(445, 1024, 1, 0, 0, 1, 4, 0, 0);
  CreateKeyedFile(file);  // empties the buffer
  log_.calls.clear();
  AddKeySpec(20, 10, 1, 0);
  CreateSupplementalIndex(file);
  const RecordedCall& call = OnlyCall();
  EXPECT_EQ(call.operation, 31);
  EXPECT_EQ(call.data, Bytes({20, 0, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(FileSpecBuffer().empty());
}

TEST_F(KeywordLayerTest, CollatingSequenceIsRecordOneOfItsFile) {
  // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
  char pattern[] = "/tmp/kwcollate-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Longer than a collating sequence, so the test can tell that only the first
  // kCollatingSequenceSize bytes are taken. The changing byte values would expose a wrong offset.
  std::string sequence(300, '\0');
  for (size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<char>(i * 7);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the layer reads it.
  std::ofstream(dir + "/upper.alt", std::ios::binary) << sequence;

  BeginFileSpec(445, 1024, 1, 0, 0, 1, 4, 0, 0);
  // The name is given in capitals while the file on disk is in small letters; it must be found all
  // the same.
  AddCollatingSequence(dir + "/UPPER.ALT");
  // The sequence follows the file block and one key block, 16 + 16 = 32 bytes.
  ASSERT_EQ(FileSpecBuffer().size(), 32u + kCollatingSequenceSize);
  EXPECT_EQ(FileSpecBuffer().substr(32), sequence.substr(0, kCollatingSequenceSize));

  BeginFileSpec(445, 1024, 1, 0, 0, 1, 4, 0, 0);
  EXPECT_THROW(AddCollatingSequence(dir + "/missing.alt"), PlatformFailure);
  // The failed read must leave the specification as it was, with nothing appended.
  EXPECT_EQ(FileSpecBuffer().size(), 32u);
  EXPECT_FALSE(std::ifstream(dir + "/missing.alt").good()) << "no file is created";

  // The file goes first, since rmdir removes only an empty directory.
  unlink((dir + "/upper.alt").c_str());
  rmdir(dir.c_str());
}

TEST_F(KeywordLayerTest, RecordManagerNotLoadedStatusReachesTheCaller) {
  log_.answers.push_back(Status(rm_status::kNotLoaded));
  std::string file = "shiptab.dat";
  OpenKeyedFile(file, 0, 246, 246);
  EXPECT_EQ(RecordManagerStatus, rm_status::kNotLoaded);
  // A status of the record manager itself is passed on as it is, and like any failed open it
  // leaves no slot taken.
  EXPECT_FALSE(FindFileSlot(file));
}

}  // namespace
}  // namespace shiptab

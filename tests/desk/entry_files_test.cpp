// The creation requests of the log, the history and the reprint work file,
// seen by a recording fake record manager: the exact specification bytes.
#include "desk/entry_files.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "support/test_seams.h"

namespace shiptab {
namespace {

// One request as the transport received it. Call copies the data and key out of the caller's
// buffers, so a test can compare them after the create function has returned.
struct CreateCall {
  int16_t operation;
  std::string spec;
  std::string key;
  int16_t keyNumber;
};

class RecordingTransport : public RecordManagerTransport {
 public:
  explicit RecordingTransport(std::vector<CreateCall>& calls) : calls_(calls) {}
  int16_t Call(int16_t operation, uint8_t*, void* data, uint16_t& dataLength, uint8_t* keyBuffer,
               uint8_t keyLength, int16_t keyNumber) override {
    // Both strings are built from pointer and length, because the buffers hold zero bytes that
    // would end a C string early.
    calls_.push_back({operation, std::string(static_cast<char*>(data), dataLength),
                      std::string(reinterpret_cast<char*>(keyBuffer), keyLength), keyNumber});
    // Zero is the success status, so the create function under test sees its request accepted.
    return 0;
  }

 private:
  std::vector<CreateCall>& calls_;
};

// Builds the string byte by byte, so zeros stay inside it and values above 127, such as 246, keep
// their eight bits.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

const std::string kFileSpec3 = Bytes({246, 0, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
// Differs from kFileSpec3 only in the fifth byte. The tests follow it with five 16-byte key
// blocks, where kFileSpec3 is followed by three.
const std::string kFileSpec5 = Bytes({246, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
const std::string kKeys012 = Bytes({1, 0, 11, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                             Bytes({12, 0, 30, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                             Bytes({42, 0, 30, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

// The two blocks differ only in their first byte, and type lands in the eleventh byte of both. The
// history expects 14 there and the reprint file 1.
std::string BinaryKeys(int type) {
  return Bytes({227, 0, 4, 0, 3, 1, 0, 0, 0, 0, type, 0, 0, 0, 0, 0}) +
         Bytes({231, 0, 4, 0, 3, 1, 0, 0, 0, 0, type, 0, 0, 0, 0, 0});
}

class EntryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seams_.UseRecordManager(std::make_unique<RecordingTransport>(calls_));
  }
  void TearDown() override { seams_.Restore(); }
  // The transport keeps a reference to this vector, so it is declared before seams_ and is
  // destroyed after it.
  std::vector<CreateCall> calls_;
  TestSeams seams_;
};

TEST_F(EntryFilesTest, EachFileIsCreatedWithItsKeys) {
  struct Case {
    const char* name;
    void (*create)(std::string&);
    const char* file;
    std::string spec;
    const char* normalised;
  };
  const std::vector<Case> cases = {
      {"log", CreateLogFile, kLogFileName, kFileSpec3 + kKeys012, "SHIPTAB.DAT "},
      {"history", CreateHistoryFile, kHistoryFileName, kFileSpec5 + kKeys012 + BinaryKeys(14),
       "UPSHIST.DAT "},
      {"reprint", CreateReprintFile, kReprintFileName, kFileSpec5 + kKeys012 + BinaryKeys(1),
       "UPSTEMP.DAT "},
  };
  for (const Case& c : cases) {
    // Without this, the count of one and calls_[0] below would include the requests of earlier
    // cases.
    calls_.clear();
    // The create function rewrites its argument to the normalised name, so it gets a copy of the
    // constant.
    std::string file = c.file;
    c.create(file);
    EXPECT_EQ(file, c.normalised) << c.name;
    ASSERT_EQ(calls_.size(), 1u) << c.name;
    EXPECT_EQ(calls_[0].operation, 14) << c.name;
    EXPECT_EQ(calls_[0].keyNumber, 0) << c.name;
    EXPECT_EQ(calls_[0].key, c.normalised) << c.name;
    EXPECT_EQ(calls_[0].spec, c.spec) << c.name;
  }
  // 16 bytes of file block, 3 * 16 of common keys and 2 * 16 of binary keys give 96.
  EXPECT_EQ(kFileSpec5.size() + kKeys012.size() + BinaryKeys(14).size(), 96u);
}

}  // namespace
}  // namespace shiptab

// The conversion tests' temporary directory, transports and keyed-file helpers.
#include "convert/convert_fixture.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace testing_convert {

namespace {

// The storage engine's journals come and go as files are opened and closed.
bool IsSideFile(const std::string& name) {
  // A name counts as a side file only when something precedes the suffix: "rates.dat-wal" matches,
  // a file named just "-wal" does not. The strict length test also keeps the subtraction from
  // wrapping below zero.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string s = suffix;
    if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) return true;
  }
  return false;
}

}  // namespace

// Answers each operation with the same status and leaves the data, length and key buffers
// untouched.
int16_t AbsentRecordManager::Call(int16_t, uint8_t*, void*, uint16_t&, uint8_t*, uint8_t, int16_t) {
  return rm_status::kNotLoaded;
}

int16_t FaultyRecordManager::Call(int16_t operation, uint8_t* positionBlock, void* data,
                                  uint16_t& dataLength, uint8_t* keyBuffer, uint8_t keyLength,
                                  int16_t keyNumber) {
  // Calls are counted per operation, and the fault function gets the count before this call: 0 for
  // the first, 1 for the second. Forced calls are counted too, so "fail the third insert" means a
  // count of 2.
  const int before = counts_[operation]++;
  const int16_t forced = fault_(operation, before);
  // Zero or above is returned as the status without reaching the inner manager, so a forced 0
  // reports success with no work done. A negative value lets the call through.
  if (forced >= 0) return forced;
  return inner_->Call(operation, positionBlock, data, dataLength, keyBuffer, keyLength, keyNumber);
}

void ConvertTest::EnterNewDirectory() {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/shiptab-convert-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  directory_ = pattern;
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Saved before chdir. If an earlier step fails, it stays empty and LeaveDirectory does not try
  // to go back.
  previousDirectory_ = cwd;
  ASSERT_EQ(chdir(directory_.c_str()), 0);
  // No request may ever reach the user's own record manager.
  setenv("SHIPTAB_RECMGR_SOCKET", (directory_ + "/none/recmgr.sock").c_str(), 1);
  UseTransport(InProcess());
}

// The order matters: keyed files are closed while the transport that opened them is still
// installed, and the process leaves the directory before it is deleted. Errors in the deletion are
// ignored, so cleanup cannot throw.
void ConvertTest::LeaveDirectory() {
  CloseAllKeyedFiles();
  seams_.Restore();
  if (!previousDirectory_.empty()) {
    EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
  }
  std::error_code ignored;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::unique_ptr<RecordManagerTransport> ConvertTest::InProcess() { return MakeInProcessTransport(); }

void ConvertTest::UseTransport(std::unique_ptr<RecordManagerTransport> transport) {
  // Open files belong to the outgoing transport, so they are closed before it is replaced.
  CloseAllKeyedFiles();
  seams_.UseRecordManager(std::move(transport));
}

void ConvertTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(directory_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

std::string ConvertTest::FileBytes(const std::string& name) const {
  std::ifstream in(directory_ + "/" + name, std::ios::binary);
  // A marker instead of an empty string, so a missing file can be told from one of zero length.
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> ConvertTest::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    const std::string name = entry.path().filename().string();
    // Subdirectories are neither listed nor entered.
    if (!entry.is_regular_file() || IsSideFile(name)) continue;
    files[name] = FileBytes(name);
  }
  return files;
}

::testing::AssertionResult ConvertTest::Unchanged(
    const std::map<std::string, std::string>& before) const {
  // Two passes are needed: the first finds files gone or changed, the second finds new ones. With
  // a and b before, and an altered a plus c after, the text is " a (changed) b (gone) c (new)".
  const auto after = Snapshot();
  std::string differences;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) differences += " " + name + " (gone)";
    else if (it->second != bytes) differences += " " + name + " (changed)";
  }
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) differences += " " + name + " (new)";
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "files differ:" << differences;
}

void ConvertTest::ExpectStoppedUnchanged(const ConversionResult& result, const std::string& says,
                                         const std::map<std::string, std::string>& before) const {
  EXPECT_FALSE(result.completed);
  EXPECT_NE(result.exitStatus(), 0);
  EXPECT_NE(result.message.find(says), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("Nothing was changed."), std::string::npos) << result.message;
  EXPECT_TRUE(Unchanged(before));
}

void ConvertTest::CreateKeyed(const std::string& name, uint16_t recordLength,
                              const std::vector<std::vector<uint16_t>>& keys) const {
  // At least one key is required, since at(0) throws on an empty list. The first key goes in with
  // the file's own values, and the others are added in list order, which sets their key numbers.
  const auto& k0 = keys.at(0);
  BeginFileSpec(recordLength, 1024, static_cast<uint16_t>(keys.size()), 0, 0, k0[0], k0[1], k0[2], k0[3]);
  for (size_t i = 1; i < keys.size(); ++i) AddKeySpec(keys[i][0], keys[i][1], keys[i][2], keys[i][3]);
  std::string file = name;
  CreateKeyedFile(file);
  ASSERT_EQ(RecordManagerStatus, 0) << "creating " << name;
}

void ConvertTest::InsertAll(const std::string& name, uint16_t recordLength,
                            const std::vector<std::string>& records) const {
  std::string file = name;
  OpenKeyedFile(file, 0, recordLength, recordLength);
  ASSERT_EQ(RecordManagerStatus, 0) << "opening " << name;
  for (const std::string& record : records) {
    // A failed assertion returns with the file still open; LeaveDirectory closes it.
    ASSERT_EQ(record.size(), recordLength);
    std::string buffer = record;
    std::string key(64, ' ');
    InsertRecord(file, 0, buffer.data(), key, recordLength);
    ASSERT_EQ(RecordManagerStatus, 0) << "inserting into " << name;
  }
  CloseKeyedFile(file);
  ASSERT_EQ(RecordManagerStatus, 0);
}

// Walks the file in the order of the given key: "LO" fetches the first record and "NX" each
// following one until the status is nonzero. Any final status but end of file fails the test, yet
// the records read so far are still returned.
std::vector<std::string> ConvertTest::ReadAllByKey(const std::string& name, uint16_t recordLength,
                                                   int16_t key) const {
  std::vector<std::string> records;
  std::string file = name;
  OpenKeyedFile(file, 0, recordLength, recordLength);
  EXPECT_EQ(RecordManagerStatus, 0) << "opening " << name;
  if (RecordManagerStatus != 0) return records;
  std::string buffer(recordLength, '\0');
  std::string keyBuffer(64, ' ');
  uint16_t length = GetByKeyword(file, key, buffer.data(), keyBuffer, "", "LO");
  while (RecordManagerStatus == 0) {
    records.push_back(buffer.substr(0, length));
    length = GetByKeyword(file, key, buffer.data(), keyBuffer, "", "NX");
  }
  EXPECT_EQ(RecordManagerStatus, rm_status::kEndOfFile) << "reading " << name << " by key " << key;
  CloseKeyedFile(file);
  return records;
}

std::string ConvertTest::StoredSpec(const std::string& name, uint16_t recordLength) const {
  std::string file = name;
  OpenKeyedFile(file, 0, recordLength, recordLength);
  // Failure to open or to stat gives an empty string and does not itself fail the test.
  if (RecordManagerStatus != 0) return "";
  struct {
    char bytes[512];
  } answer{};
  // Goes in as the room available and is used afterwards as the number of bytes answered.
  uint16_t length = sizeof answer;
  std::string extension;
  StatFile(file, answer, length, extension);
  const bool ok = RecordManagerStatus == 0;
  CloseKeyedFile(file);
  if (!ok) return "";
  std::string spec(answer.bytes, length);
  // Blank the counts the record manager adds: records, then distinct keys.
  for (size_t at = 0; at + 16 <= spec.size(); at += 16) std::memset(&spec[at + 6], 0, 4);
  return spec;
}

std::string ConvertTest::SpecBytes(uint16_t recordLength,
                                   const std::vector<std::vector<uint16_t>>& keys) {
  // Stores the low byte first: 1024, or 0x0400, becomes 00 04.
  auto put16 = [](std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  // One 16-byte block for the file and one for each key, so two keys give 48 bytes with the second
  // key at 32. Bytes not set below stay zero, including the four at offset 6 of each block that
  // StoredSpec blanks.
  std::string spec(16 * (1 + keys.size()), '\0');
  put16(spec, 0, recordLength);
  put16(spec, 2, 1024);
  put16(spec, 4, static_cast<uint16_t>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t at = 16 * (i + 1);
    put16(spec, at, keys[i][0]);
    put16(spec, at + 2, keys[i][1]);
    put16(spec, at + 4, keys[i][2]);
    put16(spec, at + 10, keys[i][3]);
  }
  return spec;
}

}  // namespace testing_convert
}  // namespace shiptab

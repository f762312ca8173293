// The room every conversion test runs in: a fresh temporary directory as the
// current directory, an in-process record manager behind the keyword layer
// (or a transport the test puts in front of it), helpers to look at the
// files of the directory and read keyed files back through the layer, and
// the check of a conversion that stopped and changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/common/conversion_result.h"
#include "records/record_manager_call.h"
#include "support/test_seams.h"

namespace shiptab {
namespace testing_convert {

// Answers every request with status 20, as when no record manager is loaded.
class AbsentRecordManager : public RecordManagerTransport {
 public:
  int16_t Call(int16_t, uint8_t*, void*, uint16_t&, uint8_t*, uint8_t, int16_t) override;
};

// Passes requests to another transport, except those `fault` answers: it
// sees the operation and how many requests of that operation came before,
// and returns a status to answer instead, or -1 to pass the request on.
class FaultyRecordManager : public RecordManagerTransport {
 public:
  using Fault = std::function<int16_t(int16_t operation, int countBefore)>;
  FaultyRecordManager(std::unique_ptr<RecordManagerTransport> inner, Fault fault)
      : inner_(std::move(inner)), fault_(std::move(fault)) {}
  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override;

 private:
  std::unique_ptr<RecordManagerTransport> inner_;
  Fault fault_;
  std::map<int16_t, int> counts_;
};


class ConvertTest : public ::testing::Test {
 public:
  void SetUp() override { EnterNewDirectory(); }
  void TearDown() override { LeaveDirectory(); }
  // Starts over in a new directory with a new record manager: each case of
  // a table of cases begins here.
  void StartOver() {
    LeaveDirectory();
    EnterNewDirectory();
  }

  // The in-process record manager, fresh for this test.
  static std::unique_ptr<RecordManagerTransport> InProcess();
  // Replaces the transport of the keyword layer.
  void UseTransport(std::unique_ptr<RecordManagerTransport> transport);

  const std::string& directory() const { return directory_; }
  // Writes `bytes` into the file `name` (exact spelling) of the directory.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // The bytes of the file `name` (exact spelling), or "<missing>".
  std::string FileBytes(const std::string& name) const;
  // Every file of the directory (exact names) with its bytes, the storage
  // engine's side files left out.
  std::map<std::string, std::string> Snapshot() const;
  // Success when the directory holds exactly the files of `before`, byte for
  // byte; otherwise names the files that differ.
  ::testing::AssertionResult Unchanged(const std::map<std::string, std::string>& before) const;
  // Checks that `result` is a stop (not completed, a non-zero exit status)
  // whose message holds `says` and "Nothing was changed.", and that the
  // directory is still as `before`.
  void ExpectStoppedUnchanged(const ConversionResult& result, const std::string& says,
                              const std::map<std::string, std::string>& before) const;

  // Creates a keyed file through the layer from a specification of
  // (position, length, flags, type) keys; fails the test on a bad status.
  void CreateKeyed(const std::string& name, uint16_t recordLength,
                   const std::vector<std::vector<uint16_t>>& keys) const;
  // Inserts raw records into a keyed file (opened and closed here).
  void InsertAll(const std::string& name, uint16_t recordLength,
                 const std::vector<std::string>& records) const;
  // Every record of `name` in the order of key `key` ("LO", then "NX").
  std::vector<std::string> ReadAllByKey(const std::string& name, uint16_t recordLength,
                                        int16_t key) const;
  // The file specification the record manager keeps for `name` (Stat), with the
  // record and key counts blanked to zero; "" when it cannot be read.
  std::string StoredSpec(const std::string& name, uint16_t recordLength) const;
  // The file specification a file of these keys is created with (as StoredSpec gives it).
  static std::string SpecBytes(uint16_t recordLength, const std::vector<std::vector<uint16_t>>& keys);

 private:
  void EnterNewDirectory();
  void LeaveDirectory();

  TestSeams seams_;
  std::string directory_;
  std::string previousDirectory_;
};

}  // namespace testing_convert
}  // namespace shiptab

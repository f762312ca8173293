// DOS file services in a fresh temporary directory: case-insensitive names,
// lower-case creation, side files carried by delete and rename, fixed-length
// records, and the failures they throw.
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// Runs the DOS file services on real files in a temporary directory. The fixture's helpers reach
// the disk directly by exact leaf name, bypassing the case-insensitive lookup under test, so setup
// and checks do not depend on it. The tests mostly pass the services bare names in another case
// and then look at what lies on disk. Lookup, delete and rename come first, then fixed-length
// records, and last the failures, which must arrive as PlatformFailure of the right kind.
class DosFilesTest : public TempDirTest {
 protected:
  std::string Path(const std::string& leaf) const { return (dir_ / leaf).string(); }
  void Put(const std::string& leaf, const std::string& content = "x") const {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before a service looks at it.
    std::ofstream(Path(leaf), std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so a test that cares about absence asks
  // Has instead.
  std::string Get(const std::string& leaf) const {
    std::ifstream in(Path(leaf), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& leaf) const {
    struct stat info;
    // lstat looks at the name itself and does not follow a link, so a dangling link still counts
    // as present.
    return lstat(Path(leaf).c_str(), &info) == 0;
  }
};

TEST_F(DosFilesTest, NamesMatchIgnoringCaseAndNewNamesAreLowerCase) {
  Put("upshist.dat");
  Put("MixedCase.DAT");
  Put("a.dat");
  Put("A.DAT");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  Put("sub/Inner.Dat");
  struct Case {
    std::string name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"UpsHist.dat", Path("upshist.dat")},      {"UPSHIST.DAT ", Path("upshist.dat")},
      {"mixedcase.dat", Path("MixedCase.DAT")},  {"UPSTEMP.DAT", Path("upstemp.dat")},
      {"labelset.dat", Path("LABELSET.DAT")},    {"  LabelSet.Dat", Path("LABELSET.DAT")},
      {"A.dat", Path("a.dat")},                  {"A.DAT", Path("A.DAT")},
      {"sub/INNER.DAT", Path("sub/Inner.Dat")},  {"SUB\\New.Dat", Path("SUB/new.dat")},
      {dir_.string() + "/UPSHIST.DAT", Path("upshist.dat")},
  };
  // A.DAT finds its exact spelling although a.dat matches too, while A.dat fits neither exactly
  // and gets the lower-case one. UPSTEMP.DAT matches nothing and comes back in lower case; blanks
  // around a name are dropped.
  for (const Case& c : cases) EXPECT_EQ(ResolveDosPath(c.name), c.path) << "'" << c.name << "'";

  EXPECT_TRUE(DosFileExists("UPSHIST.DAT"));
  EXPECT_TRUE(DosFileExists("MIXEDCASE.dat"));
  EXPECT_FALSE(DosFileExists("upstemp.dat"));
  EXPECT_FALSE(DosFileExists("SUB")) << "a directory is no file";
}

TEST_F(DosFilesTest, DeleteTakesTheSideFilesAlong) {
  Put("upstemp.dat");
  Put("upstemp.dat-journal");
  Put("upstemp.dat-wal");
  Put("upstemp.dat-shm");
  Put("upstemp.dat.keep");
  EXPECT_TRUE(DeleteDosFile("UPSTEMP.DAT"));
  for (const char* leaf : {"upstemp.dat", "upstemp.dat-journal", "upstemp.dat-wal",
                           "upstemp.dat-shm"}) {
    EXPECT_FALSE(Has(leaf)) << leaf;
  }
  // This name begins with the deleted one but has none of the side-file suffixes, so deleting by
  // prefix would fail here.
  EXPECT_TRUE(Has("upstemp.dat.keep"));

  // A missing file reports false, and stale side files under its name go.
  Put("shiptab.dat-journal");
  // The result speaks for the main file alone, even though a side file was removed.
  EXPECT_FALSE(DeleteDosFile("shiptab.dat"));
  EXPECT_FALSE(Has("shiptab.dat-journal"));
}

TEST_F(DosFilesTest, RenameCarriesSideFilesAndClearsStaleOnesUnderTheNewName) {
  Put("upshist.dat", "history");
  Put("upshist.dat-journal", "journal");
  Put("oupshist.dat-wal", "stale");
  // The stale -wal has no counterpart under the old name, so no renamed file would overwrite it;
  // it has to be removed on its own.
  EXPECT_TRUE(RenameDosFile("UpsHist.dat", "OUPSHIST.DAT"));
  EXPECT_FALSE(Has("upshist.dat"));
  EXPECT_FALSE(Has("upshist.dat-journal"));
  EXPECT_EQ(Get("oupshist.dat"), "history");
  EXPECT_EQ(Get("oupshist.dat-journal"), "journal");
  EXPECT_FALSE(Has("oupshist.dat-wal"));

  // The source has already moved away: that is a false result, not an exception, and no target
  // appears.
  EXPECT_FALSE(RenameDosFile("upshist.dat", "other.dat"));
  EXPECT_FALSE(Has("other.dat"));
}

TEST_F(DosFilesTest, RenameOntoAnExistingFileFailsAndTouchesNothing) {
  Put("upshist.dat", "new");
  Put("upshist.dat-journal", "new journal");
  Put("OUPSHIST.DAT", "old");
  Put("OUPSHIST.DAT-wal", "old wal");
  try {
    // The target is typed in lower case but exists as OUPSHIST.DAT. A plain rename on a
    // case-sensitive file system would see no clash and leave two files.
    RenameDosFile("upshist.dat", "oupshist.dat");
    FAIL() << "rename onto an existing file succeeded";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::PathOrFileAccessError);
  }
  EXPECT_EQ(Get("upshist.dat"), "new");
  EXPECT_EQ(Get("upshist.dat-journal"), "new journal");
  EXPECT_EQ(Get("OUPSHIST.DAT"), "old");
  EXPECT_EQ(Get("OUPSHIST.DAT-wal"), "old wal");
}

TEST_F(DosFilesTest, FixedRecordsLieAtTheirOffsetsAndReadZeroBeyondTheEnd) {
  {
    FixedRecordFile file("UPSZONE.DAT", 12);
    EXPECT_TRUE(Has("upszone.dat")) << "opening creates the file in lower case";
    EXPECT_EQ(file.RecordCount(), 0u);
    // Records count from 1, so record 3 of 12 bytes starts at (3 - 1) * 12 = 24 and the file
    // becomes 36 bytes long.
    file.Write(3, "ABCDEFGHIJKL");
    EXPECT_EQ(file.RecordCount(), 3u);
  }
  std::string bytes = Get("upszone.dat");
  EXPECT_EQ(bytes, std::string(24, '\0') + "ABCDEFGHIJKL");

  FixedRecordFile file("upszone.dat", 12);
  char record[12];
  EXPECT_TRUE(file.Read(3, record));
  EXPECT_EQ(std::string(record, 12), "ABCDEFGHIJKL");
  EXPECT_TRUE(file.Read(1, record));
  EXPECT_EQ(std::string(record, 12), std::string(12, '\0'));
  // Filling the buffer first proves that the zeros come from Read and are not left over from
  // record 1.
  std::memset(record, 0x7F, sizeof record);
  EXPECT_FALSE(file.Read(4, record));
  EXPECT_EQ(std::string(record, 12), std::string(12, '\0'));

  // A record cut short by the end of the file reads its tail as zeros.
  FixedRecordFile wide("upszone.dat", 20);
  char longer[20];
  // Record 2 of 20 bytes starts at byte 20 of 36: four zeros, the twelve letters, then four bytes
  // past the end.
  EXPECT_TRUE(wide.Read(2, longer));
  EXPECT_EQ(std::string(longer, 20), std::string(4, '\0') + "ABCDEFGHIJKL" + std::string(4, '\0'));
  // 36 / 20 gives 1: the partial record can be read but is not counted.
  EXPECT_EQ(wide.RecordCount(), 1u);

  // Rewriting a record keeps its neighbours.
  file.Write(2, "mmmmmmmmmmmm");
  // The file is read back while still open, so Write must have passed its bytes on without waiting
  // for Close.
  EXPECT_EQ(Get("upszone.dat"), std::string(12, '\0') + "mmmmmmmmmmmm" + "ABCDEFGHIJKL");
}

TEST_F(DosFilesTest, RecordZeroAndClosedFilesThrow) {
  FixedRecordFile file("upsno.dat", 10);
  char record[10];
  try {
    file.Read(0, record);
    FAIL() << "record 0 was read";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::BadRecordNumber);
    EXPECT_EQ(failure.description(), "Bad record number");
  }
  EXPECT_THROW(file.Write(0, record), PlatformFailure);

  FixedRecordFile moved(std::move(file));
  // The moved-from object is used on purpose: it must know it is closed and throw, not touch the
  // file that now belongs to the other object.
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(moved.isOpen());
  EXPECT_THROW(file.Read(1, record), PlatformFailure);
  moved.Close();
  EXPECT_THROW(moved.Write(1, record), PlatformFailure);
}

// In a shared data directory any member may put a link under a record
// file's name: another desk's user never writes through it.
TEST_F(DosFilesTest, ARecordFilePlantedAsALinkIsNotOpened) {
  Put("victim", "mine");
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("upsset.dat").c_str()), 0);
  // Opening and writing stand in one expression, so a refusal at either step passes; the victim's
  // content is checked separately.
  EXPECT_THROW(FixedRecordFile("UPSSET.DAT", 4).Write(1, "evil"), PlatformFailure);
  EXPECT_EQ(Get("victim"), "mine");
}

TEST_F(DosFilesTest, OperatingSystemFailuresBecomePlatformFailures) {
  Put("plain");
  try {
    FixedRecordFile file("plain/inner.dat", 4);
    FAIL() << "opened a file under a regular file";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::PathNotFound);
  }

  // /dev/full opens normally and fails each write with "no space left", so the failure tested
  // below comes from Write. Opening stays outside the try block for that reason.
  FixedRecordFile full("/dev/full", 4);
  try {
    full.Write(1, "abcd");
    FAIL() << "a write to a full device succeeded";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::DiskFull);
  }
}

}  // namespace
}  // namespace shiptab

// The modes of the files the program creates itself (record files and the
// printer file): 0600 in a data directory of one user, 0660 with the
// directory's group in a shared one (setgid bit), whatever the umask; an
// existing file keeps its mode.
#include "platform/file_modes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos_files.h"
#include "printing/printer_port.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// Runs in a fresh directory of the given mode under the given umask.
class FileModesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    oldMask_ = umask(0);
  }
  void TearDown() override {
    umask(oldMask_);
    TempDirTest::TearDown();
  }
  struct stat Stat(const std::string& leaf) const {
    struct stat st{};
    EXPECT_EQ(stat((dir_ / leaf).string().c_str(), &st), 0) << leaf;
    return st;
  }

  mode_t oldMask_ = 0;
};

struct Creator {
  const char* name;
  const char* file;
  std::function<void()> create;
};

const Creator kCreators[] = {
    {"record file", "upsrates.dat", [] { FixedRecordFile file("UPSRATES.DAT", 16); }},
    {"printer file", "lpt1.prn", [] {
       FilePrinterPort port("lpt1.prn", 1000);
       port.Write("x");
     }},
};

// Each creator makes its file in `dir` anew under each umask in turn;
// `check` looks at the file it made.
void CreateEachUnderEachUmask(const std::filesystem::path& dir, const std::function<void(const Creator&)>& check) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    umask(mask);
    for (const Creator& c : kCreators) {
      SCOPED_TRACE(std::string(c.name) + " under umask " + std::to_string(mask));
      std::filesystem::remove(dir / c.file);
      c.create();
      check(c);
    }
  }
}

TEST_F(FileModesTest, NewFilesAreTheUsersAloneWhateverTheUmask) {
  CreateEachUnderEachUmask(dir_, [&](const Creator& c) { EXPECT_EQ(Stat(c.file).st_mode & 07777, 0600u); });
}

TEST_F(FileModesTest, InASharedDirectoryNewFilesAreTheGroupsToo) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the directory another group needs root";
  const gid_t group = 65534;
  ASSERT_EQ(chown(dir_.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 02770), 0);
  EXPECT_TRUE(IsSharedDataDirectory(dir_));
  CreateEachUnderEachUmask(dir_, [&](const Creator& c) {
    struct stat st = Stat(c.file);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, group) << "the directory's group";
  });
}

TEST_F(FileModesTest, AnExistingFileKeepsItsMode) {
  for (const Creator& c : kCreators) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ / c.file;
    std::filesystem::remove(path);
    FILE* made = std::fopen(path.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    c.create();
    EXPECT_EQ(Stat(c.file).st_mode & 07777, 0640u);
  }
}

}  // namespace
}  // namespace shiptab

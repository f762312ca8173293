// The side-file list and the directory sync shared by the file services
// and the record manager: a sync that cannot be made is reported, and the
// file services carry every side file of the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos_files.h"
#include "platform/side_files.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

TEST(SideFiles, DirectorySyncReportsADirectoryItCannotSync) {
  std::string error;
  EXPECT_TRUE(SyncDirectory("/tmp", error)) << error;
  EXPECT_FALSE(SyncDirectory("/tmp/shiptab-no-such-directory/x", error));
  EXPECT_NE(error.find("shiptab-no-such-directory"), std::string::npos) << error;
  struct Case {
    const char* path;
    const char* directory;
  };
  for (const Case& k : {Case{"/a/b/c.dat", "/a/b"}, Case{"/c.dat", "/"}, Case{"c.dat", "."}}) {
    EXPECT_EQ(DirectoryOfPath(k.path), k.directory) << k.path;
  }
}

using SideFilesInDirectory = TempDirTest;

TEST_F(SideFilesInDirectory, DeleteAndRenameCarryEverySideFileOfTheList) {
  auto make = [](const std::string& name) { std::ofstream(name) << "x"; };
  make("keyed.dat");
  for (const char* suffix : kSideFileSuffixes) make(std::string("keyed.dat") + suffix);
  ASSERT_TRUE(RenameDosFile("KEYED.DAT", "moved.dat"));
  for (const char* suffix : kSideFileSuffixes) {
    EXPECT_FALSE(std::filesystem::exists(std::string("keyed.dat") + suffix)) << suffix;
    EXPECT_TRUE(std::filesystem::exists(std::string("moved.dat") + suffix)) << suffix;
  }
  ASSERT_TRUE(DeleteDosFile("moved.dat"));
  for (const char* suffix : kSideFileSuffixes) {
    EXPECT_FALSE(std::filesystem::exists(std::string("moved.dat") + suffix)) << suffix;
  }
}

}  // namespace
}  // namespace shiptab

// The resolver of the served directories: which names reach a file and
// which are refused, the same with openat2 and with the O_NOFOLLOW walk of
// kernels without it, and that a refused open creates nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "recmgr/served_directories.h"
#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

using recmgr::ServedDirectories;

// Puts a tree of ordinary files and planted links under a temporary directory and asks
// ServedDirectories for names in it, once with each resolver. `data` is the served directory and
// `outside` its unserved sibling. Opens, renames and removals go through the object under test,
// while the state they leave is mostly checked with plain lstat and stream reads that do not
// depend on it. The choice of resolver is static state, so it is made before Open and put back
// after each test. The last test uses AnyRealDirectory, which is given no directory list.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class ServedNames : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // This comes before ServedDirectories::Open below, so the opening of `data` and the later
    // calls all run under the same choice.
    ServedDirectories::UseWalkOnlyForTests(GetParam());
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    WriteText(data + "/good.dat", "good");
    WriteText(data + "/sub/deep.dat", "deep");
    WriteText(outside + "/secret.dat", "secret");
    // The three symbolic links differ in what following them would do: link.dat reaches an
    // existing file, dangling.dat would let O_CREAT make outside/new.dat, and linkdir puts the
    // link in the middle of a path.
    ASSERT_EQ(symlink((outside + "/secret.dat").c_str(), (data + "/link.dat").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/new.dat").c_str(), (data + "/dangling.dat").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (data + "/linkdir").c_str()), 0);
    // Both names now belong to one inode, which is a regular file with a link count of 2. There is
    // no symbolic link to notice here, so a check for links in the path alone would let it
    // through.
    ASSERT_EQ(link((outside + "/secret.dat").c_str(), (data + "/hard.dat").c_str()), 0);
    // On Linux an O_RDWR open of a FIFO succeeds at once without a peer, so a refusal has to come
    // from the file's type.
    ASSERT_EQ(mkfifo((data + "/fifo.dat").c_str(), 0600), 0);
    auto opened = ServedDirectories::Open({data});
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    served = opened.value();
  }
  // GoogleTest runs this even when an assertion in SetUp failed, so a forced walk does not leak
  // into later tests of the process.
  void TearDown() override { ServedDirectories::UseWalkOnlyForTests(false); }

  // Must stay the first member: `data` and `outside` are initialized from it in declaration order.
  TempDir dir;
  std::string data = dir.File("data");
  std::string outside = dir.File("outside");
  std::shared_ptr<ServedDirectories> served;
};

TEST_P(ServedNames, OnlyPlainNamesOfRegularFilesBeneathTheDataDirectory) {
  struct Case {
    const char* name;
    std::string path;
    bool served;       // CheckName lets it through
    bool opens;        // an existing file opens read-write
  };
  // The flags differ in one row only: new.dat passes CheckName because the name is acceptable, yet
  // Open fails because the file does not exist and O_CREAT is not given.
  const Case cases[] = {
      {"a good name", data + "/good.dat", true, true},
      {"a good name in a subdirectory", data + "/sub/deep.dat", true, true},
      {"a new name", data + "/new.dat", true, false},
      {"an absolute path elsewhere", outside + "/secret.dat", false, false},
      {"/etc", "/etc/passwd", false, false},
      {"..", data + "/../outside/secret.dat", false, false},
      {"..", data + "/sub/../good.dat", false, false},
      {".", data + "/./good.dat", false, false},
      {"an empty part", data + "//good.dat", false, false},
      {"a trailing slash", data + "/good.dat/", false, false},
      {"a relative name", "good.dat", false, false},
      {"a symbolic link to another user's file", data + "/link.dat", false, false},
      {"a dangling symbolic link", data + "/dangling.dat", false, false},
      {"through a linked directory", data + "/linkdir/secret.dat", false, false},
      {"a hard link to a file elsewhere", data + "/hard.dat", false, false},
      {"a FIFO", data + "/fifo.dat", false, false},
      {"a directory", data + "/sub", false, false},
      {"the data directory itself", data, false, false},
      {"a name that only starts like the data directory", data + "x/good.dat", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.path);
    Status checked = served->CheckName(c.path);
    EXPECT_EQ(checked.ok(), c.served) << checked.message();
    int fd = served->Open(c.path, O_RDWR, 0);
    EXPECT_EQ(fd >= 0, c.opens) << std::strerror(errno);
    if (fd >= 0) close(fd);
  }
}

TEST_P(ServedNames, NothingIsCreatedOrChangedThroughARefusedName) {
  // Links planted in the data directory: never opened, never created through.
  for (const std::string& path : {data + "/dangling.dat", data + "/link.dat", data + "/hard.dat", data + "/fifo.dat"}) {
    SCOPED_TRACE(path);
    // O_TRUNC makes a wrongly followed link visible even if the descriptor is closed at once:
    // secret.dat would be empty when it is read at the end.
    int fd = served->Open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
  }
  // Names outside: neither created, removed nor renamed onto.
  for (const std::string& path : {data + "/linkdir/secret.dat", data + "/linkdir/new.dat", outside + "/secret.dat",
                                  outside + "/made.dat", data + "/../outside/secret.dat"}) {
    SCOPED_TRACE(path);
    int fd = served->Open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_NE(served->Unlink(path), 0);
    // The refused name is tried as the target here and as the source in the next call, since
    // either side could carry a file across the boundary.
    EXPECT_NE(served->Rename(data + "/good.dat", path), 0);
    EXPECT_NE(served->Rename(path, data + "/taken.dat"), 0);
  }
  // Renaming onto a planted link is refused too; removing it removes the link alone.
  EXPECT_NE(served->Rename(data + "/good.dat", data + "/link.dat"), 0);
  // Unlike Open, Unlink accepts the link, because it acts on the directory entry and not on what
  // the entry points to.
  EXPECT_EQ(served->Unlink(data + "/link.dat"), 0);
  struct stat st{};
  // With lstat even a symbolic link left at this name would count as something made; stat would
  // follow it and could report nothing.
  EXPECT_NE(lstat((outside + "/new.dat").c_str(), &st), 0) << "the dangling link's target was not made";
  EXPECT_NE(lstat((outside + "/made.dat").c_str(), &st), 0);
  EXPECT_NE(lstat((data + "/taken.dat").c_str(), &st), 0);
  std::ifstream secret(outside + "/secret.dat");
  std::string text;
  secret >> text;
  EXPECT_EQ(text, "secret");
  EXPECT_EQ(lstat((data + "/good.dat").c_str(), &st), 0) << "the good file stayed where it was";
}

TEST_P(ServedNames, AGoodNameIsCreatedRenamedAndRemovedWithTheServedMode) {
  served->SetCreatedMode(0660);
  // A plain open would give 0644 & ~077 = 0600, and even 0660 would be cut to 0600. Finding 0660
  // below shows that the served mode overrides both the mode argument and the umask. The umask
  // belongs to the whole process, so it is restored right after the open.
  mode_t old = umask(077);
  int fd = served->Open(data + "/sub/made.dat", O_RDWR | O_CREAT, 0644);
  umask(old);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  close(fd);
  struct stat st{};
  ASSERT_EQ(served->Stat(data + "/sub/made.dat", st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(served->Rename(data + "/sub/made.dat", data + "/moved.dat"), 0) << std::strerror(errno);
  EXPECT_EQ(served->Access(data + "/moved.dat", F_OK), 0);
  EXPECT_EQ(served->Unlink(data + "/moved.dat"), 0);
  EXPECT_NE(served->Access(data + "/moved.dat", F_OK), 0);
  // A directory opens read-only, to be synced, and never for writing.
  fd = served->Open(data + "/sub", O_RDONLY, 0);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  EXPECT_LT(served->Open(data + "/sub", O_RDWR, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Resolvers, ServedNames, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Test names may hold only letters, digits and underscores; false
                           // selects the default resolver and true the walk.
                           return info.param ? std::string("NoFollowWalk") : std::string("Openat2");
                         });

// The per-user mode: any directory reached from the root without a link.
TEST(AnyRealDirectory, ADirectoryBehindASymbolicLinkIsRefused) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
  WriteText(dir.File("real/file.dat"), "x");
  ASSERT_EQ(symlink(dir.File("real").c_str(), dir.File("alias").c_str()), 0);
  auto served = ServedDirectories::AnyRealDirectory();
  EXPECT_TRUE(served->CheckName(dir.File("real/file.dat")).ok());
  // Both names lead to the same file, so only the link in the path can explain the different
  // results.
  EXPECT_FALSE(served->CheckName(dir.File("alias/file.dat")).ok());
  EXPECT_LT(served->Open(dir.File("alias/file.dat"), O_RDONLY, 0), 0);
}

}  // namespace
}  // namespace shiptab::testing

// `cmake --install` of the build under test into a temporary prefix, and
// the installed programs run from there as a user runs them: every program
// in bin with its manual page and the systemd units naming the installed
// recmgr; the installed recmgr serving a socket in a temporary directory
// and stopped by the installed recmgr --stop; the installed shiptab
// starting the recmgr beside it when none listens (and not with
// SHIPTAB_NO_AUTOSTART), in a terminal under tmux and without one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "programs/run_program.h"

namespace shiptab::programs {
namespace {

// Installs the build once into a scratch prefix, then inspects the installed files and runs the
// installed programs as child processes, judging them by exit status, output, log and socket. The
// tests share root_ and install_, and SetUp stops each test if the installation failed. Each test
// has a work_ directory of its own, whose socket path goes to the programs in
// SHIPTAB_RECMGR_SOCKET, so that a test meets only the record manager it started. TearDown asks
// that one to stop.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  // Empty items are dropped, so "a,,b," gives a and b, and an empty list gives no items.
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

// One installation for every test of the suite.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come before the installation, because Prefix() and Bin() read root_.
    root_ = new ScratchDir;
    install_ = RunProgram(SHIPTAB_CMAKE_COMMAND, {"--install", SHIPTAB_BUILD_DIR, "--prefix", Prefix().string()},
                          root_->path(), {}, std::chrono::seconds(120));
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.out << install_.err; }
  // Whatever a test saw, no record manager of it stays behind.
  void TearDown() override {
    // The result is ignored, as often no record manager is left to stop. work_ is destroyed only
    // after TearDown, so the socket's directory still exists here.
    if (fs::exists(Bin("recmgr"))) RunProgram(Bin("recmgr"), {"--stop"}, work_.path(), {{"SHIPTAB_RECMGR_SOCKET", socket_}});
  }

  static fs::path Prefix() { return root_->path() / "prefix"; }
  static std::string Bin(const std::string& program) { return (Prefix() / "bin" / program).string(); }

  static ScratchDir* root_;
  static ProgramRun install_;
  ScratchDir work_;  // the socket's directory and the data directory of one test
  // Initialized from work_, so it must stay declared after it: members are initialized in the
  // order of declaration.
  std::string socket_ = (work_.path() / "recmgr.sock").string();
};

ScratchDir* Installed::root_ = nullptr;
ProgramRun Installed::install_;

TEST_F(Installed, EveryProgramWithItsManualPageAndTheUnitsNamingTheInstalledRecordManager) {
  for (const std::string& program : Split(SHIPTAB_PROGRAM_LIST)) {
    // The ASSERT below ends the test when stat fails, so st_mode is read only after a successful
    // call.
    struct stat st{};
    ASSERT_EQ(stat(Bin(program).c_str(), &st), 0) << program;
    EXPECT_TRUE(st.st_mode & S_IXOTH) << program << " can be run by everyone";
  }
  const fs::path man = Prefix() / "share/man";
  for (const std::string& program : Split(SHIPTAB_PROGRAM_LIST))
    EXPECT_TRUE(fs::is_regular_file(man / "man1" / (program + ".1.gz")) ||
                fs::is_regular_file(man / "man8" / (program + ".8.gz")))
        << program << " has a gzipped manual page";
  EXPECT_TRUE(fs::is_regular_file(man / "man1/shiptab-convert.1.gz"));
  for (const char* converter : {"isamlift", "layoutlift", "shipsplit"}) {
    const fs::path page = man / "man1" / (std::string(converter) + ".1.gz");
    EXPECT_TRUE(fs::is_symlink(page)) << page;
    // The link must hold the bare file name, not a path into the prefix, so that it stays valid
    // when the tree is moved or packaged.
    EXPECT_EQ(fs::read_symlink(page), "shiptab-convert.1.gz") << page;
  }
  const fs::path doc = Prefix() / "share/doc/shiptab";
  EXPECT_NE(ReadWhole(doc / "copyright").find("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
            std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(doc / "changelog.gz"));
  for (const char* example : {"README", "example-zones.csv", "example-rates.csv", "example-customers.csv",
                              "example-orders.csv"})
    EXPECT_TRUE(fs::is_regular_file(doc / "examples" / example)) << example;

  const fs::path units = Prefix() / "lib/systemd";
  const std::string socketUnit = ReadWhole(units / "user/recmgr.socket");
  // %t is systemd's specifier for the runtime directory and must reach the unit unexpanded. The
  // newline in the searched text makes the value match to the end of its line.
  EXPECT_NE(socketUnit.find("ListenStream=%t/shiptab/recmgr.sock\n"), std::string::npos) << socketUnit;
  EXPECT_NE(socketUnit.find("SocketMode=0600\n"), std::string::npos) << socketUnit;
  EXPECT_NE(socketUnit.find("DirectoryMode=0700\n"), std::string::npos) << socketUnit;
  EXPECT_NE(ReadWhole(units / "user/recmgr.service").find("ExecStart=" + Bin("recmgr") + " --foreground\n"),
            std::string::npos);
  const std::string shared = ReadWhole(units / "system/recmgr-shared@.service");
  // The elements are all std::string because a braced list in a range-for needs one element type.
  // ProtectSystem=strict makes the file system read-only for the service, so ReadWritePaths has to
  // open the data directory; its leading "-" lets the unit start when that directory is missing.
  for (const std::string& line :
       {"ExecStart=" + Bin("recmgr") + " --foreground --shared %i --data ${SHIPTAB_DATA}\n", std::string("User=shiptab\n"),
        std::string("Group=%i\n"), std::string("ProtectSystem=strict\n"), std::string("ReadWritePaths=-/srv/shiptab\n"),
        std::string("NoNewPrivileges=yes\n"), std::string("PrivateTmp=yes\n")}) {
    EXPECT_NE(shared.find(line), std::string::npos) << line << shared;
  }
  EXPECT_NE(ReadWhole(Prefix() / "lib/sysusers.d/shiptab.conf").find("u shiptab "), std::string::npos)
      << "the system user of the shared record manager";
  EXPECT_NE(ReadWhole(units / "user/shiptab-watch@.service").find("ExecStart=" + Bin("shiptab-data") + " watch orders\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Prefix() / "bin/recmgr_tests")) << "tests are not installed";
}

// Every installed page, unpacked and rendered by groff and checked by
// mandoc's lint (when installed): no warning, and each tells its exit statuses.
TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  const bool mandoc = std::system("command -v mandoc >/dev/null 2>&1") == 0;
  const fs::path man = Prefix() / "share/man";
  int pages = 0;
  for (const auto& section : fs::directory_iterator(man)) {
    for (const auto& page : fs::directory_iterator(section.path())) {
      ++pages;
      const std::string relative = fs::relative(page.path(), man).string();
      const std::string unpack = "gzip -dc " + e2e::Quote(page.path().string()) + " | ";
      // -ww turns on all warnings and -z drops the formatted text, so whatever groff has to say
      // arrives on standard error. The status of the pipe is groff's alone; a complaint from gzip
      // shows up in err.
      ProgramRun run = RunProgram("sh", {"-c", unpack + "groff -man -ww -z"}, man, {{"LC_ALL", "C.UTF-8"}});
      EXPECT_EQ(run.status, 0) << relative;
      EXPECT_EQ(run.err, "") << relative;
      // The -P options pass -cbou to the terminal driver, which turns off escape sequences and
      // overstriking. Otherwise a bold heading could not be found as plain "EXIT STATUS".
      ProgramRun text = RunProgram("sh", {"-c", unpack + "groff -man -Tutf8 -P-cbou"}, man, {{"LC_ALL", "C.UTF-8"}});
      EXPECT_NE(text.out.find("EXIT STATUS"), std::string::npos) << relative << " tells its exit statuses";
      if (mandoc) {
        ProgramRun lint = RunProgram("mandoc", {"-T", "lint", "-W", "style", page.path().string()}, man);
        EXPECT_EQ(lint.out + lint.err, "") << relative;
      }
    }
  }
  // Guards against loops that checked nothing or too little. The links of the converters count as
  // pages too.
  EXPECT_GE(pages, 7);
}

TEST_F(Installed, RecordManagerServesASocketAndStopsWhenAsked) {
  ProgramRun version = RunProgram(Bin("recmgr"), {"--version"}, work_.path());
  EXPECT_EQ(version.out, "recmgr (SHIPTAB) " SHIPTAB_PROJECT_VERSION "\n");
  const std::vector<std::pair<std::string, std::string>> env = {{"SHIPTAB_RECMGR_SOCKET", socket_}};

  ProgramRun started = RunProgram(Bin("recmgr"), {}, work_.path(), env);
  ASSERT_EQ(started.status, 0) << started.out << started.err;
  EXPECT_TRUE(SocketAnswers(socket_)) << "it listens once it has returned";
  // A second start on the same socket is no error: it reports the running manager and returns 0.
  ProgramRun again = RunProgram(Bin("recmgr"), {}, work_.path(), env);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("already running"), std::string::npos) << again.out;

  ProgramRun stop = RunProgram(Bin("recmgr"), {"--stop"}, work_.path(), env);
  EXPECT_EQ(stop.status, 0) << stop.out << stop.err;
  // Asked once, without WaitFor: the socket has to be silent by the time --stop returns.
  EXPECT_FALSE(SocketAnswers(socket_)) << "--stop waits until it has gone";
  EXPECT_NE(ReadWhole(work_.path() / "recmgr.log").find("stopped"), std::string::npos);
}

TEST_F(Installed, ShiptabStartsTheRecordManagerBesideItWhenNoneListens) {
  ProgramRun version = RunProgram(Bin("shiptab"), {"--version"}, work_.path());
  EXPECT_EQ(version.out, "shiptab (SHIPTAB) " SHIPTAB_PROJECT_VERSION "\n");
  const fs::path log = work_.path() / "recmgr.log";

  // Without a terminal the program cannot start: a record manager started
  // for the run is stopped again.
  ProgramRun noTerminal = RunProgram(Bin("shiptab"), {}, work_.path(),
                                     {{"SHIPTAB_RECMGR_SOCKET", socket_}, {"TERM", "dumb"}});
  EXPECT_EQ(noTerminal.status, 1) << noTerminal.err;
  EXPECT_EQ(noTerminal.err.rfind("shiptab: ", 0), 0u) << noTerminal.err;
  const std::string logText = ReadWhole(log);
  EXPECT_NE(logText.find("listening on " + socket_), std::string::npos) << "it was started:\n" << logText;
  // Polled, since the record manager may still be closing down when shiptab has already returned.
  EXPECT_TRUE(WaitFor([&] { return !SocketAnswers(socket_); })) << "and stopped again";

  // The first run left a log; without removing it, the check for a missing log below could not
  // tell whether the second run started a manager.
  fs::remove(log);
  ProgramRun notAsked = RunProgram(Bin("shiptab"), {}, work_.path(),
                                   {{"SHIPTAB_RECMGR_SOCKET", socket_}, {"TERM", "dumb"},
                                    {"SHIPTAB_NO_AUTOSTART", "1"}});
  EXPECT_EQ(notAsked.status, 1);
  EXPECT_FALSE(fs::exists(log)) << "SHIPTAB_NO_AUTOSTART starts nothing";
}

TEST_F(Installed, ShiptabInATerminalRunsInAnEmptyDirectoryAndQuitStopsTheRecordManager) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  e2e::TmuxServer tmux("install");
  // A directory apart from work_, so that the socket, the log and the status file do not lie in
  // the directory shiptab finds empty.
  const fs::path data = work_.path() / "data";
  fs::create_directory(data);
  const fs::path statusFile = work_.path() / "status";
  // The shell writes shiptab's exit status to a file once it ends, and the sleep keeps the session
  // open so that the screen can still be read for a failure message. Paths are quoted here, and
  // the whole command is quoted again for the shell that runs tmux.
  const std::string command = "cd " + e2e::Quote(data.string()) + " && env SHIPTAB_RECMGR_SOCKET=" +
                              e2e::Quote(socket_) + " " + e2e::Quote(Bin("shiptab")) + "; echo $? > " +
                              e2e::Quote(statusFile.string()) + "; sleep 30";
  // The escaped semicolons reach tmux as its own command separators. default-terminal is set
  // before new-session because it applies only to windows created afterwards.
  tmux.Run("start-server \\; set-option -g default-terminal xterm-256color \\; new-session -d -s desk -x 80 -y 25 " +
           e2e::Quote(command));
  auto screenHas = [&](const std::string& text) {
    return WaitFor([&] { return tmux.Screen("desk").find(text) != std::string::npos; });
  };
  ASSERT_TRUE(screenHas("Pickup Record:")) << tmux.Screen("desk");
  EXPECT_TRUE(SocketAnswers(socket_)) << "the record manager beside shiptab was started";

  tmux.Run("send-keys -t desk f");
  EXPECT_TRUE(screenHas("Quit to DOS")) << tmux.Screen("desk");
  tmux.Run("send-keys -t desk q");
  // Waits for content, not for the file: the shell's redirection creates it empty before echo
  // writes the status.
  ASSERT_TRUE(WaitFor([&] { return !ReadWhole(statusFile).empty(); })) << tmux.Screen("desk");
  EXPECT_EQ(ReadWhole(statusFile), "0\n");
  EXPECT_TRUE(WaitFor([&] { return !SocketAnswers(socket_); })) << "Quit to DOS stops it";
  EXPECT_TRUE(fs::exists(data / "shiptab.dat")) << "the log was made in the empty directory";
}

}  // namespace
}  // namespace shiptab::programs

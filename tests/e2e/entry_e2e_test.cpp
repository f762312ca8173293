// A package keyed in as the operator does it: ./shiptab.sh starts the record
// manager and the program in a real terminal (tmux); F8 opens the entry
// form, every field is typed in turn, F10 saves, and the entry stands on the
// main screen. The program is ended and started again, and the entry is
// still there. The launcher runs from a copy whose build/bin is the build
// under test; the test has its own tmux server and record manager socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (status != nullptr) *status = rc;
  return out;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The US zone chart with one row: ZIP prefixes 600 to 629 in Ground zone 2.
void WriteZoneChart(const fs::path& file) {
  std::string bytes(192 * 12, '\0');
  const int row[6] = {600, 629, 2, 32, 12, 22};
  for (int i = 0; i < 6; ++i) {
    bytes[static_cast<size_t>(2 * i)] = static_cast<char>(row[i] & 0xFF);
    bytes[static_cast<size_t>(2 * i + 1)] = static_cast<char>(row[i] >> 8);
  }
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scratch tree with the launcher, a data directory, a record manager
// socket and a tmux server of the test's own; each run of the program is a
// tmux session of its own name.
class EntrySession {
 public:
  EntrySession() {
    char pattern[] = "/tmp/shiptab-entry-e2e-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "launcher" / "build");
    fs::create_directory_symlink(SHIPTAB_BIN_DIR, root_ / "launcher" / "build" / "bin");
    fs::copy_file(fs::path(SHIPTAB_FIXTURES_DIR) / ".." / ".." / "shiptab.sh",
                  root_ / "launcher" / "shiptab.sh");
    fs::create_directory(data());
    socket_ = (root_ / "rm.sock").string();
    tmux_ = "env -u TMUX TMUX_TMPDIR=" + Quote(root_.string()) + " tmux -L shiptab-entry-" +
            std::to_string(getpid()) + " -f /dev/null ";
  }
  ~EntrySession() {
    Tmux("kill-server");
    Capture("env SHIPTAB_RECMGR_SOCKET=" + Quote(socket_) + " " +
            Quote(std::string(SHIPTAB_BIN_DIR) + "/recmgr") + " --stop");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string Tmux(const std::string& arguments, int* status = nullptr) {
    return Capture(tmux_ + arguments, status);
  }
  // Starts ./shiptab.sh DATA /BT in an 80 x 25 terminal as session `name`
  // ("/BT" keeps the record manager for the next run).
  void Start(const std::string& name) {
    session_ = name;
    const std::string command = "env SHIPTAB_RECMGR_SOCKET=" + Quote(socket_) + " " +
                                Quote((root_ / "launcher" / "shiptab.sh").string()) + " " +
                                Quote(data().string()) + " /BT; echo $? > " +
                                Quote(StatusFile()) + "; sleep 30";
    std::error_code ignored;
    fs::remove(StatusFile(), ignored);
    Tmux("start-server \\; set-option -g default-terminal xterm-256color \\; "
         "new-session -d -s " + name + " -x 80 -y 25 " + Quote(command));
  }
  std::string Screen() { return Tmux("capture-pane -p -t " + session_); }
  bool WaitForScreen(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
  }
  void Keys(const std::string& keys) { Tmux("send-keys -t " + session_ + " " + keys); }
  void Text(const std::string& text) { Tmux("send-keys -t " + session_ + " -l " + Quote(text)); }
  // Types `text` into the field whose help line is up, leaves it with
  // Enter, and waits for the help line of the next field.
  bool FieldThen(const std::string& text, const std::string& nextHelp) {
    if (!text.empty()) Text(text);
    Keys("Enter");
    return WaitForScreen(nextHelp);
  }
  std::string ExitStatus() {
    std::ifstream in(StatusFile());
    std::string line;
    std::getline(in, line);
    return line;
  }
  fs::path data() const { return root_ / "data"; }

 private:
  std::string StatusFile() const { return (root_ / ("status-" + session_)).string(); }
  fs::path root_;
  std::string socket_, tmux_, session_;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TEST(EntryEndToEnd, ANewEntryTypedIntoTheFormIsOnTheMainScreenAndStaysAfterARestart) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* program : {"shiptab", "recmgr"})
    ASSERT_TRUE(fs::exists(fs::path(SHIPTAB_BIN_DIR) / program)) << program;

  EntrySession s;
  WriteZoneChart(s.data() / "upszone.dat");
  s.Start("first");
  ASSERT_TRUE(s.WaitForScreen("Pickup Record:")) << s.Screen();

  s.Keys("F8");
  ASSERT_TRUE(s.WaitForScreen("Company/Acc #:")) << "F8 opens the entry form\n" << s.Screen();
  ASSERT_TRUE(s.WaitForScreen("Reference # -Unique number")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("A100", "Company     -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("acme widgets", "Attention   -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("john doe", "Address     -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("1 main st", "City        -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("springfield", "State       -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("il", "Zip Code    -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("62701", "Residential -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("y", "Zone        -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("", "Weight      -")) << "the zone 2 looked up is kept\n" << s.Screen();
  ASSERT_TRUE(s.FieldThen("12", "Oversize    -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("n", "Declared Val-")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("150.", "Ground Track-")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("n", "Call Tag    -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("n", "COD Amount  -")) << s.Screen();
  ASSERT_TRUE(s.FieldThen("", "Instructions-")) << s.Screen();
  s.Keys("F10");

  // Back on the main screen with the entry shown.
  ASSERT_TRUE(s.WaitForScreen("History: OFF")) << s.Screen();
  std::string screen = s.Screen();
  EXPECT_NE(screen.find("Reference #  : A100"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Company      : ACME WIDGETS"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Attention    : JOHN DOE"), std::string::npos) << screen;
  EXPECT_NE(screen.find("State        : IL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Zip          : 62701"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Zone         :    2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Weight       :   12"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Declared Val :  150.00"), std::string::npos) << screen;

  // Functions, Quit to DOS; then the program again on the same directory.
  s.Keys("f");
  ASSERT_TRUE(s.WaitForScreen("Quit to DOS")) << s.Screen();
  s.Keys("q");
  ASSERT_TRUE(WaitUntil([&] { return !s.ExitStatus().empty(); })) << s.Screen();
  EXPECT_EQ(s.ExitStatus(), "0");

  s.Start("second");
  ASSERT_TRUE(s.WaitForScreen("Pickup Record:")) << s.Screen();
  screen = s.Screen();
  EXPECT_NE(screen.find("Reference #  : A100"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Company      : ACME WIDGETS"), std::string::npos) << screen;
  s.Keys("f");
  ASSERT_TRUE(s.WaitForScreen("Quit to DOS")) << s.Screen();
  s.Keys("q");
  EXPECT_TRUE(WaitUntil([&] { return !s.ExitStatus().empty(); })) << s.Screen();
}

}  // namespace

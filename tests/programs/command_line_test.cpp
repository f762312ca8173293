// Every program as built: --help (status 0, the help on standard output,
// nothing on standard error), --version (the one version line) and an
// unknown option (status 2, nothing on standard output, one line on
// standard error naming the program); no line of the help is wider than 80
// columns. A program whose binary is not built is skipped with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "programs/run_program.h"

namespace shiptab::programs {
namespace {

struct ProgramCase {
  const char* program;
  std::vector<std::string> helpHolds;  // lines --help must show
};

const ProgramCase kPrograms[] = {
    {"shiptab", {"usage: shiptab [OPTION]... [/BT]", "  --version", "Exit status:", "lpt1.prn", "--labels DEST",
                  "zpl:queue:NAME", "SHIPTAB_LABELS"}},
    {"recmgr", {"usage: recmgr [--foreground]", "  --shared GROUP", "  --socket PATH", "Exit status:"}},
    {"isamlift", {"usage: isamlift", "oupshist.dat", "Exit status:"}},
    {"layoutlift", {"usage: layoutlift", "oupshist.dat", "Exit status:"}},
    {"shipsplit", {"usage: shipsplit", "upsshipr.dat", "Exit status:"}},
    {"shiptab-data", {"shiptab-data import rates|zones|canadian-zones|customers FILE.csv", "Exit status:"}},
    {"shiptab-pdf", {"shiptab-pdf"}},
};

class ProgramCommandLine : public ::testing::TestWithParam<ProgramCase> {
 protected:
  void SetUp() override {
    binary_ = std::string(SHIPTAB_BIN_DIR) + "/" + GetParam().program;
    if (!fs::exists(binary_)) GTEST_SKIP() << binary_ << " is not built (yet)";
    ASSERT_FALSE(dir_.path().empty());
  }
  // Never a record manager of the user's: none is started, none is asked.
  ProgramRun Run(const std::vector<std::string>& arguments) {
    return RunProgram(binary_, arguments, dir_.path(),
                      {{"SHIPTAB_NO_AUTOSTART", "1"},
                       {"SHIPTAB_RECMGR_SOCKET", (dir_.path() / "nobody.sock").string()}},
                      std::chrono::seconds(20));
  }
  std::string binary_;
  ScratchDir dir_;
};

TEST_P(ProgramCommandLine, AnswersHelpAndVersionAndRefusesAnUnknownOption) {
  const std::string name = GetParam().program;

  ProgramRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.err, "");
  for (const std::string& line : GetParam().helpHolds)
    EXPECT_NE(help.out.find(line), std::string::npos) << "--help lacks \"" << line << "\":\n" << help.out;
  // Every line fits a terminal of 80 columns (UTF-8 counted by characters).
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_LE(columns, 80) << "--help line wider than 80 columns:\n" << line;
  }

  ProgramRun version = Run({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, name + " (SHIPTAB) " SHIPTAB_PROJECT_VERSION "\n");
  EXPECT_EQ(version.err, "");

  for (const char* wrong : {"--no-such-option", "--no-such-option=1"}) {
    ProgramRun refused = Run({wrong});
    EXPECT_EQ(refused.status, 2) << wrong << ": " << refused.out << refused.err;
    EXPECT_EQ(refused.out, "") << wrong;
    EXPECT_EQ(refused.err.rfind(name + ": ", 0), 0u) << wrong << ": " << refused.err;
    EXPECT_NE(refused.err.find("--no-such-option"), std::string::npos) << refused.err;
    ASSERT_FALSE(refused.err.empty());
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "one line: " << refused.err;
  }
  EXPECT_TRUE(fs::is_empty(dir_.path())) << "a refused command line touches no file";
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramCommandLine, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                           std::string name = info.param.program;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace shiptab::programs

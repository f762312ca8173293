// The shared command-line reader: which arguments are options, values
// given apart or after "=", operands taken or refused, --help and
// --version understood without a row, and the refusals' one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_options.h"

namespace shiptab {
namespace {

// Drives ReadCommandLine with one small option table and compares the verdict, the error line and,
// for a run, the options and operands it hands back. Uses name an option by its position in this
// table, so "--socket" is 0, "--stop" 1 and "-o" 2, and reordering the rows breaks the expected
// strings. The same table feeds the help text test, which also checks the version line.
const std::vector<OptionDescription> kOptions = {
    {"--socket", true, "PATH", "the socket"},
    {"--stop", false, "", "stop it"},
    {"-o", true, "FILE", "output"},
};

// The brackets keep word boundaries visible: {"a b"} gives "[a b]", while {"a", "b"} gives
// "[a][b]".
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + w + "]";
  return out;
}

TEST(ReadCommandLine, SortsOptionsValuesAndOperandsAndRefusesWhatIsWrong) {
  // Reading goes from left to right and stops at the first argument that settles the verdict:
  // "--help" before "--bogus" is help, but "--bogus" before "--version" is a refusal. A value is
  // whatever follows, even "--help", and "=" splits at its first place, so "--socket=/a=b" gives
  // "/a=b". Where operands are taken, "-x" passes as one, yet "--bogus" is still refused.
  const struct {
    std::vector<std::string> args;
    bool takesOperands;
    CommandLineVerdict verdict;
    std::string uses;      // "row=value;" per use
    std::string operands;  // Joined()
    std::string error;
  } cases[] = {
      {{}, false, CommandLineVerdict::kRun, "", "", ""},
      {{"--socket", "/s", "--stop"}, false, CommandLineVerdict::kRun, "0=/s;1=;", "", ""},
      {{"--socket=/a=b"}, false, CommandLineVerdict::kRun, "0=/a=b;", "", ""},
      {{"--socket="}, false, CommandLineVerdict::kRun, "0=;", "", ""},
      {{"-o", "x.csv"}, false, CommandLineVerdict::kRun, "2=x.csv;", "", ""},
      {{"/BT", "-x", "--stop", "word"}, true, CommandLineVerdict::kRun, "1=;", "[/BT][-x][word]", ""},
      {{"--socket"}, false, CommandLineVerdict::kRefused, "", "", "--socket needs a value (--socket PATH)"},
      {{"--stop=yes"}, false, CommandLineVerdict::kRefused, "", "", "--stop takes no value"},
      {{"--bogus"}, true, CommandLineVerdict::kRefused, "", "", "unknown option --bogus (--help lists the options)"},
      {{"--bogus=1"}, false, CommandLineVerdict::kRefused, "", "", "unknown option --bogus (--help lists the options)"},
      {{"-x"}, false, CommandLineVerdict::kRefused, "", "", "unknown option -x (--help lists the options)"},
      {{"word"}, false, CommandLineVerdict::kRefused, "", "", "unexpected argument word (--help lists the options)"},
      {{"--stop", "--help", "--bogus"}, false, CommandLineVerdict::kHelp, "", "", ""},
      {{"-h"}, false, CommandLineVerdict::kHelp, "", "", ""},
      {{"--version", "extra"}, false, CommandLineVerdict::kVersion, "", "", ""},
      {{"--bogus", "--version"}, false, CommandLineVerdict::kRefused, "", "", "unknown option --bogus (--help lists the options)"},
      {{"--socket", "--help"}, false, CommandLineVerdict::kRun, "0=--help;", "", ""},
  };
  for (const auto& c : cases) {
    std::vector<OptionUse> uses;
    std::vector<std::string> operands;
    std::string error;
    EXPECT_EQ(ReadCommandLine(kOptions, c.args, c.takesOperands, uses, operands, error), c.verdict) << Joined(c.args);
    std::string seen;
    for (const OptionUse& use : uses) seen += std::to_string(use.row) + "=" + use.value + ";";
    // Uses and operands are compared for a run alone; the rows with another verdict leave them
    // blank, whatever was read before the verdict fell.
    if (c.verdict == CommandLineVerdict::kRun) {
      EXPECT_EQ(seen, c.uses) << Joined(c.args);
      EXPECT_EQ(Joined(operands), c.operands) << Joined(c.args);
    }
    EXPECT_EQ(error, c.error) << Joined(c.args);
  }
}

TEST(ProgramHelpText, ListsEveryOptionWithTheSectionsAndTheVersionNamesTheProgram) {
  ProgramHelp help{"demo", "demo [--socket PATH]\ndemo --stop\n", "Does a thing.\n", "  /tmp/x  written\n",
                   "", "  0  done\n  2  wrong command line\n"};
  const std::string text = ProgramHelpText(help, kOptions);
  // A search backwards from position 0 can match there and nowhere else, so this tests the
  // beginning of the text. The second usage line is indented by seven blanks, the width of "usage:
  // ".
  EXPECT_EQ(text.rfind("usage: demo [--socket PATH]\n       demo --stop\n\nDoes a thing.\n", 0), 0u) << text;
  // The descriptions line up: two blanks, then the option and its value name filled up to 22
  // characters. "--socket PATH" has 13 and gets 9 blanks, "--stop" has 6 and gets 16.
  for (const char* line : {"  --socket PATH         the socket\n", "  --stop                stop it\n",
                           "  -o FILE               output\n", "  --help                show this help and exit\n",
                           "  --version             show the version and exit\n", "\nFiles:\n  /tmp/x  written\n",
                           "\nExit status:\n  0  done\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("Environment:"), std::string::npos) << "an empty section is left out";
  EXPECT_EQ(ProgramVersionText("demo"), std::string("demo (SHIPTAB) ") + ShiptabVersion() + "\n");
  EXPECT_NE(std::string(ShiptabVersion()).find('.'), std::string::npos);
}

}  // namespace
}  // namespace shiptab

// The printer options of shiptab as one table: the option and the
// environment variable (the option wins), --keep-pdf, --help, the
// arguments left for the program, and the wrong forms told in one line;
// shiptab started with a destination it cannot use.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/printer_options.h"

namespace shiptab {
namespace {

// One row of the option table. An empty `destination` marks a case that must fail, and then only
// `errorPart` is looked at; otherwise the error must be empty and the other fields are compared.
struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* environment;
  std::string destination;  // its text; empty: an error is expected
  std::string keepPdf;
  std::vector<std::string> rest;
  std::string errorPart;
};

TEST(PrinterOptionsTest, OptionsAndEnvironmentChooseTheDestination) {
  // The environment column tells null, a variable that is not set, from "", one that is set but
  // empty; both lead to the default file:lpt1.prn. The rows with /BT check that arguments not
  // taken as printer options come back in `rest` unchanged.
  const OptionCase cases[] = {
      {"nothing set", {}, nullptr, "file:lpt1.prn", "", {}, ""},
      {"/BT passed on", {"/BT"}, nullptr, "file:lpt1.prn", "", {"/BT"}, ""},
      {"option", {"--printer", "queue:laser"}, nullptr, "queue:laser", "", {}, ""},
      {"option with =", {"--printer=pdf:archive", "/bt"}, nullptr, "pdf:archive", "", {"/bt"}, ""},
      {"environment", {}, "queue:", "queue:", "", {}, ""},
      {"empty environment is unset", {}, "", "file:lpt1.prn", "", {}, ""},
      {"the option wins", {"--printer", "file:out.prn"}, "queue:laser", "file:out.prn", "", {}, ""},
      {"the option wins over a wrong environment", {"--printer", "file:out.prn"}, "nonsense", "file:out.prn", "", {}, ""},
      {"keep PDF", {"--keep-pdf", "/srv/manifests", "/BT"}, "queue:laser", "queue:laser", "/srv/manifests", {"/BT"}, ""},
      {"keep PDF with =", {"--keep-pdf=days"}, nullptr, "file:lpt1.prn", "days", {}, ""},
      {"the last option counts", {"--printer", "queue:a", "--printer", "queue:b"}, nullptr, "queue:b", "", {}, ""},
      {"a path with /bt is not /BT", {"--keep-pdf", "/btrfs/pdf"}, nullptr, "file:lpt1.prn", "/btrfs/pdf", {}, ""},
      {"unknown scheme", {"--printer", "lpt:1"}, nullptr, "", "", {}, "--printer: printer destination \"lpt:1\" has the unknown scheme"},
      {"wrong environment", {}, "laser", "", "", {}, "SHIPTAB_PRINTER: printer destination \"laser\" has no scheme"},
      {"no destination", {"--printer"}, nullptr, "", "", {}, "--printer needs a destination"},
      {"empty destination", {"--printer="}, nullptr, "", "", {}, "--printer needs a destination"},
      {"no folder", {"--keep-pdf"}, nullptr, "", "", {}, "--keep-pdf needs a folder"},
      {"empty queue name with blank", {"--printer", "queue:my laser"}, nullptr, "", "", {}, "blanks"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PrinterOptions options = ReadPrinterOptions(c.arguments, c.environment);
    if (c.destination.empty()) {
      EXPECT_NE(options.error.find(c.errorPart), std::string::npos) << options.error;
      // The message is printed as a single line, so it may not contain a line break itself.
      EXPECT_EQ(options.error.find('\n'), std::string::npos);
      continue;
    }
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(DestinationText(options.destination), c.destination);
    EXPECT_EQ(options.keepPdfFolder, c.keepPdf);
    EXPECT_EQ(options.programArguments, c.rest);
    EXPECT_FALSE(options.help);
  }
}

TEST(PrinterOptionsTest, HelpListsTheDestinationForms) {
  EXPECT_TRUE(ReadPrinterOptions({"--help"}, nullptr).help);
  // Help is recognised after another argument as well, and in its short form.
  EXPECT_TRUE(ReadPrinterOptions({"/BT", "-h"}, nullptr).help);
  const std::string usage = ShiptabUsage();
  // Looks for the forms one by one instead of comparing the whole text, so the wording around them
  // can change freely.
  for (const char* form : {"--printer DEST", "SHIPTAB_PRINTER", "file:PATH", "queue:NAME", "queue: ", "pdf:DIR",
                           "--keep-pdf DIR", "/BT", "file:lpt1.prn"}) {
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  }
}

}  // namespace
}  // namespace shiptab

namespace shiptab {
namespace {

TEST(PrinterOptionsTest, LabelsGoApartOnlyWhenALabelDestinationIsNamed) {
  struct LabelCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* environment;
    // Unlike in OptionCase, the empty string is a valid result here, no separate label
    // destination, so a null pointer has to mark the error cases.
    const char* labels;  // its text; "" none; null: an error is expected
    std::string errorPart;
  };
  const LabelCase cases[] = {
      {"nothing set", {"--printer", "queue:laser"}, nullptr, "", ""},
      {"option", {"--labels", "zpl:queue:zebra", "/BT"}, nullptr, "zpl:queue:zebra", ""},
      {"option with =", {"--labels=pdf:labels"}, nullptr, "pdf:labels", ""},
      {"environment", {}, "zpl:file:/dev/usb/lp1", "zpl:file:/dev/usb/lp1", ""},
      {"empty environment is unset", {}, "", "", ""},
      {"the option wins", {"--labels", "pdf:labels"}, "zpl:queue:zebra", "pdf:labels", ""},
      {"no destination", {"--labels"}, nullptr, nullptr, "--labels needs a destination"},
      {"a printer form", {"--labels", "queue:zebra"}, nullptr, nullptr, "--labels: label destination \"queue:zebra\" is not one of"},
      {"wrong environment", {}, "zpl:", nullptr, "SHIPTAB_LABELS: label destination \"zpl:\" names no queue or file"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The printer variable is passed as null and the label variable as the third argument, so an
    // error can come only from the label settings or the listed arguments.
    const PrinterOptions options = ReadPrinterOptions(c.arguments, nullptr, c.environment);
    if (c.labels == nullptr) {
      EXPECT_NE(options.error.find(c.errorPart), std::string::npos) << options.error;
      continue;
    }
    EXPECT_EQ(options.error, "");
    // `labels` is empty when no destination was named, so it is tested before it is read; the
    // empty text then matches the "" of the table.
    EXPECT_EQ(options.labels ? LabelDestinationText(*options.labels) : "", c.labels);
  }
  const std::string usage = ShiptabUsage();
  for (const char* form : {"--labels DEST", "SHIPTAB_LABELS", "zpl:queue:NAME", "zpl:file:PATH", "pdf:DIR"}) {
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  }
}

// shiptab itself, started with a destination it cannot use: one line on
// standard error and no start (no terminal is needed to see it).
struct StartCase {
  std::string arguments;
  // Two kinds of failure are told apart: 2 for an option whose form is wrong, 1 for a well-formed
  // destination that cannot be reached or opened.
  int exitCode;
  std::string errorPart;
};

TEST(PrinterOptionsTest, AnUnusableDestinationStopsShiptabBeforeTheScreenOpens) {
  // File names are appended to this directly, which relies on TempDir ending in a path separator.
  const std::string dir = ::testing::TempDir();
  const StartCase cases[] = {
      {"--printer lpt:1", 2, "shiptab: --printer: printer destination \"lpt:1\" has the unknown scheme \"lpt\""},
      {"--printer queue:laser", 1, "shiptab: the print scheduler at " + dir + "no-cupsd.sock does not answer"},
      {"--printer pdf:" + dir + "no/such/folder", 1, "shiptab: PDF folder"},
      {"--labels zpl:queue:zebra", 1, "shiptab: labels: the print scheduler at " + dir + "no-cupsd.sock does not answer"},
      {"--labels pdf:" + dir + "no/such/folder", 1, "shiptab: labels: PDF folder"},
      {"--labels zebra", 2, "shiptab: --labels: label destination \"zebra\" is not one of"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    // The variables set in front apply to this one command. CUPS_SERVER points at a socket path in
    // the test folder, so a print scheduler running on the machine is not asked. The arguments are
    // not quoted: the shell splits them at blanks, so no single value may contain one. Standard
    // error goes to a file that is emptied for each case.
    const std::string command = "CUPS_SERVER=" + dir + "no-cupsd.sock TERM=dumb " + SHIPTAB_BIN_DIR +
                                "/shiptab " + c.arguments + " </dev/null >/dev/null 2>" + dir + "shiptab-err.txt";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only after a
    // normal exit, so a start that ended by a signal stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    std::ifstream in(dir + "shiptab-err.txt");
    const std::string error((std::istreambuf_iterator<char>(in)), {});
    // rfind with position 0 can match only at the start, so this is a prefix test: the line must
    // begin with the expected text, and what follows it is left open.
    EXPECT_EQ(error.rfind(c.errorPart, 0), 0u) << error;
    // Exactly one line break means one complete line, with no further output after the message.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
}

}  // namespace
}  // namespace shiptab

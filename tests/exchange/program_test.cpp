// The shiptab-data program as a user runs it in a data directory: its
// command line (the parse table, --help, usage errors with status 2), an
// export to a file, and an import refused while a desk holds the data
// directory's lock, which leaves every file as it was and goes through
// once the desk has ended.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/desk_lock.h"
#include "desk/julian_date.h"
#include "exchange/command_line.h"
#include "exchange_fixture.h"
#include "records/record_manager_autostart.h"

// POSIX leaves the declaration of environ to the program. The terminal test hands it to
// posix_spawn, so the child sees the same SHIPTAB_RECMGR_SOCKET as this process.
extern char** environ;

namespace shiptab {
namespace {

TEST(ExchangeCommandLine, ReadsEveryCommandAndRefusesWhatIsWrong) {
  // Each row gives the words after the program name and the exact error text, which stays empty
  // for an accepted command. The wording depends on where a stray word stands: "--verbose" in
  // first place is an unknown option, while "--skip" after the directory of watch is merely
  // unexpected.
  const struct {
    std::vector<std::string> args;
    bool ok;
    std::string error;
  } cases[] = {
      {{"--help"}, true, ""},
      {{"export", "history", "--from", "2024-06-01", "--to", "2024-06-30", "--pickup", "12", "-o", "h.csv"}, true, ""},
      {{"export", "rates"}, true, ""},
      {{"import", "customers", "c.csv"}, true, ""},
      {{}, false, "say what to do: export or import (shiptab-data --help tells more)"},
      {{"copy"}, false, "unknown command \"copy\" (export, import or watch)"},
      {{"import", "shipments", "o.csv", "--skip-bad"}, true, ""},
      {{"import", "shipments", "--skip-bad", "o.csv"}, true, ""},
      {{"watch", "orders"}, true, ""},
      {{"import", "shipments"}, false, "shiptab-data import shipments FILE.csv [--skip-bad]"},
      {{"import", "shipments", "a.csv", "b.csv"}, false,
       "unexpected \"b.csv\": shiptab-data import shipments FILE.csv [--skip-bad]"},
      {{"watch", "orders", "--skip"}, false, "unexpected \"--skip\": shiptab-data watch DIR [--skip-bad]"},
      {{"watch"}, false, "shiptab-data watch DIR [--skip-bad]"},
      {{"export", "shipments"}, false,
       "cannot export \"shipments\" (history, log, bills, customers, rates, zones or canadian-zones)"},
      {{"--verbose"}, false, "unknown option \"--verbose\" (shiptab-data --help tells more)"},
      {{"export"}, false, "export what? history, log, bills, customers, rates, zones or canadian-zones"},
      {{"export", "rate"}, false,
       "cannot export \"rate\" (history, log, bills, customers, rates, zones or canadian-zones)"},
      {{"import", "history", "h.csv"}, false,
       "cannot import \"history\" (rates, zones, canadian-zones, customers or shipments)"},
      {{"import", "rates"}, false, "import rates takes one file: shiptab-data import rates FILE.csv"},
      {{"import", "rates", "a.csv", "b.csv"}, false,
       "import rates takes one file: shiptab-data import rates FILE.csv"},
      {{"export", "history", "--from", "06-01-2024"}, false,
       "--from: \"06-01-2024\" is not a date (YYYY-MM-DD)"},
      {{"export", "history", "--to"}, false, "--to needs a date YYYY-MM-DD"},
      {{"export", "bills", "--pickup", "x"}, false, "--pickup: \"x\" is not a whole number"},
      {{"export", "history", "--from", "2024-07-01", "--to", "2024-06-01"}, false, "--from lies after --to"},
      {{"export", "customers", "--pickup", "3"}, false, "--pickup applies to the history and the bills only"},
      {{"export", "log", "--since", "x"}, false, "unknown option \"--since\""},
  };
  // Command and error are declared inside the loop, so no row can pass on what an earlier row left
  // behind.
  for (const auto& c : cases) {
    ExchangeCommand command;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(ParseExchangeCommand(c.args, command, error), c.ok) << joined;
    EXPECT_EQ(error, c.error) << joined;
  }
  ExchangeCommand command;
  std::string error;
  ASSERT_TRUE(ParseExchangeCommand({"export", "history", "--from", "2024-06-01", "--to", "2024-06-30",
                                    "--pickup", "12", "-o", "h.csv"},
                                   command, error));
  EXPECT_EQ(command.action, ExchangeAction::kExport);
  EXPECT_EQ(command.subject, ExchangeSubject::kHistory);
  // The filter holds day numbers, not text, so the parsed dates are compared with JulianDayNumber
  // of the same calendar days.
  EXPECT_EQ(command.filter.fromDay, JulianDayNumber({2024, 6, 1}));
  EXPECT_EQ(command.filter.toDay, JulianDayNumber({2024, 6, 30}));
  EXPECT_EQ(command.filter.pickup, 12);
  EXPECT_EQ(command.outputPath, "h.csv");
  // The option stands before the file name here: o.csv must still become the input path and not be
  // taken as a value of --skip-bad.
  ASSERT_TRUE(ParseExchangeCommand({"import", "shipments", "--skip-bad", "o.csv"}, command, error));
  EXPECT_EQ(command.subject, ExchangeSubject::kShipments);
  EXPECT_TRUE(command.skipBad);
  EXPECT_EQ(command.inputPath, "o.csv");
  // The same command object is used again on purpose of the check below: the parse before it set
  // skipBad, so finding it false shows that parsing starts from fresh values.
  ASSERT_TRUE(ParseExchangeCommand({"watch", "orders"}, command, error));
  EXPECT_EQ(command.action, ExchangeAction::kWatch);
  EXPECT_FALSE(command.skipBad);
  EXPECT_EQ(command.inputPath, "orders");
}

// Runs the built program as a child process and checks what a user would see. Each Run replaces
// out_ and err_, so a test must look at them before it runs the next command.
class ProgramTest : public ExchangeTest {
 protected:
  // Runs shiptab-data with `args` in the test's directory; returns its exit
  // status, with standard output and error in out_ and err_.
  // With `program` false, `args` is the whole command (environment first).
  int Run(const std::string& args, bool program = true) {
    // The command is put together as one string, so an environment assignment can stand in front
    // of the program's path. The caller then has to give that path itself, which is what `program`
    // false is for.
    return RunCapturing((program ? std::string(SHIPTAB_BIN_DIR) + "/shiptab-data " : std::string()) + args);
  }
};

TEST_F(ProgramTest, HelpAndUsageErrors) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out_.find("shiptab-data import rates|zones|canadian-zones|customers FILE.csv"), std::string::npos);
  EXPECT_EQ(Run("export nothing"), 2);
  // The parser's message reaches the user with the program's name in front and a newline behind;
  // the text between is the one the command line table expects for a wrong subject.
  EXPECT_EQ(err_, "shiptab-data: cannot export \"nothing\" (history, log, bills, customers, rates, zones or canadian-zones)\n");
}

TEST_F(ProgramTest, ExportsToAFile) {
  WriteSampleCharts();
  EXPECT_EQ(Run("export canadian-zones -o cz.csv"), 0) << err_;
  EXPECT_EQ(out_, "");
  EXPECT_EQ(ReadText("cz.csv"), "lowPrefix,highPrefix,zone\r\nA0A,A9Z,51\r\nM5A,M5Z,52\r\nV6A,V6Z,87\r\n");
  // The command line is correct and only the writing fails, so the status is 1; status 2 is kept
  // for usage errors.
  EXPECT_EQ(Run("export zones -o /nonexistent/z.csv"), 1);
  EXPECT_EQ(err_, "shiptab-data: cannot write /nonexistent/z.csv: No such file or directory\n");
}

TEST_F(ProgramTest, ImportIsRefusedWhileShiptabRunsOnTheDirectory) {
  WriteSampleCharts();
  // A valid rates file, though the loop below also offers it to the other kinds of import. They
  // must all give the lock message, so the refusal has to come before any complaint about columns.
  WriteText("rates.csv", "zone,weight,charge\r\n2,1,7.25\r\n2,2,7.50\r\n12,LTR,9.10\r\n");
  DeskLock desk;  // what a running shiptab holds
  ASSERT_EQ(desk.HoldShared(), DeskLock::Result::kTaken);
  // Taken after the lock is held, so that a file which taking the lock may create does not count
  // as a change.
  const auto before = Snapshot();
  for (const char* kind : {"rates", "zones", "canadian-zones", "customers"}) {
    EXPECT_EQ(Run(std::string("import ") + kind + " rates.csv"), 1) << kind;
    EXPECT_EQ(err_,
              "shiptab-data: shiptab is running on this data directory; quit it on every desk first "
              "(it keeps the charts in memory and would write them back). Nothing was imported.\n")
        << kind;
  }
  // Compared inside EXPECT_TRUE so that a failure prints the short message instead of the contents
  // of whole data files.
  EXPECT_TRUE(Snapshot() == before) << "a file changed";
  // Has to follow the comparison of snapshots, because out.csv is itself a new file in the
  // directory.
  EXPECT_EQ(Run("export rates -o out.csv"), 0) << "exports go on while shiptab runs: " << err_;

  desk.Release();
  // The very command refused above now goes through, so the lock alone was in its way. The two
  // weights of zone 2 are counted together, and the LTR row of zone 12 is told as a letter rate.
  EXPECT_EQ(Run("import rates rates.csv"), 0) << err_;
  EXPECT_EQ(out_, "2 rates for zone 2\nthe letter rate for zone 12\n");
  EXPECT_NE(ReadText("upsrates.dat"), before.at("upsrates.dat"));
}

TEST_F(ProgramTest, RefusedImportTellsEveryLineOnStandardError) {
  WriteText("rates.csv", "zone,weight,charge\n2,0,1\n13,1,1\n");
  EXPECT_EQ(Run("import rates rates.csv"), 1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_,
            "shiptab-data: line 2, weight: 0 is not between 1 and 70\n"
            "shiptab-data: line 3, zone: 13 is not a UPS zone with a rate chart\n"
            "shiptab-data: rates.csv: 2 lines refused; nothing was written\n");
}

// Without a record manager a keyed-file command starts the one beside the
// program and stops it again; told not to start one, it writes nothing at
// all, not even the header row.
TEST_F(ProgramTest, AKeyedFileCommandStartsTheRecordManagerAndStopsItAgain) {
  const std::string socket = std::getenv("SHIPTAB_RECMGR_SOCKET");
  // If something listened here already, the export would succeed without starting a record manager
  // and the test would prove nothing.
  ASSERT_FALSE(SomethingListensOn(socket));
  EXPECT_EQ(Run("export customers"), 0) << err_;
  EXPECT_EQ(out_, "accountNumber,receiverName,receiverCompany,address,city,state,zipCode,phoneNumber,zone,residential\r\n");
  EXPECT_FALSE(SomethingListensOn(socket)) << "the record manager it started is stopped";

  for (const char* command : {"export customers", "export log -o log.csv", "import customers c.csv"}) {
    // The file exists and has a correct header, so the import can fail only for want of a record
    // manager. It is written anew for each command.
    WriteText("c.csv", "accountNumber,receiverName,receiverCompany,address,city,state,zipCode,phoneNumber,zone,residential\r\n");
    EXPECT_EQ(Run(std::string("SHIPTAB_NO_AUTOSTART=1 ") + SHIPTAB_BIN_DIR "/shiptab-data " + command, false), 1)
        << command;
    EXPECT_EQ(out_, "") << command;
    EXPECT_EQ(err_, "shiptab-data: no record manager answers (start it with recmgr); nothing was done\n") << command;
    // Matters for the log export, which names this file: the output must not be opened before a
    // record manager has answered.
    EXPECT_FALSE(std::filesystem::exists("log.csv")) << command;
  }
}

// Long work tells how far it is on a terminal: an export with standard
// error on a pseudo-terminal draws its progress line there and clears it;
// with standard error in a pipe or a file nothing of it is written.
TEST_F(ProgramTest, AnExportShowsItsProgressOnATerminalOnly) {
  WriteCustomers({Customer("A1", "PAT SMITH", "SMITH SUPPLY", "IL", "62701", 2, true)});
  int controller = -1, terminal = -1;
  // The child writes to the terminal end as its standard error, and the test reads the same bytes
  // from the controller end.
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  std::string program = std::string(SHIPTAB_BIN_DIR) + "/shiptab-data";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to a file, so the terminal receives the progress line without any CSV
  // rows mixed in.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "out.csv", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, controller);
  // posix_spawn wants an array of mutable char pointers closed by a null; `program` must outlive
  // the call because argv points into it.
  char* argv[] = {program.data(), const_cast<char*>("export"), const_cast<char*>("customers"), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  // The test reads only after the child has ended, so what the child draws must fit in the
  // terminal's buffer. One customer keeps it short.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ::close(terminal);
  std::string shown;
  char buffer[4096];
  // With both the child and this process done with the terminal end, read gives what is still
  // buffered and then fails or returns 0, which ends the loop. Left open here, the terminal end
  // would make read wait forever.
  for (ssize_t n; (n = ::read(controller, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
  ::close(controller);
  // The raw wait status is 0 only for a normal exit with status 0, so a death by signal fails here
  // too.
  EXPECT_EQ(status, 0) << shown;
  EXPECT_NE(shown.find("\rexporting "), std::string::npos) << shown;
  EXPECT_NE(shown.find(": 1 records"), std::string::npos) << shown;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), '\r') << "the line is cleared at the end";
  EXPECT_NE(ReadText("out.csv").find("A1,PAT SMITH"), std::string::npos);

  // The same export with standard error captured instead of shown on a terminal.
  EXPECT_EQ(Run("export customers"), 0) << err_;
  EXPECT_EQ(err_, "") << "no progress line in a file";
}

}  // namespace
}  // namespace shiptab

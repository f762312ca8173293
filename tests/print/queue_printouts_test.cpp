// A day printed through a print queue of a private print scheduler, with
// the real report code on the script console: the run of labels and the
// two manifest copies of the finalisation reach the queue's device as one
// job each, byte for byte what the printer file gets; a queue stopped in
// the middle of the day gives the error box, and RETURN once it is started
// again prints the waiting copy once. With --keep-pdf the two copies are
// also kept as PDF files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "print/finalisation.h"
#include "print/label_selection.h"
#include "print/manifest.h"
#include "printing/pdf_printer_port.h"
#include "printing/queue_printer_port.h"
#include "support/queue_fixture.h"

namespace shiptab {
namespace {

// A snapshot console that does something, once, when the screen first
// shows a given text at a key press: the operator putting the printer
// right while the error box waits.
class OperatorConsole : public SnapshotConsole {
 public:
  using SnapshotConsole::SnapshotConsole;
  void When(std::string text, std::function<void()> act) {
    text_ = std::move(text);
    act_ = std::move(act);
  }
  std::optional<InputEvent> PollInput() override {
    if (act_ && ScreenText().find(text_) != std::string::npos) {
      act_();
      act_ = nullptr;
    }
    return SnapshotConsole::PollInput();
  }

 private:
  std::string text_;
  std::function<void()> act_;
};

class QueuePrintoutTest : public PrivateQueueTest<OperatorConsole> {
 protected:
  std::string QueueName() const override { return "laser"; }

  // The day: labels for every entry (aligned at once), then the manifest
  // and the finalisation; returns what the port in use was handed.
  void PrintTheDay() {
    state.settings.labelType = 0;
    console_->Type("Y").Type("Y");  // print all labels; aligned
    PrintShippingLabelsAction(state);
    console_->Type("Y");  // finalise
    PrintManifestOfCurrentPickup(state, "06-14-2024");
  }
};

TEST_F(QueuePrintoutTest, TheDayReachesTheQueueAsOneJobPerPrintoutWithTheFileBytes) {
  const std::vector<ShipmentEntry> day = {Package("A1", 2, 5), Package("A2", 3, 10), Package("A3", 2, 1)};
  // The same day on the printer file first, in a folder of its own.
  std::filesystem::create_directory("paper");
  std::filesystem::current_path("paper");
  WriteLog(day);
  StartProgram(EndOfDaySettings(), {2, 3});
  seams_.UsePrinterPort(std::make_unique<FilePrinterPort>("lpt1.prn"));
  PrintTheDay();
  const std::string paper = ReadFile("lpt1.prn");
  CloseAllKeyedFiles();
  std::filesystem::current_path("..");

  WriteLog(day);
  StartProgram(EndOfDaySettings(), {2, 3});
  seams_.UsePrinterPort(std::make_unique<PdfArchivePrinterPort>(std::make_unique<QueuePrinterPort>("laser"), "kept"));
  std::filesystem::create_directory("kept");
  PrintTheDay();

  // The first label before its question, the rest of the run, two copies.
  const std::vector<std::string> jobs = device_->WaitForJobs(4);
  ASSERT_EQ(jobs.size(), 4u);
  std::string all;
  for (const std::string& job : jobs) all += job;
  EXPECT_TRUE(all == paper) << "the device got " << all.size() << " bytes, the file " << paper.size();
  EXPECT_EQ(jobs[2], jobs[3]);
  EXPECT_EQ(jobs[2].rfind("\x0f\r\n", 0), 0u) << "a copy starts with its mode line";
  EXPECT_EQ(scheduler_->JobTitles("laser"),
            (std::vector<std::string>{"Shipping labels", "Shipping labels", "Manifest 123 456 78",
                                      "Manifest 123 456 78"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("kept"), {}), 2) << "the two copies kept";
  EXPECT_TRUE(Log().empty()) << "finalised";
}

TEST_F(QueuePrintoutTest, AQueueStoppedInTheMiddleOfTheDayPrintsTheWaitingCopyOnceOnReturn) {
  WriteLog({Package("A1", 2, 5), Package("A2", 3, 10)});
  StartProgram(EndOfDaySettings(), {2, 3});
  seams_.UsePrinterPort(std::make_unique<QueuePrinterPort>("laser"));
  ASSERT_EQ(scheduler_->Run("/usr/sbin/cupsdisable laser"), 0);  // the printer jams before the day's end
  console_->When("Device unavailable", [&] { scheduler_->Run("/usr/sbin/cupsenable laser"); });
  console_->Key(28, '\r');  // RETURN in the error box
  console_->Type("Y");      // finalise

  PrintManifestOfCurrentPickup(state, "06-14-2024");

  EXPECT_TRUE(console_->Saw("Device unavailable"));
  const std::vector<std::string> jobs = device_->WaitForJobs(2);
  ASSERT_EQ(jobs.size(), 2u) << "two copies, the first printed once";
  EXPECT_EQ(jobs[0], jobs[1]);
  EXPECT_EQ(scheduler_->JobTitles("laser"), (std::vector<std::string>{"Manifest 123 456 78", "Manifest 123 456 78"}));
  EXPECT_TRUE(Log().empty()) << "finalised";
}

}  // namespace
}  // namespace shiptab

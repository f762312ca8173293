// ZPL labels through a raw queue of a private print scheduler, with the real
// label runs on the script console: each run (and the first label before
// its alignment question) reaches the queue's device as one job, byte for
// byte what the file form writes; a queue stopped in the middle of a run
// shows the error box, and RETURN once it is started again prints the
// waiting label once.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "printing/label_sink.h"
#include "printing/queue_printer_port.h"
#include "printing/zpl_label.h"
#include "print/cod_tag.h"
#include "print/label_selection.h"
#include "support/queue_fixture.h"

namespace shiptab {
namespace {

constexpr char kDate[] = "06-14-2024";

// A snapshot console that does something, once each and in turn, when the
// screen first shows a given text at a key press: the operator at the
// printer while a question or the error box waits.
class OperatorConsole : public SnapshotConsole {
 public:
  using SnapshotConsole::SnapshotConsole;
  void When(std::string text, std::function<void()> act) { acts_.emplace_back(std::move(text), std::move(act)); }
  std::optional<InputEvent> PollInput() override {
    if (!acts_.empty() && ScreenText().find(acts_.front().first) != std::string::npos) {
      acts_.front().second();
      acts_.pop_front();
    }
    return SnapshotConsole::PollInput();
  }

 private:
  std::deque<std::pair<std::string, std::function<void()>>> acts_;
};

int Formats(const std::string& zpl) {
  int count = 0;
  for (size_t at = zpl.find("^XA"); at != std::string::npos; at = zpl.find("^XA", at + 1)) ++count;
  return count;
}

class LabelQueueTest : public PrivateQueueTest<OperatorConsole> {
 protected:
  std::string QueueName() const override { return "zebra"; }
  std::vector<ShipmentEntry> Day() {
    std::vector<ShipmentEntry> day = {Package("A1", 2, 5), Package("A2", 3, 10), Package("A3", 2, 1)};
    for (ShipmentEntry& entry : day) entry.COD = Dollars(25.00);
    SetFieldText(day[1].COMPANY, "^XZ~JA SMITH_SUPPLY");
    return day;
  }
  // Labels for every entry, aligned at the first, then the COD tags of a
  // run already aligned.
  void PrintTheLabels() {
    state.settings.labelType = 0;
    console_->Type("Y").Type("Y");  // print all labels; aligned
    PrintShippingLabelsAction(state);
    state.codTagAligned = true;
    PrintAllCodTags(state, kDate);
  }

  // Waits until the scheduler has no job of `queue` pending or printing.
  void WaitUntilPrinted(const std::string& queue) {
    for (int i = 0; i < 400; ++i) {
      http_t* http = httpConnect2(scheduler_->socketPath().c_str(), ippPort(), nullptr, AF_UNSPEC,
                                  HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
      cups_job_t* jobs = nullptr;
      const int active = http != nullptr ? cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE) : -1;
      cupsFreeJobs(active > 0 ? active : 0, jobs);
      if (http != nullptr) httpClose(http);
      if (active == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ADD_FAILURE() << "the jobs of " << queue << " did not end";
  }
};

TEST_F(LabelQueueTest, EachRunReachesTheQueueAsOneJobWithTheFileFormsBytes) {
  std::filesystem::create_directory("file");
  std::filesystem::current_path("file");
  WriteLog(Day());
  StartProgram(EndOfDaySettings(), {2, 3});
  seams_.UseLabelSink(std::make_unique<ZplLabelSink>(std::make_unique<FilePrinterPort>("labels.zpl")));
  PrintTheLabels();
  const std::string file = ReadFile("labels.zpl");
  CloseAllKeyedFiles();
  std::filesystem::current_path("..");

  WriteLog(Day());
  StartProgram(EndOfDaySettings(), {2, 3});
  seams_.UseLabelSink(std::make_unique<ZplLabelSink>(std::make_unique<QueuePrinterPort>("zebra")));
  PrintTheLabels();

  const std::vector<std::string> jobs = device_->WaitForJobs(3);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0] + jobs[1] + jobs[2], file) << "the device got what the file form wrote";
  EXPECT_EQ(Formats(jobs[0]), 1) << "the first label before its question";
  EXPECT_EQ(Formats(jobs[1]), 2);
  EXPECT_EQ(Formats(jobs[2]), 3) << "the COD tags of a run, one job";
  EXPECT_NE(jobs[1].find("^FD_5EXZ_7EJA SMITH_5FSUPPLY^FS"), std::string::npos) << "no field ends early";
  EXPECT_EQ(scheduler_->JobTitles("zebra"), (std::vector<std::string>{"Shipping labels", "Shipping labels", "COD tags"}));
  EXPECT_EQ(Printed(), "") << "nothing on the printer";
}

TEST_F(LabelQueueTest, AQueueStoppedInTheMiddleOfARunPrintsTheWaitingLabelOnceOnReturn) {
  WriteLog(Day());
  StartProgram(EndOfDaySettings(), {2, 3});
  seams_.UseLabelSink(std::make_unique<ZplLabelSink>(std::make_unique<QueuePrinterPort>("zebra")));
  state.settings.labelType = 0;
  // The first label comes out crooked, and the printer jams as the operator
  // says so; it is put right while the error box waits.
  console_->When("Was this label printed properly", [&] {
    WaitUntilPrinted("zebra");  // a printer stopped while a job prints prints it again
    scheduler_->Run("/usr/sbin/cupsdisable zebra");
  });
  console_->When("Device unavailable", [&] { scheduler_->Run("/usr/sbin/cupsenable zebra"); });
  console_->Type("Y");      // print all
  console_->Type("N");      // the first label: no
  console_->Key(28, '\r');  // RETURN in the error box
  console_->Type("Y");      // the reprint is right
  PrintShippingLabelsAction(state);

  EXPECT_TRUE(console_->Saw("Device unavailable"));
  const std::vector<std::string> jobs = device_->WaitForJobs(3);
  ASSERT_EQ(jobs.size(), 3u) << "the label, its reprint once, the rest";
  EXPECT_EQ(jobs[0], jobs[1]);
  EXPECT_EQ(Formats(jobs[1]), 1);
  EXPECT_EQ(Formats(jobs[2]), 2);
  EXPECT_NE(jobs[0].find("^FD>:A1^FS"), std::string::npos);
  EXPECT_NE(jobs[2].find("^FD>:A3^FS"), std::string::npos);
  EXPECT_EQ(scheduler_->JobTitles("zebra"), std::vector<std::string>(3, "Shipping labels"));
}

}  // namespace
}  // namespace shiptab

// shiptab-data report over a history of 100,000 entries (three years of
// shipping, every service, 3,000 companies) through the record manager:
// the figures gathered, the PDF drawn and the text laid out, for the whole
// history (bars per month) and for 90 days of it (bars per day, read from
// the first day on along the shipping-date key). Target: the whole report
// under 2 seconds through the socket and the `recmgr` process (WholeStack).
// InProcess runs the engine in this process, for comparison; the walk of
// the history's 100,000 entries along the shipping-date key with nothing
// else done is the floor. Run also under `taskset -c 0` (one core).
//
// Works in a fresh directory under /tmp (removed at the end) with a record
// manager of its own (SHIPTAB_RECMGR_SOCKET); the `recmgr` beside this
// program is used. The history is loaded once in one transaction.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/entry_files.h"
#include "desk/julian_date.h"
#include "desk/shipment_entry.h"
#include "platform/dos_files.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/keyed_file.h"
#include "history_workload.h"
#include "recmgr_workplace.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "report/owner_report.h"
#include "report/report_pdf.h"
#include "report/report_text.h"

namespace shiptab {
namespace {

constexpr int kEntries = 100000;
const int32_t kFirstDay = JulianDayNumber(CalendarDate{2024, 1, 1});
constexpr int kDays = 3 * 365;

constexpr int kZones[] = {2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 12, 14, 22, 24, 25, 32, 33, 34, 35, 51, 52, 87, 88};

struct World {
  std::string dir;
  pid_t server = -1;
};
World world;

ShipmentEntry MakeEntry(int i) {
  ShipmentEntry e = BlankEntry();
  char text[32];
  std::snprintf(text, sizeof text, "%011d", i + 1);
  SetFieldText(e.REFERENCE, text);
  SetFieldText(e.NAME, "RECEIVER " + std::to_string(i % 5000));
  std::snprintf(text, sizeof text, "COMPANY %04d", (i * 7919) % 3000);
  SetFieldText(e.COMPANY, text);
  SetFieldText(e.ADDRESS, "1 MAIN STREET");
  SetFieldText(e.CITY, "SPRINGFIELD");
  SetFieldText(e.STATE, "IL");
  SetFieldText(e.ZIP, "62701");
  e.ZONE = static_cast<int16_t>(kZones[i % std::size(kZones)]);
  e.LBS = static_cast<int16_t>(i % 10 == 0 ? 99 : 1 + (i * 37) % 70);
  e.RESDEL = static_cast<int16_t>(i % 3 == 0);
  e.OS = static_cast<int16_t>(i % 41 == 0);
  e.VALUE = (i % 11) * 250000;
  e.COD = i % 19 == 0 ? 125000 + i % 1000 * 100 : 0;
  e.CALLTAG = static_cast<int16_t>(i % 97 == 0);
  e.GROUNDTRAC = static_cast<int16_t>(i % 5 == 0);
  const int day = i * kDays / kEntries;
  e.PICKUPRECORD = 10000 + day;
  e.SHIPDATE = kFirstDay + day;
  SetFieldText(e.INSTRUCTIONS, "");
  SetFieldText(e.ALTCONTROL, "");
  return e;
}

void WriteCharts() {
  FixedRecordFile rates(kRateFileName, sizeof(RateRecord));
  for (int zone : {2, 3, 4, 5, 6, 7, 8, 12, 14, 15, 16, 22, 24, 25, 26, 32, 33, 34, 35, 36, 37, 38, 51, 52, 53, 54,
                   87, 88, 89}) {
    RateRecord r{};
    for (int w = 1; w <= kRatesPerRecord; ++w) r.rate[w - 1] = zone * 10000 + w * 1500;
    rates.Write(static_cast<uint32_t>(zone), &r);
  }
  ShipperSettings s{};
  s.codCharge = 45000;
  s.callTagCharge = 22500;
  s.insuranceCharge = 3000;
  s.residentialCharge = 17500;
  s.groundTracCharge = 5000;
  for (Le64* rate : {&s.letterRate12, &s.letterRate14, &s.letterRate22, &s.letterRate24, &s.letterRate87})
    *rate = 95000;
  SetFieldText(s.shipperName, "ACME WIDGET COMPANY");
  FixedRecordFile settings(kSettingsFileName, sizeof(ShipperSettings));
  settings.Write(1, &s);
}

bool Setup() {
  world.dir = EnterScratchDirectory("/tmp/shiptab-rbench-XXXXXX");
  if (world.dir.empty()) return false;

  SetRecordManagerTransport(MakeInProcessTransport());
  const bool loaded = bench::LoadEntries(kHistoryFileName, &CreateHistoryFile, kEntries, MakeEntry);
  SetRecordManagerTransport(nullptr);
  if (!loaded) return false;
  WriteCharts();

  const std::string recmgr = RecmgrBesideThisProgram();
  if (recmgr.empty()) return false;
  world.server = StartRecmgr(recmgr);
  return WaitForRecordManager();
}

void Teardown() { StopScratchWorld({world.server}, world.dir); }

// The whole report of `days` days from the first (0: the whole history):
// figures, PDF and text.
void ReportBench(benchmark::State& state, Stack stack, int days) {
  UseStack(stack);
  ReportRequest request;
  if (days > 0) request.range = DayRange{kFirstDay, kFirstDay + days - 1};
  int64_t pieces = 0;
  size_t pdfBytes = 0;
  for (auto _ : state) {
    const Result<ReportFigures> figures = GatherReport(request);
    if (!figures.ok()) return state.SkipWithError(figures.status().message().c_str());
    const Result<std::string> pdf = RenderReportPdf(*figures);
    if (!pdf.ok()) return state.SkipWithError(pdf.status().message().c_str());
    const std::string text = ReportText(*figures);
    benchmark::DoNotOptimize(text.data());
    pieces = figures->all.pieces();
    pdfBytes = pdf->size();
  }
  if (days == 0 && pieces != kEntries) state.SkipWithError("report short of the history");
  DoneWithStack();
  state.counters["entries"] = static_cast<double>(pieces);
  state.counters["pdf_kB"] = static_cast<double>(pdfBytes) / 1024;
}

// The floor: the 100,000 entries along the shipping-date key, nothing done.
void WalkBench(benchmark::State& state, Stack stack) {
  UseStack(stack);
  int64_t count = 0;
  for (auto _ : state) {
    count = 0;
    const Status read = ReadHistoryEntries(DayRange{}, [&](const ShipmentEntry&) { ++count; });
    if (!read.ok()) return state.SkipWithError(read.message().c_str());
  }
  if (count != kEntries) state.SkipWithError("walk short");
  DoneWithStack();
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK_CAPTURE(ReportBench, WholeHistory/WholeStack, Stack::kWholeStack, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ReportBench, NinetyDays/WholeStack, Stack::kWholeStack, 90)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(WalkBench, WholeStack, Stack::kWholeStack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ReportBench, WholeHistory/InProcess, Stack::kInProcess, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(WalkBench, InProcess, Stack::kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  return shiptab::RunBenchmarksIn(argc, argv, "report_bench", shiptab::Setup, shiptab::Teardown);
}

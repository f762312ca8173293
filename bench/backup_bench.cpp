// The backup of a data directory whose history holds 1,000,000 entries,
// through the real record manager: its speed beside `cp` of the same files
// in the same run (the target: at least half of cp's), and how long a
// desk's request is held back by the snapshot (the record manager's own
// figure, and the longest Get Equal a desk saw while the backup ran); and
// the same backup written as a gzipped tar archive.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "desk/entry_files.h"
#include "exchange/backup.h"
#include "history_workload.h"
#include "recmgr/keyed_file.h"
#include "recmgr_workplace.h"
#include "records/keyword_layer.h"

namespace shiptab {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kEntries = 1000000;

std::string Reference(uint32_t i) { return "R" + std::to_string(10000000 + i); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The history, made through the keyword layer and filled in one transaction
// before the record manager opens it.
bool FillHistory(const fs::path& dir) {
  std::string name = kHistoryFileName;
  CreateHistoryFile(name);
  if (RecordManagerStatus != 0) return false;
  CloseAllKeyedFiles();
  std::unique_ptr<recmgr::KeyedFile> file;
  if (!recmgr::KeyedFile::Open((dir / kHistoryFileName).string(), file).ok()) return false;
  std::vector<std::string> records;
  records.reserve(100000);
  for (uint32_t i = 0; i < kEntries; ++i) {
    ShipmentEntry e = bench::MakeHistoryEntry(i, Reference(i));
    records.emplace_back(reinterpret_cast<const char*>(&e), sizeof e);
    if (records.size() == 100000 || i + 1 == kEntries) {
      if (!file->InsertMany(records).ok()) return false;
      records.clear();
    }
  }
  return true;
}

uint64_t BytesOfDataFiles(const fs::path& dir) {
  uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".dat") total += entry.file_size();
  }
  return total;
}

// A desk reading the history by reference while the backup runs: the
// longest wait for one answer.
class Desk {
 public:
  Desk() : thread_([this] { Run(); }) {}
  ~Desk() {
    stop_ = true;
    thread_.join();
  }
  double longestMs() const { return longest_.load() / 1000.0; }
  int64_t reads() const { return reads_; }

 private:
  void Run() {
    std::unique_ptr<RecordManagerTransport> transport = MakeSocketTransport();
    uint8_t block[kPositionBlockSize] = {};
    std::string path = (fs::current_path() / kHistoryFileName).string();
    std::vector<uint8_t> key(255, 0);
    std::memcpy(key.data(), path.data(), path.size());
    uint16_t length = 0;
    if (transport->Call(0, block, nullptr, length, key.data(), 255, 0) != 0) return;
    ShipmentEntry entry;
    for (uint32_t i = 0; !stop_; i = (i + 7919) % kEntries) {
      std::string reference = Reference(i);
      std::fill(key.begin(), key.end(), ' ');
      std::memcpy(key.data(), reference.data(), reference.size());
      length = sizeof entry;
      const auto start = Clock::now();
      transport->Call(5, block, &entry, length, key.data(), 255, 0);
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      longest_ = std::max<int64_t>(longest_, us);
      ++reads_;
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> longest_{0};
  std::atomic<int64_t> reads_{0};
  std::thread thread_;
};

// state.range(0): 1 with a desk reading all along (its longest wait is
// measured), 0 without (the speed beside cp, nothing else running).
// state.range(1): 1 for a backup written as a .tar.gz archive.
void BM_BackupOfAMillionEntryHistoryBesideCp(benchmark::State& state) {
  const bool withDesk = state.range(0) != 0;
  const bool archive = state.range(1) != 0;
  const std::string recmgr = RecmgrBesideThisProgram();
  if (recmgr.empty()) return state.SkipWithError("no recmgr beside the benchmark");
  RecmgrWorkplace place(recmgr);
  const fs::path data = place.directory() / "data";
  fs::create_directory(data);
  fs::current_path(data);
  if (!FillHistory(data)) return state.SkipWithError("the history could not be made");
  const uint64_t bytes = BytesOfDataFiles(data);
  int round = 0;
  double cpSeconds = 0, cpSyncSeconds = 0, backupSeconds = 0, held = 0, moment = 0, deskMs = 0;
  double snapshotSeconds = 0, sumSeconds = 0, archiveBytes = 0;
  for (auto _ : state) {
    const fs::path copy = place.directory() / ("cp" + std::to_string(round));
    const fs::path backup =
        place.directory() / ("backup" + std::to_string(round++) + (archive ? ".tar.gz" : ""));
    fs::create_directory(copy);
    auto start = Clock::now();
    const std::string cp = "cp " + (data / "*.dat").string() + " " + copy.string();
    if (std::system(cp.c_str()) != 0) return state.SkipWithError("cp failed");
    cpSeconds += Seconds(Clock::now() - start);
    if (std::system(("sync " + (copy / "*.dat").string()).c_str()) != 0) return state.SkipWithError("sync failed");
    cpSyncSeconds += Seconds(Clock::now() - start);

    std::unique_ptr<Desk> desk;
    if (withDesk) {
      desk = std::make_unique<Desk>();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    BackupOptions options;
    options.destination = backup.string();
    start = Clock::now();
    Result<BackupReport> report = TakeBackup(".", options);
    backupSeconds += Seconds(Clock::now() - start);
    if (!report.ok()) return state.SkipWithError(report.status().message().c_str());
    held = std::max(held, report->heldMicroseconds / 1000.0);
    moment = std::max(moment, report->momentMicroseconds / 1000.0);
    snapshotSeconds += report->snapshotSeconds;
    sumSeconds += report->sumSeconds;
    archiveBytes = static_cast<double>(report->archiveBytes);
    if (desk) deskMs = std::max(deskMs, desk->longestMs());
    desk.reset();
    state.PauseTiming();
    fs::remove_all(copy);
    fs::remove_all(backup);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["cp_MBps"] = static_cast<double>(bytes) / 1e6 / (cpSeconds / n);
  state.counters["cp_sync_MBps"] = static_cast<double>(bytes) / 1e6 / (cpSyncSeconds / n);
  state.counters["backup_MBps"] = static_cast<double>(bytes) / 1e6 / (backupSeconds / n);
  state.counters["backup_vs_cp"] = cpSeconds / backupSeconds;
  state.counters["moment_ms"] = moment;
  state.counters["held_ms"] = held;
  state.counters["snapshot_s"] = snapshotSeconds / n;
  state.counters["sums_s"] = sumSeconds / n;
  if (withDesk) state.counters["desk_longest_ms"] = deskMs;
  if (archive) state.counters["archive_MB"] = archiveBytes / 1e6;
}
BENCHMARK(BM_BackupOfAMillionEntryHistoryBesideCp)
    ->ArgNames({"desk", "archive"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
}  // namespace shiptab

BENCHMARK_MAIN();

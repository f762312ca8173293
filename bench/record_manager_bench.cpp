// The record manager's cost per request on a history-shaped file: 100,000
// shipment entries with the five keys of the history. Three requests (Get
// Next along key 3, Get Equal on key 0, a durable Insert), each
//   InProcess    keyword layer + engine in this process,
//   WholeStack   keyword layer + socket + the `recmgr` process,
//   DirectSqlite the same work by hand with SQLite prepared statements on
//                the same file (a seek per Next, each statement in a
//                read transaction of its own),
// and RoundTrip, a bare request-sized frame and its answer over a Unix
// socket to another process. Clients/N/WORK runs N client processes at once
// against the one record manager for a second each (Get Next along key 3,
// or durable inserts) and reports their requests per second together and
// the processor time each client spends per request; run it pinned to two
// processors (bench/pinned.sh): 4 clients together at least as many per
// second as 1, under 100 us of client processor time per durable insert. Targets: durable Insert through the whole
// stack within 1.2x DirectSqlite; Get Next and Get Equal through the whole
// stack within 1.3x (InProcess + RoundTrip). Each case runs 5 times; read
// the medians. (The same on PostgreSQL: postgres_bench.cpp.)
//
// Works in a fresh directory under /tmp (removed at the end) with a record
// manager of its own (SHIPTAB_RECMGR_SOCKET); the `recmgr` beside this
// program is used, or, without it, a forked server. The 100,000 entries are
// loaded once in one transaction.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "recmgr_workplace.h"
#include "desk/shipment_entry.h"
#include "history_workload.h"
#include "recmgr/file_spec.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/keyed_file.h"
#include "recmgr/server.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "records/socket_path.h"

namespace shiptab {
namespace {

constexpr int kEntries = 100000;

struct World {
  std::string dir;
  std::string historyPath;
  std::vector<std::string> references;  // of the loaded entries, in random order
  pid_t server = -1;
  uint64_t insertCounter = 0;
};
World world;

std::string Reference(uint32_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "%011u", static_cast<unsigned>((static_cast<uint64_t>(i + 1) * 48271u) % 2147483647u));
  return text;
}

// The history's specification as the keyword layer builds it.
std::string HistorySpec() {
  BeginFileSpec(kShipmentEntrySize, 1024, 5, 0, 0, 1, 11, 2, 0);
  AddKeySpec(12, 30, 3, 0);
  AddKeySpec(42, 30, 3, 0);
  AddKeySpec(227, 4, 259, 14);
  AddKeySpec(231, 4, 259, 14);
  return FileSpecBuffer();
}

bool Setup() {
  world.dir = EnterScratchDirectory("/tmp/shiptab-rmbench-XXXXXX");
  if (world.dir.empty()) return false;
  world.historyPath = world.dir + "/upshist.dat";

  // Created through the keyword layer, loaded in one transaction.
  SetRecordManagerTransport(MakeInProcessTransport());
  HistorySpec();
  std::string name = "upshist.dat";
  CreateKeyedFile(name);
  if (RecordManagerStatus != 0) return false;
  SetRecordManagerTransport(nullptr);
  std::unique_ptr<recmgr::KeyedFile> file;
  if (!recmgr::KeyedFile::Open(world.historyPath, file).ok()) return false;
  std::vector<std::string> records;
  records.reserve(kEntries);
  for (uint32_t i = 0; i < kEntries; ++i) {
    ShipmentEntry e = bench::MakeHistoryEntry(i, Reference(i));
    records.emplace_back(reinterpret_cast<const char*>(&e), sizeof e);
    world.references.push_back(Reference(i));
  }
  if (Status loaded = file->InsertMany(records); !loaded.ok()) {
    std::fprintf(stderr, "load failed: %s\n", loaded.message().c_str());
    return false;
  }
  file.reset();
  std::shuffle(world.references.begin(), world.references.end(), std::mt19937(7));

  // The record manager process: the built program beside this one, or a fork.
  const std::string recmgr = RecmgrBesideThisProgram();
  world.server = fork();
  if (world.server == 0) {
    if (!recmgr.empty()) {
      execl(recmgr.c_str(), recmgr.c_str(), "--foreground", static_cast<char*>(nullptr));
    }
    recmgr::Server server(-1);
    std::string message;
    if (server.Listen(RecordManagerSocketPath(), message) != recmgr::Server::ListenResult::kListening) _exit(1);
    _exit(server.Run());
  }
  return WaitForRecordManager();
}

void Teardown() { StopScratchWorld({world.server}, world.dir); }

void GetNextKey3(benchmark::State& state, Stack stack) {
  bench::OpenedHistory file(TransportOf(stack));
  bench::MeasureGetNextKey3(state, file);
}

void GetEqualKey0(benchmark::State& state, Stack stack) {
  bench::OpenedHistory file(TransportOf(stack));
  bench::MeasureGetEqualKey0(state, file, world.references);
}

void Insert(benchmark::State& state, Stack stack) {
  bench::OpenedHistory file(TransportOf(stack));
  bench::MeasureInsert(state, file, world.insertCounter);
}

// --- the same work on the file with SQLite itself --------------------------

class Direct {
 public:
  Direct() {
    sqlite3_open_v2(world.historyPath.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-8192", nullptr,
                 nullptr, nullptr);
  }
  ~Direct() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    statements_.push_back(s);
    return s;
  }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

void GetNextKey3Direct(benchmark::State& state) {
  Direct direct;
  sqlite3_stmt* next = direct.Prepare(
      "SELECT id, data, k3 FROM shiptab_records WHERE k3 > ?1 ORDER BY k3 LIMIT 1");
  std::string from;  // empty: the first entry
  ShipmentEntry entry;
  for (auto _ : state) {
    if (from.empty()) {
      sqlite3_bind_zeroblob(next, 1, 0);
    } else {
      sqlite3_bind_blob(next, 1, from.data(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(next) == SQLITE_ROW) {
      std::memcpy(&entry, sqlite3_column_blob(next, 1), sizeof entry);
      from.assign(static_cast<const char*>(sqlite3_column_blob(next, 2)),
                  static_cast<size_t>(sqlite3_column_bytes(next, 2)));
    } else {
      from.clear();
    }
    sqlite3_reset(next);
    benchmark::DoNotOptimize(entry);
  }
  state.SetItemsProcessed(state.iterations());
}

void GetEqualKey0Direct(benchmark::State& state) {
  Direct direct;
  sqlite3_stmt* equal = direct.Prepare("SELECT id, data FROM shiptab_records WHERE k0 = ?1");
  ShipmentEntry entry;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = world.references[i++ % world.references.size()];
    sqlite3_bind_blob(equal, 1, key.data(), 11, SQLITE_STATIC);
    if (sqlite3_step(equal) != SQLITE_ROW) return state.SkipWithError("entry not found");
    std::memcpy(&entry, sqlite3_column_blob(equal, 1), sizeof entry);
    sqlite3_reset(equal);
    benchmark::DoNotOptimize(entry);
  }
  state.SetItemsProcessed(state.iterations());
}

void InsertDirect(benchmark::State& state) {
  Direct direct;
  sqlite3_stmt* begin = direct.Prepare("BEGIN IMMEDIATE");
  sqlite3_stmt* commit = direct.Prepare("COMMIT");
  sqlite3_stmt* insert = direct.Prepare(
      "INSERT INTO shiptab_records(data, k0, k1, k2, k3, k4) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  sqlite3_stmt* sequence = direct.Prepare("UPDATE shiptab_file SET seq = seq + 1");
  recmgr::FileSpec spec;
  std::string reason, bytes = HistorySpec();
  recmgr::ParseFileSpec(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), spec, reason);
  static uint64_t seq = 1u << 30;  // above the engine's own sequence numbers, across runs
  for (auto _ : state) {
    char reference[16];
    std::snprintf(reference, sizeof reference, "D%010llu", static_cast<unsigned long long>(++world.insertCounter));
    ShipmentEntry entry = bench::MakeHistoryEntry(static_cast<uint32_t>(world.insertCounter), reference);
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&entry);
    std::string keys[5];
    ++seq;
    for (int k = 0; k < 5; ++k) {
      keys[k] = recmgr::SortableFromRecord(spec.keys[k], record);
      if (spec.keys[k].duplicates) recmgr::AppendSequence(keys[k], seq);
    }
    sqlite3_step(begin);
    sqlite3_reset(begin);
    sqlite3_bind_blob(insert, 1, record, sizeof entry, SQLITE_STATIC);
    for (int k = 0; k < 5; ++k) sqlite3_bind_blob(insert, k + 2, keys[k].data(), static_cast<int>(keys[k].size()), SQLITE_STATIC);
    int inserted = sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_step(sequence);
    sqlite3_reset(sequence);
    int committed = sqlite3_step(commit);
    sqlite3_reset(commit);
    if (inserted != SQLITE_DONE || committed != SQLITE_DONE) {
      std::string message = std::string("insert failed: ") + sqlite3_errmsg(direct.db());
      return state.SkipWithError(message.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// --- several clients at once ----------------------------------------------------

enum class Work { kGetNext, kInsert };

struct ClientTally {
  uint64_t requests = 0;
  double cpuSeconds = 0;  // the client's own, user and system
};

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One client process's second of `work` (client `index` of the run `run`).
ClientTally ClientSecond(Work work, int index, uint64_t run) {
  ClientTally tally;
  bench::OpenedHistory file(MakeSocketTransport());
  if (!file.ok()) return tally;
  ShipmentEntry entry;
  std::string key(30, ' ');
  if (work == Work::kGetNext) GetByKeyword(file.name, 3, entry, key, "", "LO");
  const double cpuStart = ProcessCpuSeconds();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < until) {
    if (work == Work::kGetNext) {
      GetByKeyword(file.name, 3, entry, key, "", "NX");
      if (RecordManagerStatus == rm_status::kEndOfFile) GetByKeyword(file.name, 3, entry, key, "", "LO");
    } else {
      char reference[16];
      std::snprintf(reference, sizeof reference, "C%02d%08llu", index % 100,
                    static_cast<unsigned long long>(run * 1000000 + tally.requests));
      entry = bench::MakeHistoryEntry(static_cast<uint32_t>(tally.requests), reference);
      std::string insertKey(reference, 11);
      InsertRecord(file.name, 0, entry, insertKey, kShipmentEntrySize);
    }
    if (RecordManagerStatus != rm_status::kSuccess) return tally;
    ++tally.requests;
  }
  tally.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  return tally;
}

void Clients(benchmark::State& state, Work work) {
  const int count = static_cast<int>(state.range(0));
  static uint64_t run = 0;
  uint64_t requests = 0;
  double cpu = 0;
  for (auto _ : state) {
    ++run;
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < count; ++i) {
      int fds[2];
      if (pipe(fds) != 0) return state.SkipWithError("pipe failed");
      const pid_t child = fork();
      if (child == 0) {
        close(fds[0]);
        const ClientTally tally = ClientSecond(work, i, run);
        ssize_t ignored = write(fds[1], &tally, sizeof tally);
        (void)ignored;
        _exit(0);
      }
      close(fds[1]);
      children.emplace_back(child, fds[0]);
    }
    for (auto [child, fd] : children) {
      ClientTally tally;
      if (read(fd, &tally, sizeof tally) != static_cast<ssize_t>(sizeof tally) || tally.requests == 0) {
        state.SkipWithError("a client failed");
      }
      requests += tally.requests;
      cpu += tally.cpuSeconds;
      close(fd);
      waitpid(child, nullptr, 0);
    }
  }
  const double seconds = static_cast<double>(state.iterations());
  state.counters["requests_per_s"] = static_cast<double>(requests) / seconds;
  state.counters["client_cpu_us_per_request"] = requests ? cpu * 1e6 / static_cast<double>(requests) : 0;
}

// --- a bare frame round trip over a Unix socket ------------------------------

bool ExactIo(int fd, uint8_t* bytes, size_t length, bool write) {
  while (length) {
    ssize_t n = write ? send(fd, bytes, length, MSG_NOSIGNAL) : recv(fd, bytes, length, 0);
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void RoundTrip(benchmark::State& state) {
  // A Get Next of a shipment entry: request and answer frames of that size.
  const size_t request = 8 + 136 + kShipmentEntrySize + 30;
  const size_t answer = 8 + 134 + kShipmentEntrySize + 30;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return state.SkipWithError("socketpair failed");
  pid_t echo = fork();
  if (echo == 0) {
    close(fds[0]);
    std::vector<uint8_t> in(request), out(answer, 1);
    while (ExactIo(fds[1], in.data(), request, false) && ExactIo(fds[1], out.data(), answer, true)) {
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<uint8_t> out(request, 2), in(answer);
  for (auto _ : state) {
    if (!ExactIo(fds[0], out.data(), request, true) || !ExactIo(fds[0], in.data(), answer, false)) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  close(fds[0]);
  waitpid(echo, nullptr, 0);
  state.SetItemsProcessed(state.iterations());
}

// Wall-clock time throughout: the whole stack spends part of it in the other process.
BENCHMARK_CAPTURE(GetNextKey3, InProcess, Stack::kInProcess)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(GetNextKey3, WholeStack, Stack::kWholeStack)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GetNextKey3Direct)->Name("GetNextKey3/DirectSqlite")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(GetEqualKey0, InProcess, Stack::kInProcess)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(GetEqualKey0, WholeStack, Stack::kWholeStack)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GetEqualKey0Direct)->Name("GetEqualKey0/DirectSqlite")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Insert, InProcess, Stack::kInProcess)->MinTime(0.5)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Insert, WholeStack, Stack::kWholeStack)->MinTime(0.5)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(InsertDirect)->Name("Insert/DirectSqlite")->MinTime(0.5)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Clients, GetNext, Work::kGetNext)->Name("Clients/GetNext")->Arg(1)->Arg(4)->Iterations(1)
    ->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Clients, Insert, Work::kInsert)->Name("Clients/Insert")->Arg(1)->Arg(4)->Iterations(1)
    ->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTrip)->Name("RoundTrip/UnixSocket")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  return shiptab::RunBenchmarksIn(argc, argv, "record_manager_bench", shiptab::Setup, shiptab::Teardown);
}

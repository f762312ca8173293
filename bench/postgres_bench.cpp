// The record manager on its PostgreSQL back end, against the same work
// done directly with libpq prepared statements on the same database in the
// same run: a history-shaped file of 100,000 shipment entries with the five
// keys of the history,
//   GetNextKey3, GetEqualKey0, Insert (durable)
//     WholeStack   keyword layer + socket + `recmgr --database`
//     InProcess    keyword layer + an engine on the database in this
//                  process (the whole stack less the hop to `recmgr`)
//     DirectLibpq  the same statements by hand (a seek per Next, one
//                  INSERT per record, each committed)
//   Insert/Desks:N  N clients inserting at once, each through a `recmgr` of
//                   its own on the one database (desks on several machines)
// Target: WholeStack within 2x DirectLibpq. Each case runs 5 times; read
// the medians.
//
// Starts a private PostgreSQL cluster (tests/support/pg_cluster.h) and two
// record managers (the built `recmgr` beside this program) in a fresh
// directory under /tmp, all stopped and removed at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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
#include "recmgr/engine.h"
#include "recmgr/file_spec.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/pg_storage.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "support/pg_cluster.h"

namespace shiptab {
namespace {

// Compares keyed reads and inserts made through the record manager with the same work sent
// straight to PostgreSQL. Setup loads the entries once, starts the servers and leaves names,
// sockets and counters in the global world, which the benchmark functions read and Teardown clears
// away. The layered cases put a transport under the shared loops of history_workload.h, while
// Direct runs its own SQL on the same table. The order is fixed: main runs Setup, opens the desks,
// registers and runs the cases, then drops the desks before Teardown stops their servers.
constexpr int kEntries = 100000;
// Number of servers, sockets and Desk objects. InsertDesks indexes desks by thread, so no thread
// count in RegisterAll may exceed it.
constexpr int kDesks = 2;

struct World {
  std::string dir;      // the bench's folder
  std::string dataDir;  // the data directory: schema "site"
  std::string conninfo;
  // Both parts are quoted because the table name contains a dot; unquoted, PostgreSQL would read
  // it as a further level of qualification.
  std::string qualified = "\"site\".\"upshist.dat\"";
  std::vector<std::string> references;
  std::vector<pid_t> servers;
  std::vector<std::string> sockets;
  // Shared by the "I" and "D" inserts and never reset, so repetitions do not reuse a reference.
  uint64_t insertCounter = 0;
};
World world;

std::string Reference(uint32_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "%011u",
                static_cast<unsigned>((static_cast<uint64_t>(i + 1) * 48271u) % 2147483647u));
  return text;
}

// Fills the keyword layer's specification buffer and returns its bytes. Setup needs only the side
// effect, for CreateKeyedFile takes just a name; InsertDirect parses the bytes. Positions count
// from 1: key 0 covers 1 to 11, so key 1 starts at 12 and key 2 at 42.
std::string HistorySpec() {
  BeginFileSpec(kShipmentEntrySize, 1024, 5, 0, 0, 1, 11, 2, 0);
  AddKeySpec(12, 30, 3, 0);
  AddKeySpec(42, 30, 3, 0);
  AddKeySpec(227, 4, 259, 14);
  AddKeySpec(231, 4, 259, 14);
  return FileSpecBuffer();
}

bool Setup() {
  std::string reason;
  testing::PostgresCluster* cluster = testing::PostgresCluster::Shared(reason);
  if (!cluster) {
    std::fprintf(stderr, "postgres_bench: %s\n", reason.c_str());
    return false;
  }
  world.conninfo = cluster->conninfo();
  char pattern[] = "/tmp/shiptab-pgbench-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  world.dir = pattern;
  world.dataDir = world.dir + "/site";
  std::filesystem::create_directory(world.dataDir);
  if (chdir(world.dataDir.c_str()) != 0) return false;

  // Created through the keyword layer on an engine of this process, loaded by one COPY.
  std::string error;
  auto backend = recmgr::MakePostgresStorage(world.conninfo, "", error);
  if (!backend) {
    std::fprintf(stderr, "postgres_bench: %s\n", error.c_str());
    return false;
  }
  auto engine = std::make_shared<recmgr::Engine>(std::move(backend));
  SetRecordManagerTransport(std::make_unique<InProcessTransport>(engine));
  HistorySpec();
  std::string name = "upshist.dat";
  CreateKeyedFile(name);
  if (RecordManagerStatus != 0) return false;
  SetRecordManagerTransport(nullptr);
  std::shared_ptr<recmgr::StoredFile> file;
  if (!engine->backend().Open(world.dataDir + "/upshist.dat", file).ok()) return false;
  std::vector<std::string> records;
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
  engine.reset();
  std::shuffle(world.references.begin(), world.references.end(), std::mt19937(7));

  const std::string recmgr = RecmgrBesideThisProgram();
  for (int desk = 0; desk < kDesks; ++desk) {
    std::string socket = world.dir + "/recmgr" + std::to_string(desk) + ".sock";
    world.sockets.push_back(socket);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("SHIPTAB_RECMGR_SOCKET", socket.c_str(), 1);
      execl(recmgr.c_str(), recmgr.c_str(), "--foreground", "--database", world.conninfo.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    world.servers.push_back(pid);
    setenv("SHIPTAB_RECMGR_SOCKET", socket.c_str(), 1);
    SetRecordManagerTransport(MakeSocketTransport());
    bool up = WaitForRecordManager();
    SetRecordManagerTransport(nullptr);
    if (!up) return false;
  }
  setenv("SHIPTAB_RECMGR_SOCKET", world.sockets[0].c_str(), 1);
  return true;
}

void Teardown() { StopScratchWorld(world.servers, world.dir); }

// Makes a new backend and engine on each call. Null on failure, which TransportOf passes on and
// OpenedHistory turns into ok() false, so the case is skipped with an error.
std::shared_ptr<recmgr::Engine> InProcessEngine() {
  std::string error;
  auto backend = recmgr::MakePostgresStorage(world.conninfo, "", error);
  return backend ? std::make_shared<recmgr::Engine>(std::move(backend)) : nullptr;
}

// The first record manager's transport, or one to an engine of this process.
std::unique_ptr<RecordManagerTransport> TransportOf(bool inProcess) {
  if (!inProcess) return MakeSocketTransport();
  auto engine = InProcessEngine();
  return engine ? std::make_unique<InProcessTransport>(engine) : nullptr;
}

// Serves both the WholeStack and InProcess cases. The file is opened anew each time the library
// calls this function, outside the timed loop, and closed when it returns.
void GetNextKey3WholeStack(benchmark::State& state, bool inProcess) {
  bench::OpenedHistory file(TransportOf(inProcess));
  bench::MeasureGetNextKey3(state, file);
}

void GetEqualKey0WholeStack(benchmark::State& state, bool inProcess) {
  bench::OpenedHistory file(TransportOf(inProcess));
  bench::MeasureGetEqualKey0(state, file, world.references);
}

// One letter and ten digits fill the 11 bytes of key 0: 'D' with the counter at 0 gives
// "D0000000001". The counter is advanced first, so a caller can read the same number from world
// afterwards.
std::string NextReference(char prefix) {
  char reference[16];
  std::snprintf(reference, sizeof reference, "%c%010llu", prefix,
                static_cast<unsigned long long>(++world.insertCounter));
  return reference;
}

void InsertWholeStack(benchmark::State& state, bool inProcess) {
  bench::OpenedHistory file(TransportOf(inProcess));
  bench::MeasureInsert(state, file, world.insertCounter);
}

// --- the same work with libpq prepared statements ---------------------------

class Direct {
 public:
  // A failed connection is not reported here; it shows when Prepare returns false. PQfinish is due
  // even then.
  Direct() : conn_(PQconnectdb(world.conninfo.c_str())) {}
  ~Direct() { PQfinish(conn_); }
  bool Prepare(const char* name, const std::string& sql, int params) {
    PGresult* r = PQprepare(conn_, name, sql.c_str(), params, nullptr);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
  }
  // Runs a prepared statement with binary parameters and a binary result.
  PGresult* Run(const char* name, const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    std::vector<int> lengths, formats(values.size(), 1);
    for (const auto& v : values) {
      pointers.push_back(v.data());
      lengths.push_back(static_cast<int>(v.size()));
    }
    return PQexecPrepared(conn_, name, static_cast<int>(values.size()), pointers.data(), lengths.data(),
                          formats.data(), 1);
  }

 private:
  PGconn* conn_;
};

// Each step seeks the first k3 above the last one seen. The strict comparison does not skip
// entries with equal keys where a sequence number was appended to the stored key, as InsertDirect
// does for keys that allow duplicates.
void GetNextKey3Direct(benchmark::State& state) {
  Direct direct;
  if (!direct.Prepare("next", "SELECT id, data, k3 FROM " + world.qualified +
                                  " WHERE k3 > $1 ORDER BY k3 LIMIT 1", 1)) {
    return state.SkipWithError("prepare failed");
  }
  std::string from;
  ShipmentEntry entry;
  for (auto _ : state) {
    PGresult* r = direct.Run("next", {from});
    if (PQntuples(r) == 1) {
      // Column 1 is the record and column 2 its key. Both are copied out before PQclear, which
      // frees the memory they lie in.
      std::memcpy(&entry, PQgetvalue(r, 0, 1), sizeof entry);
      from.assign(PQgetvalue(r, 0, 2), static_cast<size_t>(PQgetlength(r, 0, 2)));
    } else {
      // Past the last entry, the next iteration starts over, since an empty value sorts before any
      // key. The empty query is timed and counted as an item.
      from.clear();
    }
    PQclear(r);
    benchmark::DoNotOptimize(entry);
  }
  state.SetItemsProcessed(state.iterations());
}

void GetEqualKey0Direct(benchmark::State& state) {
  Direct direct;
  if (!direct.Prepare("equal", "SELECT id, data FROM " + world.qualified + " WHERE k0 = $1", 1)) {
    return state.SkipWithError("prepare failed");
  }
  ShipmentEntry entry;
  size_t i = 0;
  for (auto _ : state) {
    PGresult* r = direct.Run("equal", {world.references[i++ % world.references.size()]});
    if (PQntuples(r) != 1) {
      PQclear(r);
      return state.SkipWithError("entry not found");
    }
    std::memcpy(&entry, PQgetvalue(r, 0, 1), sizeof entry);
    PQclear(r);
    benchmark::DoNotOptimize(entry);
  }
  state.SetItemsProcessed(state.iterations());
}

// No transaction is opened, so PostgreSQL commits each INSERT by itself. Building the entry and
// its keys is inside the timed loop.
void InsertDirect(benchmark::State& state) {
  Direct direct;
  if (!direct.Prepare("insert", "INSERT INTO " + world.qualified +
                                    "(data, k0, k1, k2, k3, k4) VALUES ($1, $2, $3, $4, $5, $6)", 6)) {
    return state.SkipWithError("prepare failed");
  }
  recmgr::FileSpec spec;
  std::string reason, bytes = HistorySpec();
  recmgr::ParseFileSpec(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), spec, reason);
  // Static, so that later runs go on from the last number instead of repeating sequences already
  // stored.
  static uint64_t seq = 1u << 30;  // above the sequence numbers of the record managers
  for (auto _ : state) {
    std::string reference = NextReference('D');
    ShipmentEntry entry = bench::MakeHistoryEntry(static_cast<uint32_t>(world.insertCounter), reference);
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&entry);
    // Value 0 is the record for $1; the loop appends k0 to k4 for $2 to $6, so the order must
    // match the column list.
    std::vector<std::string> values = {std::string(reinterpret_cast<const char*>(record), sizeof entry)};
    ++seq;
    for (int k = 0; k < 5; ++k) {
      values.push_back(recmgr::SortableFromRecord(spec.keys[k], record));
      // The sequence tells apart entries whose key values are equal; one record uses the same
      // number in all such keys.
      if (spec.keys[k].duplicates) recmgr::AppendSequence(values.back(), seq);
    }
    PGresult* r = direct.Run("insert", values);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) return state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// --- desks inserting at once, each through its own record manager ------------

// One client with the history open, speaking to one record manager.
struct Desk {
  std::unique_ptr<RecordManagerTransport> transport;
  // Filled by the open call and passed again with each insert, so it must stay with this desk and
  // its transport.
  uint8_t block[kPositionBlockSize];
  // Changes the process environment for a moment and then points it back at the first server. For
  // that reason main opens the desks one after another, before any benchmark thread runs.
  bool Open(const std::string& socket) {
    setenv("SHIPTAB_RECMGR_SOCKET", socket.c_str(), 1);
    transport = MakeSocketTransport();
    std::memset(block, ' ', sizeof block);
    char owner[9];
    std::memset(owner, ' ', sizeof owner);
    uint16_t length = sizeof owner;
    std::string name = "UPSHIST.DAT ";
    int16_t status = transport->Call(0, block, owner, length, reinterpret_cast<uint8_t*>(name.data()),
                                     static_cast<uint8_t>(name.size()), 0);
    setenv("SHIPTAB_RECMGR_SOCKET", world.sockets[0].c_str(), 1);
    return status == 0;
  }
  int16_t Insert(ShipmentEntry& entry) {
    uint16_t length = sizeof entry;
    uint8_t key[11];
    return transport->Call(2, block, &entry, length, key, sizeof key, 0);
  }
};
// Sized once in main; threads hold references into it while they run, so it must not be resized
// then.
std::vector<Desk> desks;

// Atomic because the desks' threads draw from it at once. With the prefix "K" the references stay
// distinct from each other and from the "I" and "D" inserts.
std::atomic<uint64_t> deskCounter{0};

void InsertDesks(benchmark::State& state) {
  Desk& desk = desks[static_cast<size_t>(state.thread_index())];
  for (auto _ : state) {
    uint64_t n = ++deskCounter;
    char reference[16];
    std::snprintf(reference, sizeof reference, "K%010llu", static_cast<unsigned long long>(n));
    ShipmentEntry entry = bench::MakeHistoryEntry(static_cast<uint32_t>(n), reference);
    if (desk.Insert(entry) != 0) return state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// Wall-clock time, five runs each; durable inserts run longer.
void Register(const std::string& name, void (*bench)(benchmark::State&, bool), bool inProcess, bool durable) {
  // Real time, because much of the work happens in the servers, which this process's CPU time
  // would not show.
  auto* b = benchmark::RegisterBenchmark(name.c_str(), bench, inProcess)->UseRealTime()->Repetitions(5);
  b->ReportAggregatesOnly(true);
  if (durable) b->MinTime(0.5);
}

void Register(const std::string& name, void (*bench)(benchmark::State&), bool durable) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), bench)->UseRealTime()->Repetitions(5);
  b->ReportAggregatesOnly(true);
  if (durable) b->MinTime(0.5);
}

// The read cases come first, so in registration order they see only the loaded entries, before the
// inserts enlarge the file.
void RegisterAll() {
  Register("GetNextKey3/InProcess", GetNextKey3WholeStack, true, false);
  Register("GetNextKey3/WholeStack", GetNextKey3WholeStack, false, false);
  Register("GetNextKey3/DirectLibpq", GetNextKey3Direct, false);
  Register("GetEqualKey0/InProcess", GetEqualKey0WholeStack, true, false);
  Register("GetEqualKey0/WholeStack", GetEqualKey0WholeStack, false, false);
  Register("GetEqualKey0/DirectLibpq", GetEqualKey0Direct, false);
  Register("Insert/InProcess", InsertWholeStack, true, true);
  Register("Insert/WholeStack", InsertWholeStack, false, true);
  Register("Insert/DirectLibpq", InsertDirect, true);
  for (int threads : {1, 2}) {
    benchmark::RegisterBenchmark(("Insert/Desks:" + std::to_string(threads)).c_str(), InsertDesks)
        ->Threads(threads)
        ->MinTime(0.5)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
}

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Checked before Setup, so a mistyped option ends the program without starting a cluster or
  // servers.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!shiptab::Setup()) {
    std::fprintf(stderr, "postgres_bench: setup failed\n");
    shiptab::Teardown();
    return 1;
  }
  // Each desk keeps its connection and open file for every run.
  shiptab::desks.resize(shiptab::kDesks);
  for (int i = 0; i < shiptab::kDesks; ++i) {
    if (!shiptab::desks[static_cast<size_t>(i)].Open(shiptab::world.sockets[static_cast<size_t>(i)])) {
      std::fprintf(stderr, "postgres_bench: a desk cannot open the history\n");
      shiptab::Teardown();
      return 1;
    }
  }
  shiptab::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Releases the desks' transports while their servers are still running.
  shiptab::desks.clear();
  shiptab::Teardown();
  return 0;
}

// Memory that each open keyed file costs the record manager: N distinct
// keyed files (the log's record length, four keys, a few hundred records)
// opened and read once by one client of an engine in this process, with
// SQLite's heap and the process's resident memory measured before and
// after. Counters: sqlite_kB_per_file (SQLite's heap) and heap_kB_per_file
// (everything the process allocated: SQLite, the engine's handles). Touches only
// its own temporary directory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "recmgr/engine.h"
#include "recmgr/in_process_transport.h"

namespace {

using shiptab::kPositionBlockSize;

constexpr uint16_t kRecordLength = 229;
constexpr int kRecordsPerFile = 300;

void PutU16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Reference (8, unique), pickup number (4, unsigned, duplicates), name (20,
// duplicates), ZIP (5, duplicates): the shape of the shipping log.
std::string LogLikeSpec() {
  struct Segment {
    uint16_t position, length, flags;
    uint8_t type;
  };
  const Segment segments[] = {{1, 8, 2, 0}, {9, 4, 256 | 3, 14}, {13, 20, 3, 0}, {33, 5, 3, 0}};
  std::string spec(16 + 16 * 4, '\0');
  PutU16(spec, 0, kRecordLength);
  PutU16(spec, 2, 1024);
  PutU16(spec, 4, 4);
  for (size_t i = 0; i < 4; ++i) {
    size_t at = 16 + 16 * i;
    PutU16(spec, at, segments[i].position);
    PutU16(spec, at + 2, segments[i].length);
    PutU16(spec, at + 4, segments[i].flags);
    spec[at + 10] = static_cast<char>(segments[i].type);
  }
  return spec;
}

// Bytes the process has allocated and not freed.
double HeapInUse() { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd); }

struct Opened {
  uint8_t block[kPositionBlockSize];
};

int16_t Call(shiptab::RecordManagerTransport& t, int16_t op, uint8_t* block, std::string& data, std::string key,
             int16_t keyNumber = 0) {
  uint16_t length = static_cast<uint16_t>(data.size());
  return t.Call(op, block, data.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                static_cast<uint8_t>(key.size()), keyNumber);
}

void BM_MemoryPerOpenKeyedFile(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  char pattern[] = "/tmp/shiptab-openbench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  auto engine = std::make_shared<shiptab::recmgr::Engine>();
  {
    shiptab::InProcessTransport maker(engine);
    for (int f = 0; f < files; ++f) {
      const std::string path = dir + "/f" + std::to_string(f) + ".dat";
      uint8_t block[kPositionBlockSize];
      std::string spec = LogLikeSpec();
      Call(maker, 14, block, spec, path);
      std::string none(9, ' ');
      Call(maker, 0, block, none, path);
      for (int r = 0; r < kRecordsPerFile; ++r) {
        std::string record(kRecordLength, ' ');
        std::snprintf(record.data(), 9, "%08d", r);
        record[8] = static_cast<char>(r % 7);
        std::snprintf(record.data() + 12, 21, "NAME %015d", r % 40);
        std::string key(8, ' ');
        Call(maker, 2, block, record, key);
      }
      Call(maker, 1, block, none, "");
    }
  }
  double sqlitePerFile = 0, heapPerFile = 0;
  for (auto _ : state) {
    shiptab::InProcessTransport client(engine);
    std::vector<Opened> opened(static_cast<size_t>(files));
    const sqlite3_int64 heapBefore = sqlite3_memory_used();
    const double processBefore = HeapInUse();
    for (int f = 0; f < files; ++f) {
      const std::string path = dir + "/f" + std::to_string(f) + ".dat";
      std::string none(9, ' ');
      if (Call(client, 0, opened[static_cast<size_t>(f)].block, none, path) != 0) state.SkipWithError("open failed");
      std::string record(kRecordLength, '\0');
      Call(client, 12, opened[static_cast<size_t>(f)].block, record, std::string(8, ' '));  // Get First
    }
    sqlitePerFile = static_cast<double>(sqlite3_memory_used() - heapBefore) / 1024.0 / files;
    heapPerFile = (HeapInUse() - processBefore) / 1024.0 / files;
    state.PauseTiming();
    for (auto& o : opened) {
      std::string none;
      Call(client, 1, o.block, none, "");
    }
    state.ResumeTiming();
  }
  state.counters["sqlite_kB_per_file"] = sqlitePerFile;
  state.counters["heap_kB_per_file"] = heapPerFile;
  engine.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_MemoryPerOpenKeyedFile)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

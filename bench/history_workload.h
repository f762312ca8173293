// The keyed-file work both record-manager benchmarks measure through the
// keyword layer, whatever the back end: the history's entries as they are
// generated, the history opened over a transport, and the loops of Get Next
// on key 3, Get Equal on key 0 and durable single inserts; and the loading
// of a generated file of entries in one request. Header-only, for the
// benchmark programs of bench/.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/shipment_entry.h"
#include "recmgr/keyed_file.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"

namespace shiptab::bench {

constexpr int kEntriesPerPickup = 20;

// Entry `i` of a generated history, with `reference`.
inline ShipmentEntry MakeHistoryEntry(uint32_t i, const std::string& reference) {
  ShipmentEntry e = BlankEntry();
  SetFieldText(e.REFERENCE, reference);
  SetFieldText(e.NAME, "RECEIVER " + std::to_string(i % 5000));
  SetFieldText(e.COMPANY, "COMPANY " + std::to_string(i % 3000));
  SetFieldText(e.ADDRESS, "1 MAIN STREET");
  SetFieldText(e.CITY, "SPRINGFIELD");
  SetFieldText(e.STATE, "IL");
  SetFieldText(e.ZIP, "62701");
  e.ZONE = 2;
  e.LBS = static_cast<int16_t>(1 + i % 70);
  e.PICKUPRECORD = static_cast<int32_t>(1000 + i / kEntriesPerPickup);
  e.SHIPDATE = static_cast<int32_t>(2449000 + i / (kEntriesPerPickup * 2));
  SetFieldText(e.INSTRUCTIONS, "");
  SetFieldText(e.ALTCONTROL, "");
  return e;
}

// Creates the keyed file `name` of the current directory with `create`
// through the transport in place, then stores `count` entries, `entry(i)`
// for i from 0, straight into it in one request; false when a step fails.
inline bool LoadEntries(const std::string& name, void (*create)(std::string&), int count,
                        const std::function<ShipmentEntry(int)>& entry) {
  std::string file = name;
  create(file);
  if (RecordManagerStatus != 0) return false;
  std::unique_ptr<recmgr::KeyedFile> keyed;
  const std::string path = (std::filesystem::current_path() / name).string();
  if (!recmgr::KeyedFile::Open(path, keyed).ok()) return false;
  std::vector<std::string> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const ShipmentEntry e = entry(i);
    records.emplace_back(reinterpret_cast<const char*>(&e), sizeof e);
  }
  return keyed->InsertMany(records).ok();
}

// Installs `transport` and opens "upshist.dat" through the keyword layer;
// ok() false when it is missing or refused.
class OpenedHistory {
 public:
  explicit OpenedHistory(std::unique_ptr<RecordManagerTransport> transport) {
    ResetKeywordLayerForTests();
    if (!transport) return;
    SetRecordManagerTransport(std::move(transport));
    OpenKeyedFile(name, 0, kShipmentEntrySize, 9);
    ok_ = RecordManagerStatus == rm_status::kSuccess;
  }
  ~OpenedHistory() {
    CloseAllKeyedFiles();
    ResetKeywordLayerForTests();
    SetRecordManagerTransport(nullptr);
  }
  OpenedHistory(const OpenedHistory&) = delete;
  OpenedHistory& operator=(const OpenedHistory&) = delete;
  bool ok() const { return ok_; }

  std::string name = "upshist.dat";

 private:
  bool ok_ = false;
};

// Get Next on key 3 through the history, from the start again at its end.
inline void MeasureGetNextKey3(benchmark::State& state, OpenedHistory& file) {
  if (!file.ok()) return state.SkipWithError("open failed");
  ShipmentEntry entry;
  std::string key(30, ' ');
  GetByKeyword(file.name, 3, entry, key, "", "LO");
  for (auto _ : state) {
    GetByKeyword(file.name, 3, entry, key, "", "NX");
    if (RecordManagerStatus != rm_status::kSuccess) {
      state.PauseTiming();
      GetByKeyword(file.name, 3, entry, key, "", "LO");
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Get Equal on key 0 of each of `references` in turn.
inline void MeasureGetEqualKey0(benchmark::State& state, OpenedHistory& file,
                                const std::vector<std::string>& references) {
  if (!file.ok()) return state.SkipWithError("open failed");
  ShipmentEntry entry;
  size_t i = 0;
  for (auto _ : state) {
    std::string key = references[i++ % references.size()];
    GetByKeyword(file.name, 0, entry, key, "", "EQ");
    if (RecordManagerStatus != rm_status::kSuccess) return state.SkipWithError("entry not found");
  }
  state.SetItemsProcessed(state.iterations());
}

// Durable single inserts of new entries "I" + 10 digits, numbered on from
// `counter`.
inline void MeasureInsert(benchmark::State& state, OpenedHistory& file, uint64_t& counter) {
  if (!file.ok()) return state.SkipWithError("open failed");
  for (auto _ : state) {
    char reference[16];
    std::snprintf(reference, sizeof reference, "I%010llu", static_cast<unsigned long long>(++counter));
    ShipmentEntry entry = MakeHistoryEntry(static_cast<uint32_t>(counter), reference);
    std::string key(reference, 11);
    InsertRecord(file.name, 0, entry, key, kShipmentEntrySize);
    if (RecordManagerStatus != rm_status::kSuccess) return state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace shiptab::bench

// The storage back ends the engine's semantic tests run on, as a GoogleTest
// parameter: SQLite files always, PostgreSQL when its server programs are
// installed (a private cluster, pg_cluster.h, started once for the test
// program and stopped at its end).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recmgr/storage.h"

namespace shiptab::testing {

enum class Backend { kSqlite, kPostgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

// A fresh back end of `kind`; nullptr with `skipReason` set when it cannot
// run here.
std::unique_ptr<recmgr::StorageBackend> MakeTestBackend(Backend kind, std::string& skipReason);

// The connection string of the private cluster ("" with `skipReason` set
// when PostgreSQL cannot run here).
std::string PostgresConninfo(std::string& skipReason);

#define SHIPTAB_BACKENDS ::testing::Values(Backend::kSqlite, Backend::kPostgres)

}  // namespace shiptab::testing

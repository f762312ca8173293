// Back ends for the parameterised tests (backend_fixture.h).
#include "recmgr/backend_fixture.h"

#include "recmgr/pg_storage.h"
#include "support/pg_cluster.h"

namespace shiptab::testing {

// SQLite returns before the cluster is asked for, so such a test neither starts a server nor
// changes skipReason.
std::unique_ptr<recmgr::StorageBackend> MakeTestBackend(Backend kind, std::string& skipReason) {
  if (kind == Backend::kSqlite) return recmgr::MakeSqliteStorage();
  PostgresCluster* cluster = PostgresCluster::Shared(skipReason);
  if (!cluster) return nullptr;
  std::string error;
  auto backend = recmgr::MakePostgresStorage(cluster->conninfo(), "", error);
  // A cluster that runs but cannot be reached counts as a test failure, not as a reason to skip;
  // the caller still gets nullptr.
  if (!backend) ADD_FAILURE() << "cannot connect to the test cluster: " << error;
  return backend;
}

std::string PostgresConninfo(std::string& skipReason) {
  PostgresCluster* cluster = PostgresCluster::Shared(skipReason);
  return cluster ? cluster->conninfo() : "";
}

}  // namespace shiptab::testing

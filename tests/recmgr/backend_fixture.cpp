// Back ends for the parameterised tests (backend_fixture.h).
#include "recmgr/backend_fixture.h"

namespace shiptab::testing {

std::unique_ptr<recmgr::StorageBackend> MakeTestBackend(Backend kind, std::string& skipReason) {
  if (kind == Backend::kSqlite) return recmgr::MakeSqliteStorage();
  skipReason = "the PostgreSQL back end is not built";
  return nullptr;
}

}  // namespace shiptab::testing

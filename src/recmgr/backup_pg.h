// The PostgreSQL back end's snapshot and load (storage.h WriteSnapshot and
// LoadSnapshot): the tables of a site read in one REPEATABLE READ
// transaction and written as SQLite keyed files of the same layout as the
// SQLite back end's (backup_sqlite.h), and SQLite keyed files put back into
// tables with their positions, index values and sequence numbers. Works on
// a connection of its own that the caller opens; touches the tables named
// and the destination directory.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "platform/status.h"
#include "recmgr/storage.h"

namespace shiptab {
namespace recmgr {

// A keyed file of a data directory and the table that holds it.
struct PgFileTable {
  std::string file;   // the file's name in the data directory
  std::string table;  // its table in the schema
};

// Writes each of `files` of schema `schema`, as of one moment, into the
// directory open at `destinationFd` as an SQLite keyed file named as the file.
Status WritePgSnapshot(PGconn* conn, const std::string& schema, const std::vector<PgFileTable>& files,
                       int destinationFd, std::vector<SnapshotEntry>& written);

// True when a table of `tables` in `schema` holds a record.
Result<bool> PgTablesHoldData(PGconn* conn, const std::string& schema, const std::vector<std::string>& tables);

// Copies the rows of the SQLite keyed file at `source` into `table` of
// `schema` (created empty, of the same specification), and sets its
// sequences as the file has them, in one transaction. Returns the rows.
Result<uint64_t> LoadPgTable(PGconn* conn, const std::string& schema, const std::string& table,
                             const std::string& source);

}  // namespace recmgr
}  // namespace shiptab

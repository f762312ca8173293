// The PostgreSQL back end: every keyed file is a table of one PostgreSQL
// database, so that record managers on several machines share the files.
//
// Naming: a file's path gives a schema and a table. The schema is the site
// (`recmgr --site NAME`) or, without one, the data directory's own: its name
// and a digest of its real path ("shipping_3f9a..."), so that directories
// of the same name elsewhere never share one (a path cannot be planted as a
// file in the directory could; a directory moved keeps its files, whose
// placeholders name their schema, and makes new ones in the new schema).
// The table is the file's name ("shiptab.dat"). Both
// reach SQL only as identifiers quoted by libpq (PQescapeIdentifier) and
// values only as parameters. A schema holds its catalog table
// shiptab_files(name, spec, directory: the real path of the file's data
// directory) and per file:
//   "<file>"(id bigint PRIMARY KEY CHECK 1..2^32-1, data bytea, k0 bytea ...)
//                                    id is the position; kN the index value
//   "<file>$kN"  UNIQUE index on kN   (bytea compares byte by byte)
//   "<file>$id", "<file>$seq"         sequences of positions and of the
//                                    numbers of duplicate keys
//
// Durability: each change outside a transaction is one statement committed
// (synchronous_commit set on for the record manager's sessions, whatever
// the server's default) before it is answered. A client's transaction is one database transaction on a
// connection of its own, each change in a savepoint. Record locks among
// record managers are session advisory locks on (the table's oid, the
// position), taken on the record manager's main connection, so they end
// when the record manager or its connection ends; an Update or Delete of a
// row another record manager has locked is refused. Reads wait for their
// answer polling the connection for up to 200 us before they sleep (one
// wake-up less per request). A row another record
// manager's open transaction has changed makes a change wait at most
// lock_timeout (2 s), then refused as in use. Unlike SQLite files, a table
// is not held by one record manager.
#pragma once

#include <memory>
#include <string>

#include "platform/status.h"
#include "recmgr/storage.h"

namespace shiptab {
namespace recmgr {

// Connects to the database of `conninfo` (a libpq connection string or
// URL). nullptr with `error` set when no connection can be made.
std::unique_ptr<StorageBackend> MakePostgresStorage(const std::string& conninfo, const std::string& site,
                                                    std::string& error);

// The connection string kept in the file `path` (recmgr --database-file):
// its lines joined by blanks, blank lines and lines starting with "#"
// left out. Refused when it is no regular file (a link is not followed) or
// when its group or others may read or write it, as libpq refuses such a
// password file.
shiptab::Result<std::string> ReadConninfoFile(const std::string& path);

// True when the connection string or URL `conninfo` holds a password,
// which every user of the machine sees on a command line.
bool ConninfoHoldsPassword(const std::string& conninfo);

}  // namespace recmgr
}  // namespace shiptab

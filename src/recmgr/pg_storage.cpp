// The PostgreSQL back end (pg_storage.h): connections, statements prepared
// per connection, the file's table, advisory record locks, transactions on
// a connection per client, and the placeholder files that stand for the
// tables in the data directory.
//
// Placeholders: the programs test, delete and rename keyed files in their
// data directory (platform/dos_files.h), so each table has a small file
// under the keyed file's name there: "SHIPTAB-PG", the schema and the
// table, one per line. Opening reads it (a renamed placeholder opens its
// table under its new name; a deleted one means the file is gone). Create
// writes it after the table; it drops only the table the file replaces (the
// one its placeholder names, or a table of the same name that a deleted
// file of the same directory left), and names the new table after the
// file, or after the file with "~N" when that name is taken by a renamed
// file's table or by another directory's.
//
// This source holds the back end's own part: the schema of a data
// directory, Create and Open of a file, snapshots, and the conninfo file;
// pg_connection.cpp the connections, pg_file.cpp the placeholders and
// PgFile (pg_internal.h).
#include "recmgr/pg_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>

#include "platform/side_files.h"
#include "recmgr/backup_pg.h"
#include "recmgr/backup_snapshot.h"
#include "recmgr/backup_sqlite.h"
#include "recmgr/confined_files.h"
#include "recmgr/pg_internal.h"

namespace shiptab {
namespace recmgr {
namespace pg {

StoreResult PgStorage::SchemaFor(const std::string& canonical, std::string& schema, std::string& error) {
  if (!site_.empty()) {
    schema = site_;
    return StoreResult::kOk;
  }
  if (auto known = directorySchemas_.find(canonical); known != directorySchemas_.end()) {
    schema = known->second;
    return StoreResult::kOk;
  }
  // The directory's name for the reader, and a digest of its whole path for
  // uniqueness: "/srv/a/shipping" and "/srv/b/shipping" never meet.
  Params p;
  p.Bytes(canonical);
  std::vector<const char*> v;
  std::vector<int> l, f;
  p.Fill(v, l, f);
  Result digest(PQexecParams(main_->conn, "SELECT encode(sha256($1::bytea), 'hex')", 1, nullptr, v.data(),
                             l.data(), f.data(), 0));
  if (!digest.ok() || digest.rows() != 1) {
    error = PQresultErrorMessage(digest.get());
    return StoreResult::kError;
  }
  schema = BaseName(canonical).substr(0, kSchemaNameBytes) + "_" +
           std::string(PQgetvalue(digest.get(), 0, 0)).substr(0, kSchemaDigestDigits);
  directorySchemas_[canonical] = schema;
  return StoreResult::kOk;
}

StoreResult PgStorage::Create(const std::string& path, const FileSpec& spec, bool replace, std::string& error) {
  const std::string base = BaseName(path);
  const std::string dir = DirectoryOfPath(path);
  char* real = realpath(dir.c_str(), nullptr);
  const std::string canonical = real != nullptr ? real : dir;
  std::free(real);
  std::string schema;
  if (base.empty() || base.size() > kMaxNameBytes) return StoreResult::kNotFound;
  if (StoreResult named = SchemaFor(canonical, schema, error); named != StoreResult::kOk) return named;
  if (schema.empty() || schema.size() > kMaxNameBytes) return StoreResult::kNotFound;
  Placeholder previous;
  bool other = false;
  bool exists = ReadPlaceholder(path, previous, &other) || other;
  if (exists && !replace) return StoreResult::kExists;

  PGconn* conn = main_->conn;
  const std::string s = Quote(schema);
  const std::string catalog = s + ".shiptab_files";
  auto exec = [&](const std::string& sql) {
    Result r(PQexec(conn, sql.c_str()));
    if (!r.ok()) error = PQresultErrorMessage(r.get());
    return r.ok();
  };
  auto dropTable = [&](const std::string& table) {
    Params p;
    p.Text(table);
    std::vector<const char*> v;
    std::vector<int> l, f;
    p.Fill(v, l, f);
    Result r(PQexecParams(conn, ("DELETE FROM " + catalog + " WHERE name = $1").c_str(), 1, nullptr, v.data(),
                          l.data(), f.data(), 0));
    return r.ok() && exec("DROP TABLE IF EXISTS " + s + "." + Quote(table)) &&
           exec("DROP SEQUENCE IF EXISTS " + s + "." + Quote(table + "$seq"));
  };
  // The catalog names the directory of each file's table (its real path),
  // so that a Create replaces only a table of its own directory.
  if (!exec("CREATE SCHEMA IF NOT EXISTS " + s) ||
      !exec("CREATE TABLE IF NOT EXISTS " + catalog + "(name text PRIMARY KEY, spec bytea NOT NULL)") ||
      !exec("ALTER TABLE " + catalog + " ADD COLUMN IF NOT EXISTS directory text") || !exec("BEGIN")) {
    return StoreResult::kError;
  }
  bool ok = exec("LOCK TABLE " + catalog + " IN EXCLUSIVE MODE");
  // Only the table the file replaces goes: the one its placeholder names.
  if (ok && exists && !other && previous.schema == schema) ok = dropTable(previous.table);
  std::set<std::string> claimed = ClaimedTables(dir, schema);
  if (exists && !other) claimed.erase(previous.table);
  std::string table;
  ok = ok && ChooseTableName(base, canonical, catalog, claimed, dropTable, table, error);
  if (ok) {
    const std::string t = s + "." + Quote(table);
    std::string sql = "CREATE TABLE " + t +
                      "(id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY CHECK (id BETWEEN 1 AND " +
                      std::to_string(kMaxPosition) + "), data bytea NOT NULL";
    for (size_t k = 0; k < spec.keys.size(); ++k) sql += ", " + ColumnName(k) + " bytea";
    sql += ")";
    ok = exec(sql);
    for (size_t k = 0; ok && k < spec.keys.size(); ++k) {
      ok = exec("CREATE UNIQUE INDEX " + Quote(table + "$k" + std::to_string(k)) + " ON " + t + "(" +
                ColumnName(k) + ")");
    }
    ok = ok && exec("CREATE SEQUENCE " + s + "." + Quote(table + "$seq"));
  }
  if (ok) {
    Params p;
    p.Text(table);
    p.Bytes(spec.bytes);
    p.Text(canonical);
    std::vector<const char*> v;
    std::vector<int> l, f;
    p.Fill(v, l, f);
    Result r(PQexecParams(conn, ("INSERT INTO " + catalog + "(name, spec, directory) VALUES ($1, $2, $3)").c_str(),
                          3, nullptr, v.data(), l.data(), f.data(), 0));
    ok = r.ok();
    if (!ok) error = PQresultErrorMessage(r.get());
  }
  if (!ok) {
    std::string reason = error;
    exec("ROLLBACK");
    error = reason;
    return StoreResult::kError;
  }
  // The placeholder once the table is committed.
  if (!exec("COMMIT")) return StoreResult::kError;
  return PutPlaceholder(path, {schema, table}, error) ? StoreResult::kOk : StoreResult::kError;
}

OpenResult PgStorage::Open(const std::string& path, std::shared_ptr<StoredFile>& file, std::string& error) {
  Placeholder names;
  bool other = false;
  if (!ReadPlaceholder(path, names, &other)) {
    if (other) return OpenResult::kNotKeyed;
    return ConfinedAccess(path, F_OK) == 0 ? OpenResult::kNotKeyed : OpenResult::kMissing;
  }
  // Anyone who may write into the directory may write a placeholder: it
  // opens only a table of the directory's own site.
  std::string schema;
  if (Status named = DirectorySchema(DirectoryOfPath(path), schema); !named.ok()) {
    error = named.message();
    return OpenResult::kError;
  }
  if (names.schema != schema) return OpenResult::kNotKeyed;
  const std::string s = Quote(names.schema);
  const std::string qualified = s + "." + Quote(names.table);
  Params params;
  params.Text(names.table);
  params.Text(qualified);
  Result result;
  // The catalog's name is quoted and fixed per schema: one statement each.
  StoreResult status = Run(*main_, "open_" + std::to_string(std::hash<std::string>()(names.schema)),
                           "SELECT spec, to_regclass($2)::oid::int8 FROM " + s + ".shiptab_files WHERE name = $1",
                           params, result, &error);
  if (status != StoreResult::kOk) {
    std::string state = result.State();
    if (state == "42P01" || state == "3F000") return OpenResult::kNotKeyed;  // no catalog: a stray placeholder
    return OpenResult::kError;
  }
  if (result.rows() != 1 || result.IsNull(0, 1)) return OpenResult::kNotKeyed;
  FileSpec spec;
  std::string reason, bytes = result.Bytes(0, 0);
  if (!ParseFileSpec(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), spec, reason)) {
    return OpenResult::kNotKeyed;
  }
  auto oid = static_cast<int32_t>(static_cast<uint32_t>(result.Int(0, 1)));
  // nextval takes the sequence's name as text: quoted parts joined by a dot.
  std::string sequence = s + "." + Quote(names.table + "$seq");
  file = std::make_shared<PgFile>(*this, NextFileNumber(), path, names, qualified, sequence, oid, std::move(spec));
  return OpenResult::kOk;
}

// --- snapshots (backup_pg.h) ----------------------------------------------

// The placeholders of `dir` that name tables of `schema`.
std::vector<PgFileTable> PlaceholdersIn(const std::string& dir, const std::string& schema) {
  std::vector<PgFileTable> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      Placeholder names;
      if (entry->d_name[0] != '.' && ReadPlaceholder(dir + "/" + entry->d_name, names) && names.schema == schema) {
        files.push_back({entry->d_name, names.table});
      }
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
  return files;
}

Status PgStorage::DirectorySchema(const std::string& dir, std::string& schema) {
  char* real = realpath(dir.c_str(), nullptr);
  const std::string canonical = real != nullptr ? real : dir;
  std::free(real);
  std::string error;
  if (SchemaFor(canonical, schema, error) != StoreResult::kOk) return Status::IoError("the site of " + dir + ": " + error);
  return Status::Ok();
}

Status PgStorage::WriteSnapshot(const std::string& sourceDir, int destinationFd,
                                const std::function<StoredFile*(const std::string&)>&,
                                std::vector<SnapshotEntry>& written) {
  std::string error;
  std::unique_ptr<Connection> connection = OpenConnection(error);
  if (!connection) return Status::Unavailable("cannot reach the database: " + error);
  std::string schema;
  if (Status named = DirectorySchema(sourceDir, schema); !named.ok()) return named;
  return WritePgSnapshot(connection->conn, schema, PlaceholdersIn(sourceDir, schema), destinationFd, written);
}

Status PgStorage::LoadSnapshot(int sourceFd, const std::string& intoDir, bool replace,
                               std::vector<SnapshotEntry>& loaded) {
  std::string error;
  std::unique_ptr<Connection> connection = OpenConnection(error);
  if (!connection) return Status::Unavailable("cannot reach the database: " + error);
  std::string schema;
  if (Status named = DirectorySchema(intoDir, schema); !named.ok()) return named;
  std::vector<std::string> tables;
  Result catalog(PQexec(connection->conn, ("SELECT name FROM " + Quote(schema) + ".shiptab_files").c_str()));
  for (int i = 0; catalog.ok() && i < catalog.rows(); ++i) tables.push_back(PQgetvalue(catalog.get(), i, 0));
  shiptab::Result<bool> holds = PgTablesHoldData(connection->conn, schema, tables);
  if (!holds.ok()) return holds.status();
  if (*holds && !replace) return Status::Exists("the site " + schema + " holds records");
  for (const std::string& name : KeyedFileNamesIn(sourceFd)) {
    const std::string source = PathInOpenDirectory(sourceFd, name);
    FileSpec spec;
    uint64_t sequence = 0;
    Status head = ReadKeyedFileHead(source, spec, sequence);
    if (!head.ok()) return head;
    const std::string path = intoDir + "/" + name;
    if (Create(path, spec, true, error) != StoreResult::kOk) return Status::IoError(path + ": " + error);
    Placeholder names;
    if (!ReadPlaceholder(path, names)) return Status::IoError(path + ": no placeholder after its creation");
    shiptab::Result<uint64_t> rows = LoadPgTable(connection->conn, names.schema, names.table, source);
    if (!rows.ok()) return rows.status().Annotate(name);
    loaded.push_back({name, *rows});
  }
  return Status::Ok();
}

}  // namespace pg

using pg::kMaxNameBytes;
using pg::PgStorage;

std::unique_ptr<StorageBackend> MakePostgresStorage(const std::string& conninfo, const std::string& site,
                                                    std::string& error) {
  if (site.size() > kMaxNameBytes) {
    error = "site name longer than " + std::to_string(kMaxNameBytes) + " bytes";
    return nullptr;
  }
  auto storage = std::make_unique<PgStorage>(conninfo, site);
  if (!storage->Connect(error)) return nullptr;
  return storage;
}

shiptab::Result<std::string> ReadConninfoFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::NotFound("cannot read " + path + ": " + std::strerror(errno));
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular || (info.st_mode & 077) != 0) {
    close(fd);
    return Status::Refused(path + (regular ? " may be read by others than its owner (make it mode 0600)"
                                           : " is not a regular file"));
  }
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < 65536) bytes.append(buffer, got);
  close(fd);
  if (got < 0) return Status::IoError("cannot read " + path + ": " + std::strerror(errno));
  std::string conninfo;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t last = line.find_last_not_of(" \t\r");
    conninfo += (conninfo.empty() ? "" : " ") + line.substr(first, last - first + 1);
  }
  if (conninfo.empty()) return Status::InvalidArgument(path + " holds no connection string");
  return conninfo;
}

bool ConninfoHoldsPassword(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return false;
  bool holds = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && o->val[0] != '\0') holds = true;
  }
  PQconninfoFree(options);
  return holds;
}

}  // namespace recmgr
}  // namespace shiptab

// Snapshots of a PostgreSQL site as SQLite keyed files, and their load back
// into tables. Rows travel through a cursor (snapshot) and binary COPY
// (load), so that neither side holds a whole table in memory.
#include "recmgr/backup_pg.h"

#include <cstring>
#include <memory>

#include "recmgr/backup_sqlite.h"

namespace shiptab {
namespace recmgr {
namespace {

// Moves rows between PostgreSQL tables and SQLite keyed files, in both directions, over a
// connection the caller owns. For a snapshot, one transaction spans every file: each table's
// specification and sequence are read first, then its rows are pulled one at a time through a
// callback by the keyed file writer. For a load, the keyed file reader pushes rows into a callback
// that encodes them for COPY, and the sequences are set before the commit. Both directions name
// the index columns k0, k1 and so on, in the order of the specification's keys, so the two must
// change together.
constexpr int kRowsPerFetch = 5000;

struct ClearResult {
  void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ClearResult>;

// The name is quoted by libpq, so a"b becomes "a""b". If libpq returns null the text is an empty
// quoted identifier, which the server rejects as a statement error.
std::string Quote(PGconn* conn, const std::string& identifier) {
  char* quoted = PQescapeIdentifier(conn, identifier.data(), identifier.size());
  std::string text = quoted ? quoted : "\"\"";
  PQfreemem(quoted);
  return text;
}

// PGRES_COPY_IN does not count as success here, which is why LoadPgTable tests for it itself.
bool Succeeded(const PgResult& r) {
  ExecStatusType s = PQresultStatus(r.get());
  return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK;
}

Status Failed(PGconn* conn, const std::string& what) {
  return Status::IoError(what + ": " + PQerrorMessage(conn));
}

// Runs `sql` with text parameters; a result that failed is a Status.
Result<PgResult> Exec(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {},
                      bool binary = false) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  // The value pointers borrow from `params`, which outlives the call. Parameters go as
  // null-terminated text with types inferred by the server; `binary` affects only the result's
  // columns.
  PgResult r(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, binary ? 1 : 0));
  // The error is labelled with the statement up to the first blank at or after position 12:
  // "SELECT spec FROM s.t" gives "SELECT spec FROM", and a short "BEGIN" is kept whole.
  if (!Succeeded(r)) return Failed(conn, sql.substr(0, sql.find(' ', 12)));
  return r;
}

// The length comes from libpq because binary values may contain zero bytes.
std::string Bytes(const PgResult& r, int row, int column) {
  return std::string(PQgetvalue(r.get(), row, column), static_cast<size_t>(PQgetlength(r.get(), row, column)));
}

// Bytes 01 02 give 258. Only a full 8 bytes bring back a negative number; shorter input is not
// sign-extended.
int64_t BigEndian(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return static_cast<int64_t>(v);
}

void PutBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The last number the file's duplicate-key sequence gave (0 for none).
Result<uint64_t> SequenceOf(PGconn* conn, const std::string& s, const std::string& table) {
  // A sequence never used has last_value 1 with is_called false, so last_value alone would look
  // like one number given.
  Result<PgResult> r = Exec(conn, "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + s + "." +
                                      Quote(conn, table + "$seq"));
  if (!r.ok()) return r.status();
  return static_cast<uint64_t>(std::stoll(PQgetvalue(r->get(), 0, 0)));
}

Result<uint64_t> WriteOneTable(PGconn* conn, const std::string& s, const PgFileTable& file, int destinationFd) {
  Result<PgResult> head = Exec(conn, "SELECT spec FROM " + s + ".shiptab_files WHERE name = $1", {file.table}, true);
  if (!head.ok()) return head.status();
  if (PQntuples(head->get()) != 1) return Status::NotFound(file.file + ": its table is not in the site's catalog");
  FileSpec spec;
  std::string reason, bytes = Bytes(*head, 0, 0);
  if (!ParseFileSpec(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), spec, reason)) {
    return Status::Corrupt(file.file + ": " + reason);
  }
  Result<uint64_t> sequence = SequenceOf(conn, s, file.table);
  if (!sequence.ok()) return sequence.status();
  std::string columns;
  for (size_t k = 0; k < spec.keys.size(); ++k) columns += ", k" + std::to_string(k);
  // The cursor lives only inside a transaction, which WritePgSnapshot has begun.
  Result<PgResult> declared = Exec(conn, "DECLARE shiptab_rows NO SCROLL CURSOR FOR SELECT id, data" + columns +
                                             " FROM " + s + "." + Quote(conn, file.table) + " ORDER BY id");
  if (!declared.ok()) return declared.status();
  PgResult batch;
  int at = 0;
  // Hands out one row per call and fetches again when the batch is used up; an empty fetch is the
  // end. With 12000 rows the fetches bring 5000, 5000, 2000 and 0.
  auto next = [&](StoredRow& row) -> Result<bool> {
    if (!batch || at >= PQntuples(batch.get())) {
      Result<PgResult> fetched = Exec(conn, "FETCH " + std::to_string(kRowsPerFetch) + " FROM shiptab_rows", {}, true);
      if (!fetched.ok()) return fetched.status();
      batch = std::move(*fetched);
      at = 0;
      if (PQntuples(batch.get()) == 0) return false;
    }
    row.id = BigEndian(PQgetvalue(batch.get(), at, 0), 8);
    row.data = Bytes(batch, at, 1);
    row.columns.assign(spec.keys.size(), std::nullopt);
    for (size_t k = 0; k < spec.keys.size(); ++k) {
      // Columns 0 and 1 are id and data, so k0 is column 2. A null stays nullopt, distinct from an
      // empty value.
      const int column = static_cast<int>(k) + 2;
      if (!PQgetisnull(batch.get(), at, column)) row.columns[k] = Bytes(batch, at, column);
    }
    ++at;
    return true;
  };
  Result<uint64_t> size = WriteKeyedFileFromRows(destinationFd, file.file, spec, *sequence, next);
  // Closed before the write's outcome is looked at, since the next table declares a cursor of the
  // same name. A write error is reported ahead of a close error.
  Result<PgResult> closed = Exec(conn, "CLOSE shiptab_rows");
  if (!size.ok()) return size.status();
  if (!closed.ok()) return closed.status();
  return size;
}

}  // namespace

Status WritePgSnapshot(PGconn* conn, const std::string& schema, const std::vector<PgFileTable>& files,
                       int destinationFd, std::vector<SnapshotEntry>& written) {
  // REPEATABLE READ gives all the tables' queries the same view of the rows, whatever others
  // commit meanwhile.
  Result<PgResult> begun = Exec(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  if (!begun.ok()) return begun.status();
  const std::string s = Quote(conn, schema);
  Status status;
  for (const PgFileTable& file : files) {
    Result<uint64_t> bytes = WriteOneTable(conn, s, file, destinationFd);
    if (!bytes.ok()) {
      status = bytes.status();
      break;
    }
    // Only files written whole are listed; the first failure ends the loop, leaving the earlier
    // entries in place.
    written.push_back({file.file, *bytes});
  }
  PgResult ended(PQexec(conn, "COMMIT"));
  return status;
}

Result<bool> PgTablesHoldData(PGconn* conn, const std::string& schema, const std::vector<std::string>& tables) {
  const std::string s = Quote(conn, schema);
  for (const std::string& table : tables) {
    // EXISTS lets the server stop at the first row instead of counting the table.
    PgResult r(PQexec(conn, ("SELECT EXISTS (SELECT 1 FROM " + s + "." + Quote(conn, table) + ")").c_str()));
    if (!Succeeded(r)) continue;  // no such table: nothing in it
    if (std::strcmp(PQgetvalue(r.get(), 0, 0), "t") == 0) return true;
  }
  return false;
}

Result<uint64_t> LoadPgTable(PGconn* conn, const std::string& schema, const std::string& table,
                             const std::string& source) {
  const std::string qualified = Quote(conn, schema) + "." + Quote(conn, table);
  FileSpec spec;
  uint64_t sequence = 0;
  // Read before BEGIN, so an unreadable source returns with no transaction open.
  Status head = ReadKeyedFileHead(source, spec, sequence);
  if (!head.ok()) return head;
  std::string columns;
  for (size_t k = 0; k < spec.keys.size(); ++k) columns += ", k" + std::to_string(k);
  Result<PgResult> begun = Exec(conn, "BEGIN");
  if (!begun.ok()) return begun.status();
  const std::string copySql = "COPY " + qualified + "(id, data" + columns + ") FROM STDIN WITH (FORMAT binary)";
  PgResult copy(PQexec(conn, copySql.c_str()));
  if (PQresultStatus(copy.get()) != PGRES_COPY_IN) return Failed(conn, "COPY into " + table);
  // The length is explicit because the signature's eleventh byte is a zero, which a plain C string
  // would drop.
  std::string buffer("PGCOPY\n\377\r\n\0", 11);
  PutBigEndian(buffer, 0, 4);  // flags
  PutBigEndian(buffer, 0, 4);  // header extension
  uint64_t rows = 0;
  auto field = [&](const std::string& bytes) {
    PutBigEndian(buffer, bytes.size(), 4);
    buffer += bytes;
  };
  Status read = ReadKeyedFileRows(source, spec, sequence, [&](const StoredRow& row) {
    // Each row opens with its 16-bit field count: id, data and the keys, so three keys give 5.
    // Every field then carries a 32-bit length before its bytes.
    PutBigEndian(buffer, 2 + spec.keys.size(), 2);
    PutBigEndian(buffer, 8, 4);
    PutBigEndian(buffer, static_cast<uint64_t>(row.id), 8);
    field(row.data);
    for (const auto& column : row.columns) {
      // A length of -1 (all bits set) marks a null and has no bytes after it.
      if (column) field(*column); else PutBigEndian(buffer, 0xFFFFFFFFu, 4);
    }
    ++rows;
    // Sent once a whole row brings the buffer to 1 MiB, so memory use depends on the largest row
    // and not on the table.
    if (buffer.size() >= (1 << 20)) {
      if (PQputCopyData(conn, buffer.data(), static_cast<int>(buffer.size())) != 1) return Failed(conn, "COPY");
      buffer.clear();
    }
    return Status::Ok();
  });
  PutBigEndian(buffer, 0xFFFF, 2);  // the trailer
  bool sent = read.ok() && PQputCopyData(conn, buffer.data(), static_cast<int>(buffer.size())) == 1;
  // A non-null message makes the server fail the COPY, so a partly read source is never taken as
  // complete.
  PQputCopyEnd(conn, sent ? nullptr : "the source could not be read");
  // The first result tells how the COPY ended; the rest must be drained to null before the
  // connection takes another command.
  PgResult copied(PQgetResult(conn));
  while (PGresult* more = PQgetResult(conn)) PQclear(more);
  // A read error comes first, as the COPY's own failure is then only its consequence.
  Status status = !read.ok() ? read : Succeeded(copied) ? Status::Ok() : Failed(conn, "COPY into " + table);
  if (status.ok() && rows > 0) {
    // COPY with explicit ids does not advance the id sequence. After a highest id of 42, the next
    // number drawn comes after 42. An empty table has no maximum, hence the test on `rows`.
    auto r = Exec(conn, "SELECT setval(pg_get_serial_sequence($1, 'id'), (SELECT max(id) FROM " + qualified + "))",
                  {qualified});
    if (!r.ok()) status = r.status();
  }
  if (status.ok()) {
    const std::string seq = Quote(conn, schema) + "." + Quote(conn, table + "$seq");
    // Mirrors SequenceOf: 7 is stored as already given, while 0 becomes 1 not yet given, which
    // SequenceOf reads back as 0.
    auto r = sequence > 0 ? Exec(conn, "SELECT setval($1::regclass, $2::bigint, true)", {seq, std::to_string(sequence)})
                          : Exec(conn, "SELECT setval($1::regclass, 1, false)", {seq});
    if (!r.ok()) status = r.status();
  }
  PgResult ended(PQexec(conn, status.ok() ? "COMMIT" : "ROLLBACK"));
  if (status.ok() && !Succeeded(ended)) status = Failed(conn, "COMMIT");
  if (!status.ok()) return status;
  return rows;
}

}  // namespace recmgr
}  // namespace shiptab

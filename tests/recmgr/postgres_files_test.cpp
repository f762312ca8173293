// Keyed files of the PostgreSQL back end as the programs see them in their
// data directory: a deleted file is gone and its table goes at the next
// create of its name, a renamed file keeps its records under its new name,
// directories of the same name elsewhere never share files, and names that
// look like SQL stay names.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "recmgr/backend_fixture.h"
#include "recmgr/engine.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

using namespace small_file;

class PostgresFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    conninfo = PostgresConninfo(skip);
    if (conninfo.empty()) GTEST_SKIP() << skip;
    auto backend = MakeTestBackend(Backend::kPostgres, skip);
    ASSERT_NE(backend, nullptr);
    transport = std::make_unique<InProcessTransport>(std::make_shared<recmgr::Engine>(std::move(backend)));
  }

  // The schema the placeholder at `path` names (its second line).
  static std::string SchemaOf(const std::string& path) {
    std::ifstream in(path);
    std::string magic, schema;
    std::getline(in, magic);
    std::getline(in, schema);
    return schema;
  }

  // The tables of `schema` (by default the schema of the test directory's
  // first file), as the database lists them.
  std::vector<std::string> Tables(std::string schema = "") {
    if (schema.empty()) {
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.is_regular_file() && schema.empty()) schema = SchemaOf(entry.path().string());
    }
    PGconn* conn = PQconnectdb(conninfo.c_str());
    const char* values[] = {schema.c_str()};
    PGresult* r = PQexecParams(conn,
                               "SELECT table_name FROM information_schema.tables WHERE table_schema = $1 "
                               "AND table_name <> 'shiptab_files' ORDER BY table_name",
                               1, nullptr, values, nullptr, nullptr, 0);
    std::vector<std::string> names;
    for (int i = 0; i < PQntuples(r); ++i) names.push_back(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(conn);
    return names;
  }

  // The references in `path`, or the status of the failed open.
  std::vector<std::string> Refs(const std::string& path, int16_t* openStatus = nullptr) {
    KeyedClient c(*transport);
    int16_t status = c.Open(path, kLength);
    if (openStatus) *openStatus = status;
    std::vector<std::string> refs;
    if (status != st::kSuccess) return refs;
    for (int16_t s = c.Read(12, 0); s == st::kSuccess; s = c.Read(6, 0)) {
      std::string ref = c.record.substr(0, 8);
      refs.push_back(ref.erase(ref.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(c.Close(), st::kSuccess);
    return refs;
  }

  void MakeFile(const std::string& path, const std::string& ref) {
    KeyedClient c(*transport);
    ASSERT_EQ(c.Create(path, Spec()), st::kSuccess) << path;
    ASSERT_EQ(c.Open(path, kLength), st::kSuccess) << path;
    ASSERT_EQ(c.Insert(Rec(ref)), st::kSuccess) << path;
    ASSERT_EQ(c.Close(), st::kSuccess);
  }

  using Names = std::vector<std::string>;
  TempDir dir;
  std::string conninfo;
  std::unique_ptr<InProcessTransport> transport;
};

TEST_F(PostgresFilesTest, DeletedFileIsGoneAndItsTableGoesAtTheNextCreate) {
  std::string log = dir.File("shiptab.dat");
  MakeFile(log, "DAY1");
  EXPECT_EQ(Tables(), (Names{"shiptab.dat"}));
  std::filesystem::remove(log);  // as the finalisation deletes the log
  int16_t status = 0;
  Refs(log, &status);
  EXPECT_EQ(status, st::kFileNotFound);
  MakeFile(log, "DAY2");
  EXPECT_EQ(Refs(log), (Names{"DAY2"}));
  EXPECT_EQ(Tables(), (Names{"shiptab.dat"})) << "no table is left behind";
}

TEST_F(PostgresFilesTest, RenamedFileKeepsItsRecordsBesideANewFileOfTheOldName) {
  std::string history = dir.File("upshist.dat"), old = dir.File("oupshist.dat");
  MakeFile(history, "OLD");
  std::filesystem::rename(history, old);  // as the converters hand the history over
  MakeFile(history, "NEW");
  EXPECT_EQ(Refs(old), (Names{"OLD"}));
  EXPECT_EQ(Refs(history), (Names{"NEW"}));
  EXPECT_EQ(Tables(), (Names{"upshist.dat", "upshist.dat~2"}));
  // Replacing a file replaces its own table only.
  MakeFile(history, "NEWER");
  EXPECT_EQ(Refs(old), (Names{"OLD"}));
  EXPECT_EQ(Refs(history), (Names{"NEWER"}));
}

// Two data directories of the same name ("shipping") elsewhere on the
// machine, served by one record manager on one database without a site:
// each keeps its files whatever the other creates, and a create replaces
// only the table of its own file.
TEST_F(PostgresFilesTest, DirectoriesOfTheSameNameKeepTheirOwnFiles) {
  std::filesystem::create_directories(dir.File("a/shipping"));
  std::filesystem::create_directories(dir.File("b/shipping"));
  const std::string a = dir.File("a/shipping"), b = dir.File("b/shipping");
  MakeFile(a + "/upscust.dat", "A-CUST");
  MakeFile(a + "/shiptab.dat", "A-LOG");
  MakeFile(a + "/old.dat", "A-OLD");
  std::filesystem::remove(a + "/old.dat");  // deleted, its table still there
  MakeFile(b + "/upscust.dat", "B-CUST");  // the other directory imports customers
  MakeFile(b + "/shiptab.dat", "B-LOG");
  EXPECT_NE(SchemaOf(a + "/upscust.dat"), SchemaOf(b + "/upscust.dat"));
  EXPECT_EQ(SchemaOf(a + "/upscust.dat").rfind("shipping_", 0), 0u) << "named after the directory";
  EXPECT_EQ(Refs(a + "/upscust.dat"), (Names{"A-CUST"}));
  EXPECT_EQ(Refs(a + "/shiptab.dat"), (Names{"A-LOG"}));
  EXPECT_EQ(Refs(b + "/upscust.dat"), (Names{"B-CUST"}));

  // Replacing and making files in one directory drops no other table.
  MakeFile(a + "/upscust.dat", "A-NEW");
  MakeFile(a + "/other.dat", "A-OTHER");
  EXPECT_EQ(Refs(a + "/upscust.dat"), (Names{"A-NEW"}));
  EXPECT_EQ(Tables(SchemaOf(a + "/upscust.dat")), (Names{"old.dat", "other.dat", "shiptab.dat", "upscust.dat"}))
      << "the deleted file's table waits for a file of its name";
  EXPECT_EQ(Refs(b + "/upscust.dat"), (Names{"B-CUST"}));
  EXPECT_EQ(Refs(b + "/shiptab.dat"), (Names{"B-LOG"}));
}

// A member may write any file into its data directory: a placeholder that
// names another directory's table (copied from there) reaches nothing.
TEST_F(PostgresFilesTest, APlaceholderNamingAnotherDirectorysTableOpensNothing) {
  std::filesystem::create_directories(dir.File("a"));
  std::filesystem::create_directories(dir.File("b"));
  MakeFile(dir.File("b/upscust.dat"), "B-CUST");
  std::filesystem::copy_file(dir.File("b/upscust.dat"), dir.File("a/stolen.dat"));
  int16_t status = 0;
  EXPECT_EQ(Refs(dir.File("a/stolen.dat"), &status), Names{});
  EXPECT_NE(status, st::kSuccess);
  EXPECT_EQ(Refs(dir.File("b/upscust.dat")), (Names{"B-CUST"}));
}

TEST_F(PostgresFilesTest, NamesThatLookLikeSqlStayNames) {
  std::string odd = "x\"; DROP TABLE shiptab_files; --'.dat";
  std::string path = dir.File(odd);
  MakeFile(dir.File("plain.dat"), "PLAIN");
  MakeFile(path, "ODD");
  EXPECT_EQ(Refs(path), (Names{"ODD"}));
  EXPECT_EQ(Refs(dir.File("plain.dat")), (Names{"PLAIN"}));
  // New files get lower-case names, as DOS names do here.
  std::string stored = odd;
  for (char& ch : stored) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(std::filesystem::exists(dir.File(stored)));
  EXPECT_EQ(Tables(), (Names{"plain.dat", stored})) << "the table of the odd name, and the catalog still there";
}

}  // namespace
}  // namespace shiptab::testing

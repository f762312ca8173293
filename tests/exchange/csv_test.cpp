// The CSV reader and writer: RFC 4180 quoting, line ends of every kind, the
// line on which each row begins, parse errors with their line, and rows
// written by the writer coming back field for field.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exchange/csv_reader.h"
#include "exchange/csv_writer.h"

namespace shiptab {
namespace {

using Fields = std::vector<std::string>;

// Feeds CSV text to the reader and compares the rows, the line each begins on and the error text,
// then checks what the writer makes of given rows. ParseCsv takes a whole string, while
// ForEachCsvRow takes a stream, here made by fmemopen, and hands each row to a visitor. Written
// collects the writer's output in memory, so one test can pass it back to ParseCsv and expect the
// same fields. Most tests walk a table of cases and name the current one with SCOPED_TRACE.
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<Fields> rows;
  std::vector<int> lines;
};

TEST(CsvReader, ReadsQuotingLineEndsAndLineNumbers) {
  const ReadCase cases[] = {
      {"plain LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"no line end at the end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"embedded comma", "x,\"SMITH, JOHN\"\n", {{"x", "SMITH, JOHN"}}, {1}},
      {"doubled quotes", "\"5\"\" PIPE\",\"\"\"\"\n", {{"5\" PIPE", "\""}}, {1}},
      {"line break in a field, the next row on line 3",
       "name,city\n\"12 MAIN ST\nSUITE 4\",BOSTON\nB,C\n",
       {{"name", "city"}, {"12 MAIN ST\nSUITE 4", "BOSTON"}, {"B", "C"}},
       {1, 2, 4}},
      {"CRLF inside quotes", "\"a\r\nb\",c\r\nd,e\r\n", {{"a\r\nb", "c"}, {"d", "e"}}, {1, 3}},
      {"blank lines passed over, numbers kept", "a\n\n\nb\r\n\r\nc\n", {{"a"}, {"b"}, {"c"}},
       {1, 4, 6}},
      {"blanks are data", " a , b \n", {{" a ", " b "}}, {1}},
      {"empty fields", ",,\n\"\",x\n", {{"", "", ""}, {"", "x"}}, {1, 2}},
      {"byte order mark skipped", "\xEF\xBB\xBFzone,weight\n", {{"zone", "weight"}}, {1}},
      {"UTF-8 passes as bytes", "CAF\xC3\x89\n", {{"CAF\xC3\x89"}}, {1}},
      {"empty text", "", {}, {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CsvReadResult result = ParseCsv(c.text);
    EXPECT_TRUE(result.ok()) << result.error;
    // Asserted, not merely expected, because the loop below indexes result.rows by the expected
    // count and would run past the end of a shorter result.
    ASSERT_EQ(result.rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(result.rows[i].fields, c.rows[i]) << "row " << i;
      EXPECT_EQ(result.rows[i].line, c.lines[i]) << "row " << i;
    }
  }
}

// The same cases read from a file a piece at a time, each with the end of
// a piece falling on every one of its bytes in turn (after a first row that
// fills the piece up to there): the rows and their lines are the same.
TEST(CsvReader, AFileReadInPiecesGivesTheSameRowsWhereverAPieceEnds) {
  const ReadCase cases[] = {
      {"CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"CRLF inside quotes", "\"a\r\nb\",c\r\nd,e\r\n", {{"a\r\nb", "c"}, {"d", "e"}}, {1, 3}},
      {"blank lines", "a\r\n\r\n\rb\n", {{"a"}, {"b"}}, {1, 4}},
      {"no line end at the end", "a,b\n1,\"2\r\"", {{"a", "b"}, {"1", "2\r"}}, {1, 2}},
  };
  // The padding is worked out from this size. The piece ends fall inside the case text only if the
  // reader takes its input in pieces of the same size; with another size the test could pass
  // without meeting such an end.
  constexpr size_t kPiece = 64 * 1024;
  for (const ReadCase& c : cases) {
    for (size_t at = 0; at <= c.text.size(); ++at) {
      SCOPED_TRACE(std::string(c.name) + ", a piece ends before byte " + std::to_string(at));
      // With its LF this row takes kPiece - at bytes, which leaves room for exactly `at` bytes of
      // the case in the first piece. For the CRLF case and at = 4 that is 65531 letters, the LF
      // and "a,b\r": the CR ends one piece and its LF starts the next.
      const std::string first(kPiece - at - 1, 'p');
      std::string text = first + "\n" + c.text;
      // The stream reads out of text's own buffer, so text must stay alive and unchanged until
      // fclose.
      std::FILE* in = fmemopen(text.data(), text.size(), "rb");
      ASSERT_NE(in, nullptr);
      std::vector<CsvRow> rows;
      const std::string error = ForEachCsvRow(in, "case.csv", [&](CsvRow& row) {
        rows.push_back(row);
        return true;
      });
      std::fclose(in);
      EXPECT_EQ(error, "");
      ASSERT_EQ(rows.size(), c.rows.size() + 1);
      EXPECT_EQ(rows[0].fields, Fields{first});
      for (size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(rows[i + 1].fields, c.rows[i]) << "row " << i;
        EXPECT_EQ(rows[i + 1].line, c.lines[i] + 1) << "row " << i;
      }
    }
  }
}

// A file without line ends costs at most one long row; a visitor may stop
// the reading.
TEST(CsvReader, ARowTooLongIsRefusedAndAVisitorMayStop) {
  std::string text = "a,b\n\"" + std::string(kMaxCsvRowBytes + 10, 'x') + "\"\nc,d\n";
  int seen = 0;
  std::FILE* in = fmemopen(text.data(), text.size(), "rb");
  ASSERT_NE(in, nullptr);
  // This visitor returns true each time, so it is the error that ends the reading, not a stop.
  EXPECT_EQ(ForEachCsvRow(in, "long.csv", [&](CsvRow&) { return ++seen > 0; }),
            "line 2: a row longer than " + std::to_string(kMaxCsvRowBytes) + " bytes");
  std::fclose(in);
  EXPECT_EQ(seen, 1) << "the row before it was handed over";

  text = "a\nb\nc\n";
  seen = 0;
  in = fmemopen(text.data(), text.size(), "rb");
  // Returns true for the first row and false for the second. A stop asked for by the visitor is no
  // error, hence the empty text.
  EXPECT_EQ(ForEachCsvRow(in, "short.csv", [&](CsvRow&) { return ++seen < 2; }), "");
  std::fclose(in);
  EXPECT_EQ(seen, 2) << "nothing handed over after the stop";
}

TEST(CsvReader, TellsMalformedQuotingWithItsLine) {
  const struct {
    const char* name;
    std::string text;
    std::string error;
    size_t rowsKept;
  } cases[] = {
      {"quote inside an unquoted field", "a,b\nc,d\"e\n", "line 2: a quote mark out of place", 1},
      {"text after the closing quote", "a\nb\n\"c\"x,d\n", "line 3: a quote mark out of place", 2},
      {"quoted field never closed", "a\n\"b,c\nd\ne\n", "line 2: a quoted field is not closed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CsvReadResult result = ParseCsv(c.text);
    // Compares only as many characters as the case gives, so the message may go on after them.
    EXPECT_EQ(result.error.substr(0, c.error.size()), c.error) << result.error;
    EXPECT_EQ(result.rows.size(), c.rowsKept);
  }
}

TEST(CsvReader, MissingFileIsAnErrorNamingIt) {
  const CsvReadResult result = ReadCsvFile("/nonexistent/rates.csv");
  // rfind from position 0 can match only at the start, which makes this a prefix test; the reason
  // after the colon is left open.
  EXPECT_EQ(result.error.rfind("cannot read /nonexistent/rates.csv: ", 0), 0u) << result.error;
}

// Returns the bytes the writer produces for the rows. The buffer and size of open_memstream are
// sure to be up to date only after a flush or close, so the text is copied after fclose; the
// buffer then belongs to the caller and must be freed.
std::string Written(const std::vector<Fields>& rows) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  CsvWriter writer(out);
  for (const Fields& row : rows) writer.WriteRow(row);
  EXPECT_TRUE(writer.ok());
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndEndsRowsWithCrlf) {
  EXPECT_EQ(Written({{"zone", "weight", "charge"}, {"2", "1", "7.25"}}),
            "zone,weight,charge\r\n2,1,7.25\r\n");
  // A comma, a quote mark, a line break and a leading blank each call for quotes; the empty field
  // stays bare.
  EXPECT_EQ(Written({{"SMITH, JOHN", "5\" PIPE", "", "A\nB", " PAD"}}),
            "\"SMITH, JOHN\",\"5\"\" PIPE\",,\"A\nB\",\" PAD\"\r\n");
}

TEST(CsvWriter, WhatItWritesReadsBackUnchanged) {
  const std::vector<Fields> rows = {
      {"account", "name", "address"},
      {"A1", "O'NEIL \"BIG\" JIM", "1,2,3 STREET"},
      {"", " LEADING", "TRAILING "},
      {"\r\n", "\"", ",\n\","},
      {"\xE2\x95\x94\xE2\x95\x90", "CAF\xC3\x89", "\t"},
  };
  const CsvReadResult back = ParseCsv(Written(rows));
  ASSERT_TRUE(back.ok()) << back.error;
  ASSERT_EQ(back.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(back.rows[i].fields, rows[i]) << "row " << i;
}

TEST(CsvWriter, AFailedWriteIsRemembered) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Writes to /dev/full fail for want of space. Without buffering the failure shows during
  // WriteRow; a buffer could hold these few bytes back until fclose, after ok() has been asked.
  std::setvbuf(full, nullptr, _IONBF, 0);
  CsvWriter writer(full);
  writer.WriteRow({"a", "b,c"});
  EXPECT_FALSE(writer.ok());
  std::fclose(full);
}

}  // namespace
}  // namespace shiptab

// The CSV reader over libcsv. The text is handed to the parser one line at a
// time, so that the line of every row start and of every parse error is
// known without a second pass.
#include "exchange/csv_reader.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace shiptab {
namespace {

struct ParseState {
  CsvReadResult* result;
  CsvRow current;
  bool atRowStart = true;  // the next byte that is not a line end begins a row
};

void OnField(void* data, size_t length, void* user) {
  auto* state = static_cast<ParseState*>(user);
  if (data == nullptr) {
    state->current.fields.emplace_back();
  } else {
    state->current.fields.emplace_back(static_cast<const char*>(data), length);
  }
}

void OnRowEnd(int, void* user) {
  auto* state = static_cast<ParseState*>(user);
  state->result->rows.push_back(std::move(state->current));
  state->current = CsvRow{};
  state->atRowStart = true;
}

// Blanks and tabs are data in RFC 4180, not padding to trim.
int NoSpaces(unsigned char) { return 0; }

// The end of the line that starts at `from`: just past its LF, its CRLF, or
// a CR not followed by LF; the text's end for a last line without one.
size_t LineEnd(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\n') return i + 1;
    if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? i + 2 : i + 1;
  }
  return text.size();
}

bool HasContent(std::string_view line) {
  return line.find_first_not_of("\r\n") != std::string_view::npos;
}

}  // namespace

CsvReadResult ParseCsv(std::string_view text) {
  CsvReadResult result;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    result.error = "the CSV parser could not start";
    return result;
  }
  csv_set_space_func(&parser, NoSpaces);
  ParseState state{&result, {}, true};
  int line = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = LineEnd(text, at);
    const std::string_view chunk = text.substr(at, end - at);
    ++line;
    if (state.atRowStart && HasContent(chunk)) {
      state.current.line = line;
      state.atRowStart = false;
    }
    if (csv_parse(&parser, chunk.data(), chunk.size(), OnField, OnRowEnd, &state) != chunk.size()) {
      result.error = "line " + std::to_string(line) +
                     ": a quote mark out of place (a field holding quote marks must be quoted, "
                     "with each quote mark inside it doubled)";
      csv_free(&parser);
      return result;
    }
    at = end;
  }
  if (csv_fini(&parser, OnField, OnRowEnd, &state) != 0) {
    result.error = "line " + std::to_string(state.current.line) + ": a quoted field is not closed";
  }
  csv_free(&parser);
  return result;
}

CsvReadResult ReadCsvFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    CsvReadResult result;
    result.error = "cannot read " + path + ": " + std::strerror(errno);
    return result;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    CsvReadResult result;
    result.error = "cannot read " + path;
    return result;
  }
  return ParseCsv(text);
}

}  // namespace shiptab

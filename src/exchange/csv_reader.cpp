// The CSV reader over libcsv. The text is handed to the parser in pieces
// that never cross a line end, so that the line of every row start and of
// every parse error is known without a second pass.
#include "exchange/csv_reader.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace shiptab {
namespace {

constexpr size_t kReadPiece = 64 * 1024;

// One parse from the first byte to the end: libcsv's parser, the row being
// built, and where the text stands (line, row start, bytes of the row).
class CsvParse {
 public:
  explicit CsvParse(const CsvRowVisitor& visit) : visit_(visit) {
    started_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0;
    if (!started_) error_ = "the CSV parser could not start";
    else csv_set_space_func(&parser_, NoSpaces);
  }
  ~CsvParse() {
    if (started_) csv_free(&parser_);
  }
  CsvParse(const CsvParse&) = delete;
  CsvParse& operator=(const CsvParse&) = delete;

  // Hands the next bytes of the text over; false once an error is found or
  // the visitor has stopped. A CR at the end is kept back until the next
  // bytes (or the end) tell whether an LF follows it.
  bool Feed(std::string_view text) {
    if (!error_.empty() || stopped_) return false;
    if (bomPending_) {
      held_ += text;
      if (held_.size() < 3 && std::string_view("\xEF\xBB\xBF").substr(0, held_.size()) == held_) return true;
      bomPending_ = false;
      std::string bytes;
      bytes.swap(held_);
      return Feed(std::string_view(bytes).substr(bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
    }
    if (!held_.empty()) {
      std::string joined = held_ + std::string(text.substr(0, 1));
      held_.clear();
      // The held CR and the byte after it: a CRLF ends one line.
      const size_t used = joined.size() == 2 && joined[1] == '\n' ? 2 : 1;
      if (!Piece(std::string_view(joined).substr(0, used), true)) return false;
      text.remove_prefix(used - 1);
    }
    while (!text.empty()) {
      size_t end = text.find_first_of("\r\n");
      if (end == std::string_view::npos) return Piece(text, false);
      if (text[end] == '\r' && end + 1 == text.size()) {
        held_ = "\r";
        return end == 0 || Piece(text.substr(0, end), false);
      }
      end += (text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1;
      if (!Piece(text.substr(0, end), true)) return false;
      text.remove_prefix(end);
    }
    return true;
  }

  // The end of the text: a row left open is ended, a quoted field left open
  // is an error. Returns the error, or "".
  std::string Finish() {
    if (!error_.empty() || stopped_) return error_;
    if (bomPending_ && !held_.empty()) {
      bomPending_ = false;
      std::string bytes;
      bytes.swap(held_);
      Feed(bytes);
    }
    if (!held_.empty() && !bomPending_) {
      const std::string cr = held_;
      held_.clear();
      Piece(cr, true);
    }
    if (error_.empty() && !stopped_ && csv_fini(&parser_, OnField, OnRowEnd, this) != 0) {
      error_ = "line " + std::to_string(current_.line) + ": a quoted field is not closed";
    }
    return error_;
  }

 private:
  // One piece of one line (`ends` when it ends the line) through the parser.
  bool Piece(std::string_view piece, bool ends) {
    if (atLineStart_) {
      ++line_;
      atLineStart_ = false;
    }
    if (atRowStart_ && piece.find_first_not_of("\r\n") != std::string_view::npos) {
      current_.line = line_;
      atRowStart_ = false;
      rowBytes_ = 0;
    }
    rowBytes_ += piece.size();
    if (!atRowStart_ && rowBytes_ > kMaxCsvRowBytes) {
      error_ = "line " + std::to_string(current_.line) + ": a row longer than " +
               std::to_string(kMaxCsvRowBytes) + " bytes";
      return false;
    }
    if (csv_parse(&parser_, piece.data(), piece.size(), OnField, OnRowEnd, this) != piece.size()) {
      error_ = "line " + std::to_string(line_) +
               ": a quote mark out of place (a field holding quote marks must be quoted, "
               "with each quote mark inside it doubled)";
      return false;
    }
    atLineStart_ = ends;
    return !stopped_;
  }

  static void OnField(void* data, size_t length, void* user) {
    auto* self = static_cast<CsvParse*>(user);
    if (self->stopped_) return;
    if (data == nullptr) self->current_.fields.emplace_back();
    else self->current_.fields.emplace_back(static_cast<const char*>(data), length);
  }

  static void OnRowEnd(int, void* user) {
    auto* self = static_cast<CsvParse*>(user);
    if (!self->stopped_ && !self->visit_(self->current_)) self->stopped_ = true;
    self->current_ = CsvRow{};
    self->atRowStart_ = true;
  }

  // Blanks and tabs are data in RFC 4180, not padding to trim.
  static int NoSpaces(unsigned char) { return 0; }

  const CsvRowVisitor& visit_;
  csv_parser parser_{};
  bool started_ = false;
  CsvRow current_;
  std::string held_;         // bytes kept back: a trailing CR, or the start of a byte order mark
  bool bomPending_ = true;   // the first bytes may be a byte order mark
  bool atRowStart_ = true;   // the next byte that is not a line end begins a row
  bool atLineStart_ = true;  // the next piece begins a line
  int line_ = 0;
  size_t rowBytes_ = 0;
  bool stopped_ = false;
  std::string error_;
};

}  // namespace

CsvReadResult ParseCsv(std::string_view text) {
  CsvReadResult result;
  const CsvRowVisitor keep = [&result](CsvRow& row) {
    result.rows.push_back(std::move(row));
    return true;
  };
  CsvParse parse(keep);
  parse.Feed(text);
  result.error = parse.Finish();
  return result;
}

std::string ForEachCsvRow(std::FILE* in, const std::string& name, const CsvRowVisitor& visit) {
  CsvParse parse(visit);
  const auto buffer = std::make_unique<char[]>(kReadPiece);
  for (;;) {
    const size_t got = std::fread(buffer.get(), 1, kReadPiece, in);
    if (got > 0 && !parse.Feed(std::string_view(buffer.get(), got))) break;
    if (got < kReadPiece) {
      if (std::ferror(in)) return "cannot read " + name + ": " + std::strerror(errno);
      break;
    }
  }
  return parse.Finish();
}

CsvReadResult ReadCsvFile(const std::string& path) {
  CsvReadResult result;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    result.error = "cannot read " + path + ": " + std::strerror(errno);
    return result;
  }
  result.error = ForEachCsvRow(in, path, [&result](CsvRow& row) {
    result.rows.push_back(std::move(row));
    return true;
  });
  std::fclose(in);
  return result;
}

}  // namespace shiptab

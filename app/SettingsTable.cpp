/*
 * Turns the settings grid into '/'-joined text and back, and moves that text to and from disk. A
 * save runs Encode, which calls JoinRow for each row, and hands the finished bytes to the atomic
 * writer. A load reads a bounded block, and Decode cuts it into lines for SplitRow. Each row in
 * rows_ must stay exactly kSettingsCols wide, because Cell and SetCell check a column against that
 * constant and not against the row itself.
 */
#include "app/SettingsTable.h"

#include <QFile>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "app/GbkText.h"
#include "biff/AtomicFile.h"

namespace {

// Cell returns a reference, so its answer for a position outside the table must be an object that
// outlives the call.
const std::string kEmpty;

bool IsBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// The unsigned cast matters: where char is signed, GBK bytes from 0x80 up would be negative and
// pass as <= 32. An empty cell needs no quotes and is written as nothing between two slashes.
bool NeedsQuotes(const std::string& cell) {
  for (const char c : cell) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || c == '"' || c == '/') return true;
  }
  return false;
}

}  // namespace

TSettingsTable::TSettingsTable() : rows_(kSettingsRows, std::vector<std::string>(kSettingsCols)) {}

const std::string& TSettingsTable::Cell(int col, int row) const {
  if (col < 0 || col >= kSettingsCols || row < 0 || row >= RowCount()) return kEmpty;
  return rows_[row][col];
}

void TSettingsTable::SetCell(int col, int row, std::string value) {
  if (col < 0 || col >= kSettingsCols || row < 0) return;
  // Rows skipped over are made at full width too: setting row 25 of a 20-row table adds rows 20 to
  // 25.
  if (row >= RowCount()) rows_.resize(row + 1, std::vector<std::string>(kSettingsCols));
  rows_[row][col] = std::move(value);
}

QString TSettingsTable::Text(int col, int row) const { return FromGbk(Cell(col, row)); }

void TSettingsTable::SetText(int col, int row, const QString& text) {
  SetCell(col, row, ToGbk(text));
}

// The cells a/b, an empty one and 5" become "a/b"//"5""" on the line.
std::string TSettingsTable::JoinRow(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '/';
    const std::string& cell = cells[i];
    if (!NeedsQuotes(cell)) {
      line += cell;
      continue;
    }
    line += '"';
    for (const char c : cell) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

// Walks the line once, one item per turn. Testing single bytes is enough, since the second byte of
// a GBK character is 0x40 or above and cannot look like a quote, slash or blank.
std::vector<std::string> TSettingsTable::SplitRow(std::string_view line) {
  std::vector<std::string> items;
  const auto add = [&items](std::string item) {
    // Items past the sixteenth are still parsed but dropped, so a long line cannot widen the row.
    if (items.size() >= static_cast<std::size_t>(kSettingsCols)) return;
    items.push_back(item.empty() ? std::string(" ") : std::move(item));
  };
  const std::size_t n = line.size();
  std::size_t p = 0;
  while (p < n && IsBlank(line[p])) ++p;
  while (p < n) {
    std::string item;
    if (line[p] == '"') {
      // Runs to the next quote that is not doubled, or to the end of the line.
      ++p;
      while (p < n) {
        const std::size_t q = line.find('"', p);
        if (q == std::string_view::npos) {
          item.append(line.substr(p));
          p = n;
          break;
        }
        item.append(line.substr(p, q - p));
        p = q + 1;
        // A quote right after the one found stands for a single inner quote and the item goes on:
        // "5""" reads as 5".
        if (p < n && line[p] == '"') {
          item += '"';
          ++p;
          continue;
        }
        break;
      }
    } else {
      // A blank ends an unquoted item just as '/' does, so a b gives two items; this is why
      // NeedsQuotes asks for quotes around blanks.
      const std::size_t start = p;
      while (p<n&& static_cast<unsigned char>(line[p])> 32 && line[p] != '/') ++p;
      item.assign(line.substr(start, p - start));
    }
    add(std::move(item));
    while (p < n && IsBlank(line[p])) ++p;
    if (p < n && line[p] == '/') {
      // A slash in last place leaves the outer loop nothing to read, so the empty item after it is
      // added here: a/ gives a and " ".
      if (p + 1 == n) add(std::string());
      do {
        ++p;
      } while (p < n && IsBlank(line[p]));
    }
  }
  return items;
}

std::string TSettingsTable::Encode() const {
  std::string out;
  for (const auto& row : rows_) {
    out += JoinRow(row);
    out += "\r\n";
  }
  return out;
}

TSettingsTable TSettingsTable::Decode(std::string_view bytes, bool* whole) {
  // The text ends at a NUL byte, as a C string would.
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  TSettingsTable table;
  // Drops the constructor's 20 rows, otherwise the first line would land in row 20.
  table.rows_.clear();
  std::size_t p = 0;
  while (p < bytes.size() && table.RowCount() < kSettingsMaxLines) {
    const std::size_t start = p;
    while (p < bytes.size() && bytes[p] != '\r' && bytes[p] != '\n') ++p;
    std::vector<std::string> row = SplitRow(bytes.substr(start, p - start));
    // Pads a short line back to full width with cells that are really empty, unlike the " " of an
    // empty item.
    row.resize(kSettingsCols);
    table.rows_.push_back(std::move(row));
    // CR LF counts as one line end, and so does a CR or LF alone.
    if (p < bytes.size() && bytes[p] == '\r') ++p;
    if (p < bytes.size() && bytes[p] == '\n') ++p;
  }
  // Only the line limit can stop the loop before the end; bytes after a NUL were cut off earlier
  // and do not count.
  if (whole != nullptr) *whole = p >= bytes.size();
  // A short file keeps every row the board reads.
  if (table.RowCount() < kSettingsRows) {
    table.rows_.resize(kSettingsRows, std::vector<std::string>(kSettingsCols));
  }
  return table;
}

void TSettingsTable::SaveToFile(const QString& path) const {
  // Written aside and renamed over the old file, as the day's workbook is: a
  // full disk or a kill leaves the old file whole, never a part of the new one.
  const std::string bytes = Encode();
  const std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
  xls::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                           std::span<const std::span<const std::uint8_t>>(&piece, 1));
}

TSettingsTable TSettingsTable::LoadFromFile(const QString& path, bool* whole) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("Cannot open file " + path.toStdString());
  }
  // One byte more than is read tells a longer file, which is read to its last
  // line end within the bound: a line cut short is not kept.
  const QByteArray bytes = file.read(static_cast<qint64>(kSettingsMaxBytes) + 1);
  std::size_t kept = static_cast<std::size_t>(bytes.size());
  if (kept > kSettingsMaxBytes) {
    const std::string_view head(bytes.constData(), kSettingsMaxBytes);
    const std::size_t end = head.find_last_of("\r\n");
    // The line end itself is kept. When the block has none, all kSettingsMaxBytes bytes are kept.
    kept = end == std::string_view::npos ? kSettingsMaxBytes : end + 1;
  }
  bool allLines = true;
  TSettingsTable table = Decode(std::string_view(bytes.constData(), kept), &allLines);
  if (whole != nullptr) *whole = allLines && kept == static_cast<std::size_t>(bytes.size());
  return table;
}

void SaveGridToFile(const TSettingsTable& grid, const QString& path) { grid.SaveToFile(path); }

bool LoadGridFromFile(TSettingsTable& grid, const QString& path) {
  bool whole = true;
  // The grid is assigned only once the load has returned, so an exception leaves its old contents
  // in place.
  grid = TSettingsTable::LoadFromFile(path, &whole);
  return whole;
}

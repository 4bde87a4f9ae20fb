// The settings table and its file "Setup.sys".
//
// The table is 16 columns of text cells (GBK bytes) by at least 20 rows: rows
// 0-15 are lines A-P (part, plan, capacity, address index in columns 0-3), cell
// (0, 16) the host-port index and (1, 16) its port name, row 17 each line's next
// workbook row.
//
// The file is GBK text, one line per row ended by CR LF, the row's cells
// joined by '/'; a cell holding a byte 0-32, '"' or '/' is quoted with inner
// quotes doubled.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kSettingsCols = 16;
inline constexpr int kSettingsRows = 20;
inline constexpr int SettingsColPart = 0;
inline constexpr int SettingsColPlan = 1;
inline constexpr int SettingsColCapacity = 2;
inline constexpr int SettingsColAddress = 3;
inline constexpr int SettingsRowHostPort = 16;
inline constexpr int SettingsColHostPortName = 1;  // in the host-port row
inline constexpr int SettingsRowNextRow = 17;
// The most of a file the table reads: the board writes 20 lines, and a file
// of millions of short lines would take gigabytes as a table.
inline constexpr int kSettingsMaxLines = 1024;
inline constexpr std::size_t kSettingsMaxBytes = 16 * 1024 * 1024;

class TSettingsTable {
 public:
  TSettingsTable();  // 20 rows of empty cells

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Cell (col, row); a position outside the table reads as "".
  const std::string& Cell(int col, int row) const;
  // Grows the table when row is past its end; a column outside 0-15 is ignored.
  void SetCell(int col, int row, std::string value);
  // The cell as text for the screen.
  QString Text(int col, int row) const;
  void SetText(int col, int row, const QString& text);

  // The file's bytes: every row, each line ended by CR LF.
  std::string Encode() const;
  // A table from the file's bytes. Never throws: whatever the bytes, the result
  // has at least 20 rows; missing cells stay empty, an empty item becomes " ".
  // Lines past kSettingsMaxLines are left out; `whole` (when given) tells
  // whether every line was kept.
  static TSettingsTable Decode(std::string_view bytes, bool* whole = nullptr);

  // Throw std::runtime_error when the file cannot be written or read. The save
  // replaces the file in one step (a temporary "<path>.tmp" renamed over it):
  // after a failure the old file is whole and the temporary file gone.
  // The load reads at most kSettingsMaxBytes; `whole` tells whether the file
  // was read and kept to its end.
  void SaveToFile(const QString& path) const;
  static TSettingsTable LoadFromFile(const QString& path, bool* whole = nullptr);

  // One line's cells joined by '/' with quoting, and the reverse (at most 16 items).
  static std::string JoinRow(const std::vector<std::string>& cells);
  static std::vector<std::string> SplitRow(std::string_view line);

 private:
  std::vector<std::vector<std::string>> rows_;  // each kSettingsCols cells
};

// The grid procedures by their names.
void SaveGridToFile(const TSettingsTable& grid, const QString& path);
// False when the file held more than the table keeps (LoadFromFile's `whole`).
bool LoadGridFromFile(TSettingsTable& grid, const QString& path);

// The engine's messages, raised as xls::Exception by the code that detects the
// condition. Texts are exact, spelling included; the ids are the string-table
// ids under which they are kept. Texts with %d take the values in order.
#pragma once

namespace xls {

inline constexpr int kResInvalidBofSize = 65255;
inline constexpr int kResFormatStringTooLong = 65256;
inline constexpr int kResNameExists = 65257;
inline constexpr int kResNameTooShort = 65258;
inline constexpr int kResInvalidErrorValue = 65259;
inline constexpr int kResInvalidFormulaCellType = 65260;
inline constexpr int kResNotExcelWorkbook = 65261;

inline constexpr const char* sInvalidBofSize = "Invalid BOF size";
inline constexpr const char* sFormatStringTooLong = "Format string more than 255 characthers";
inline constexpr const char* sNameExists = "There is allready an area named";
inline constexpr const char* sNameTooShort = "Invalid name. Must be at least 3 characters";
inline constexpr const char* sInvalidErrorValue = "Invalid error value in cell %d:%d";  // row, col
inline constexpr const char* sInvalidFormulaCellType = "Invalid Formula cell type";
inline constexpr const char* sNotExcelWorkbook = "File is not a Excel Workbook";

// The text of a message by its id; nullptr for an unknown id.
const char* ResourceString(int id);

}  // namespace xls

// Pieces shared by the test programs that write a whole workbook around the
// default record lists for outside readers to open: fixed fonts and formats,
// the globals and sheet walks that expand the placeholders, and the JSON text
// of the cells they print. Errors are the engine's xls::Exception.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "biff/RecordStorage2.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"

namespace testbooks {

void Record(xls::TXLSStream& s, std::uint16_t id, const std::vector<std::uint8_t>& data);
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v);
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v);

// Both default record lists, their defaults flushed into records.
void FlushedDefaults(xls::TRecordStorageGlobals& globals, xls::TRecordStorageSheet& sheet);

// Four 10 pt Arial fonts, 15 style XFs, XF 15 for every cell, the Normal style.
void WriteFixedFormats(xls::TXLSStream& s);

// The globals with fixed formats, one BOUNDSHEET "Sheet1" and the given string
// table; returns the BOUNDSHEET's offset field for PatchSheetOffset.
std::uint32_t WriteFixedGlobals(xls::TXLSStream& s, const xls::TRecordStorageGlobals& globals,
                                xls::TSST2& sst);

// Points the BOUNDSHEET at the sheet about to be written at the stream's end.
void PatchSheetOffset(xls::TXLSStream& s, std::uint32_t offsetField);

// The sheet's records as they are, the cells from writeCells, other placeholders dropped.
void WriteFixedSheet(xls::TXLSStream& s, const xls::TRecordStorageSheet& sheet,
                     const std::function<void()>& writeCells);

// A JSON string: printable ASCII as is, everything else as \uXXXX.
std::string Json(const std::u16string& text);

}  // namespace testbooks

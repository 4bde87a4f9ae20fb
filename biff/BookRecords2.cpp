/*
 * Turns several records of the workbook globals into workbook and reader state, and writes some of
 * them back in the layout of the target version. The readers take the current record from the
 * reader, whose bounds-checked body throws on short data. They either pick values out of it, store
 * it in its default's place, or do both. The code page noted on the way decodes the 8-bit sheet
 * names read afterwards, so the order of records matters. The writers build a body in memory and
 * then send it to the stream.
 */
#include "biff/BookRecords2.h"

#include <algorithm>
#include <string>
#include <vector>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordData.h"
#include "biff/RecordHandlers2.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordText.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr std::size_t kWriteAccessSize = 112;
// PALETTE colours go to entries 8 to 63; 64 stays the automatic colour.
constexpr std::size_t kPaletteFirst = 8;
constexpr std::size_t kPaletteColours = 56;

// Placeholders of the globals are placed only there; the same records met
// out of place are kept as read.
void PlaceGlobal(TXLSReader& r, std::uint16_t id) {
  if (r.InGlobals()) r.Storage().PlaceInternal(id);
}

}  // namespace

void ReadPalette(TXLSReader& r) {
  // Also kept as read: the writer writes it back unchanged.
  ByteReader body = r.Body();
  const std::size_t count = body.U16();
  // Checked before the first colour is stored, so a record that is too short leaves the palette
  // untouched: 56 colours need 224 bytes behind the count.
  if (count * 4 > body.Remaining()) {
    throw Exception("PALETTE announces " + std::to_string(count) + " colours but holds " +
                    std::to_string(body.Remaining() / 4));
  }
  TPalette& palette = WorkbookPalette();
  // Colours past the 56th are ignored; with fewer, the remaining entries keep their present
  // values.
  const std::size_t n = std::min(count, kPaletteColours);
  for (std::size_t i = 0; i < n; ++i) palette[kPaletteFirst + i] = body.U32();
}

// The body is always 226 bytes: the count, then entry 8 at offset 2 up to entry 63 at offset 222.
std::vector<std::uint8_t> PaletteBody(const TPalette& palette) {
  std::vector<std::uint8_t> body(2 + 4 * kPaletteColours);
  PutLe16(body.data(), static_cast<std::uint16_t>(kPaletteColours));
  for (std::size_t i = 0; i < kPaletteColours; ++i)
    PutLe32(body.data() + 2 + 4 * i, palette[kPaletteFirst + i]);
  return body;
}

bool NeedsPalette(TExcelVersion version, TExcelVersion read_version) {
  const bool older = version == TExcelVersion::xvExcel50 || version == TExcelVersion::xvExcel40;
  return older &&
         (read_version == TExcelVersion::xvNone || read_version == TExcelVersion::xvExcel97);
}

void ReadBoundsheet(TXLSReader& r) {
  r.SetKeep(false);
  PlaceGlobal(r, IR_BOUNDSHEETS);
  ByteReader body = r.Body();
  body.Skip(4);  // stream position: the writer generates the records
  // Only the low two bits count, so a byte of 0x06 reads as 2, very hidden.
  const std::uint8_t visibility = body.U8() & 0x03;
  body.Skip(1);  // sheet type
  r.AddSheetName(ReadCountedText(body, 1, r.Version(), r.FileCodePage()), visibility);
}

std::uint32_t WriteBoundsheet(TXLSStream& stream, TExcelVersion version, std::u16string_view name,
                              TBoundSheetKind kind, std::uint8_t visibility) {
  TRecordData d;
  d.U32(0);
  d.U8(visibility & 3);
  d.U8(static_cast<std::uint8_t>(kind));
  if (version == TExcelVersion::xvExcel97) {
    const auto n = CutText(name);
    // The length byte counts 16-bit characters here, but bytes of the encoded name in the older
    // layout below.
    d.U8(static_cast<std::uint8_t>(n.size()));
    d.U8(1);
    d.Wide(n);
  } else {
    const std::string n = SystemTextUpTo(name);
    d.U8(static_cast<std::uint8_t>(n.size()));
    d.Bytes(n);
  }
  // Must be taken before the record is written: the offset field opens the body, right behind the
  // 4-byte record header, so a record starting at 100 gives 104.
  const std::uint32_t field = stream.Position() + 4;
  d.WriteTo(stream, Id(RecordId::BoundSheet));
  return field;
}

void ReadBookBool(TXLSReader& r) {
  StoreDefault(r);
  PlaceGlobal(r, IR_FORMATS);
}

void ReadCodepage(TXLSReader& r) {
  ByteReader body = r.Body();
  const std::uint16_t codePage = body.U16();
  r.SetFileCodePage(codePage);
  // Formulas' 8-bit texts (before BIFF8) are in it too.
  r.Workbook().FormulaHandler().SetCodePage(codePage);
  StoreDefault(r);
}

void ReadWriteAccess(TXLSReader& r) {
  std::vector<std::uint8_t> data(r.Data().begin(), r.Data().end());
  if (r.Version() != TExcelVersion::xvExcel97 && !data.empty()) {
    // The length byte becomes a 16-bit count and option byte 0 (8-bit).
    const std::size_t count = std::min<std::size_t>(data[0], data.size() - 1);
    std::vector<std::uint8_t> wide{static_cast<std::uint8_t>(count), 0, 0};
    wide.insert(wide.end(), data.begin() + 1,
                data.begin() + 1 + static_cast<std::ptrdiff_t>(count));
    data = std::move(wide);
  }
  // An empty record would otherwise read its padding as the count.
  if (data.empty()) data = {0, 0, 0};
  if (data.size() < kWriteAccessSize) data.resize(kWriteAccessSize, 0x20);
  // The widened bytes must replace the record's data before the store that follows.
  r.SetData(data);
  StoreDefault(r);
}

void WriteWriteAccess(TXLSStream& stream, const TRecordStorageGlobals& globals,
                      std::size_t position) {
  if (stream.Version() == TExcelVersion::xvExcel97) {
    globals.WriteRec(position, stream);
    return;
  }
  const std::string name = globals.GetUserName();
  // With the length byte, 31 characters fill the 32-byte body exactly; a longer name is cut.
  const std::size_t n = std::min<std::size_t>(name.size(), 31);
  TRecordData d;
  d.U8(static_cast<std::uint8_t>(n));
  d.Bytes(name.data(), n);
  d.Pad(32, 0x20);
  d.WriteTo(stream, Id(RecordId::WriteAccess));
}

void WritePasswordRec(TXLSStream& stream, std::uint16_t hash) {
  TRecordData d;
  d.U16(hash);
  d.WriteTo(stream, Id(RecordId::Password));
}

// The record has no body, so a header with length 0 is all of it.
void WriteObProj(TXLSStream& stream) { stream.WriteHeader(Id(RecordId::ObProj), 0); }

}  // namespace xls

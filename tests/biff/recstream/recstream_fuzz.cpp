// libFuzzer target: open bytes as a workbook (a compound document, or records
// as they are), walk the records as the reader does: joined records with
// strings across CONTINUE, continue-mode reads, records kept and stored in the
// place of their defaults; then write the storages back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/ExtraObjects.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"

namespace {

using namespace xls;

// Walks a shared string table body. The two 32-bit totals at the front are skipped rather than
// trusted, so the loop ends when the data does, or after 100000 strings.
void ReadStrings(const TContinuedRecord& rec) {
  TContinuedReader r(rec);
  r.Skip(8);
  for (int i = 0; i < 100000 && r.Remaining() > 0; ++i) {
    const std::uint16_t n = r.U16();
    const std::uint8_t option = r.U8();
    // The run count comes before the phonetic size, and both precede the characters, although
    // their data follows the text. Three runs mean 12 bytes to skip.
    const std::uint16_t runs = (option & 0x08) ? r.U16() : 0;
    const std::uint32_t phonetic = (option & 0x04) ? r.U32() : 0;
    r.Chars(n, option);
    r.Skip(4u * runs);
    r.Skip(phonetic);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TXLSStream s;
  TExtraObjects extra;
  // Holds its own copy of the input and sits outside the try block, because the stream keeps
  // reading from it in the loop below.
  MemoryRawStream mem(std::vector<std::uint8_t>(data, data + size));
  try {
    if (CompoundDocument::IsCompoundData({data, size})) {
      s.SetSourceBytes({data, size});
      s.SetExtraObjects(&extra);
      s.SetPreserveMacros(true);
      s.OpenRead({});
    } else {
      s.OpenOn(mem, TExcelVersion::xvExcel97);
    }
  } catch (const Exception&) {
    // Input that cannot be opened is an ordinary outcome, not a finding.
    return 0;
  }
  TRecordStorageGlobals globals;
  globals.SetDefaults();
  TRecordStorageSheet sheet;
  sheet.SetDefaults();
  TRecordStorageDefault* current = &globals;
  // 8224 bytes is the largest BIFF8 record body; longer ones are skipped by the loop.
  std::vector<std::uint8_t> buf(8224);
  try {
    for (int n = 0; n < 200000; ++n) {
      TRecordHeader h;
      if (s.ReadHeader(h) < 4) break;
      if (h.Length > buf.size()) {
        s.Seek(h.Length, 1);
        continue;
      }
      if (h.Id == 0x00FC) {
        ReadStrings(TContinuedRecord::Read(s, h));
        continue;
      }
      if (h.Id == 0x00EB) {
        // Larger than any single record body, so the read has to carry on into CONTINUE records.
        std::vector<std::uint8_t> joined(20000);
        s.BeginContinueRead();
        s.Read(joined.data(), static_cast<std::uint32_t>(joined.size()));
        s.EndContinueRead();
        continue;
      }
      s.ReadData(h, buf.data(), h.Length);
      const std::span<const std::uint8_t> body(buf.data(), h.Length);
      if ((h.Id & 0xFF) == 0x09) {
        // The low byte 0x09 matches the BOF ids of all BIFF versions. The length test matters
        // because buf still holds bytes of earlier records; type 0x0010 is a worksheet, and
        // anything else selects the globals.
        const bool isSheet = h.Length >= 4 && buf[2] == 0x10 && buf[3] == 0;
        current = isSheet ? static_cast<TRecordStorageDefault*>(&sheet) : &globals;
        current->StoreDefault(h.Id, body);
      } else if (h.Id < 0x8000 && current->Slot(h.Id) != nullptr) {
        current->StoreDefault(h.Id, body);
      } else if (h.Id == 0x0208 && current == &sheet) {
        // A ROW record marks where the cell block belongs; its own body is not stored.
        sheet.PlaceInternal(IR_CELLS);
      } else {
        current->AddRec(h.Id, body);
      }
    }
  } catch (const Exception&) {
  }
  // Accessors over whatever the file put in the records.
  sheet.SetDimensions(1, 70000, 2, 9);
  // From here on nothing is caught, so an exception from an accessor or from writing ends the run
  // as a failure.
  sheet.SetWindow2Options(sheet.GetWindow2Options() | 0x0200);
  sheet.SetDelta(sheet.GetDelta());
  sheet.SetHCenter(!sheet.GetHCenter());
  globals.SetUserName(globals.GetUserName());
  globals.FlushDefaults();
  MemoryRawStream out;
  TXLSStream w;
  w.OpenOn(out, TExcelVersion::xvExcel97);
  globals.WriteAll(w);
  sheet.WriteAll(w);
  // DataSize must predict the written bytes exactly. abort turns a mismatch into a crash that
  // libFuzzer reports.
  if (out.Size() != globals.DataSize() + sheet.DataSize()) std::abort();
  return 0;
}

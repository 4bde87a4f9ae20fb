// libFuzzer target: the whole workbook read over arbitrary bytes (a compound
// document or a plain BIFF file). Errors are expected; crashes, reads past a
// buffer and runaway allocations are not. A book that reads has its sheet
// rules shown as text and is written again, so the rules' readers and
// writers meet whatever the reader let through.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace {

std::size_t TouchRules(xls::TSheet& sheet) {
  std::size_t seen = 0;
  xls::THyperlinks& links = sheet.Hyperlinks();
  for (int i = 0; i < links.Count(); ++i) {
    const xls::THyperlink& link = links.GetItem(i);
    seen += link.Address().size() + link.Description().size() + link.ToolTip().size();
  }
  xls::TDataValidations& validations = sheet.Validations();
  for (int i = 0; i < validations.Count(); ++i) {
    const xls::TDataValidation& v = validations.GetItem(i);
    seen += v.Expression1().size() + v.Expression2().size();
  }
  xls::TConditionalFormats& formats = sheet.ConditionalFormats();
  for (int i = 0; i < formats.Count(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const xls::TCondFmtData& condition = formats.GetItem(i).Condition(c);
      seen += condition.Formula1().size() + condition.Formula2().size();
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xls::TXLSWorkbook book;
  book.OnPassword = [](xls::TXLSWorkbook&, std::u16string& pw) { pw = u"password"; };
  xls::MemoryRawStream stream(std::vector<std::uint8_t>(data, data + size));
  try {
    book.LoadFromStream(&stream);
  } catch (const xls::Exception&) {
    return 0;
  }
  volatile std::size_t seen = 0;
  for (int s = 0; s < book.Sheets().Count(); ++s) seen = seen + TouchRules(book.Sheets()[s]);
  try {
    xls::MemoryRawStream copy;
    book.SaveToStream(&copy);
  } catch (const xls::Exception&) {
  }
  return 0;
}

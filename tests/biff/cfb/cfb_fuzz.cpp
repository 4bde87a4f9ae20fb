// libFuzzer target: open a document from bytes, walk every storage, read every
// stream in pieces with seeks, and check that what was read writes and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/ExtraObjects.h"

namespace {

void Walk(xls::CompoundStorage& s, std::size_t depth) {
  for (const auto& e : s.EnumElements()) {
    if (e.Type == xls::ElementType::etStorage) {
      auto sub = s.OpenStorage(e.Name);
      Walk(*sub, depth + 1);
      continue;
    }
    auto st = s.OpenStream(e.Name);
    if (st->Size() != e.Size) std::abort();
    std::uint8_t buf[700];
    std::uint64_t total = 0;
    while (std::size_t n = st->Read(buf, sizeof buf)) total += n;
    if (total != e.Size) std::abort();
    st->Seek(-static_cast<std::int64_t>(total / 2), xls::SeekOrigin::soCurrent);
    st->Read(buf, 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<xls::CompoundDocument> doc;
  try {
    doc = xls::CompoundDocument::OpenBytes({data, size});
  } catch (const xls::OleError&) {
    return 0;
  }
  Walk(doc->Root(), 0);
  // Whatever we accept we can write, and what we write reads back the same.
  const std::vector<std::uint8_t> bytes = doc->Serialize();
  auto back = xls::CompoundDocument::OpenBytes(bytes);
  if (back->Serialize() != bytes) std::abort();
  // Keeping the extra objects and writing them into a new document (a name the
  // container forbids may be refused, with the layer's error).
  try {
    xls::TExtraObjects extra;
    extra.KeepFrom(doc->Root());
    extra.LoadStreams(doc->Root());
    auto out = xls::CompoundDocument::CreateInMemory();
    extra.SaveStreams(out->Root());
    extra.WriteStorages(out->Root());
    out->Commit();
  } catch (const xls::OleError&) {
  }
  return 0;
}

/*
 * Carries what stands beside the book stream from a source root to a target root. KeepFrom
 * deep-copies sub-storages at once but notes only the name and size of streams, whose bytes
 * LoadStreams fills in later. SaveStreams writes those bytes and WriteStorages copies the
 * sub-storages out again. LoadStreams has to run before SaveStreams, which writes Data and would
 * otherwise create the streams empty.
 */
#include "biff/ExtraObjects.h"

namespace xls {

namespace {

// Only a is folded, so b must be given in lower case: "BOOK" matches "book", but nothing matches a
// b of "Book".
bool EqualsAsciiNoCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsBookStreamName(std::u16string_view name) {
  return EqualsAsciiNoCase(name, "book") || EqualsAsciiNoCase(name, "workbook");
}

void TExtraObjects::Clear() {
  streams_.clear();
  storages_.clear();
}

void TExtraObjects::AddStorage(std::u16string name, std::unique_ptr<CompoundDocument> document) {
  storages_.push_back({std::move(name), std::move(document)});
}

void TExtraObjects::AddStream(std::u16string name, std::uint32_t size) {
  streams_.push_back({std::move(name), size, {}});
}

void TExtraObjects::KeepStorage(CompoundStorage& root, std::u16string_view name) {
  auto source = root.OpenStorage(name);
  auto copy = CompoundDocument::CreateInMemory();
  source->CopyTo(copy->Root());
  AddStorage(std::u16string(name), std::move(copy));
}

void TExtraObjects::KeepFrom(CompoundStorage& root) {
  for (const ElementInfo& e : root.EnumElements()) {
    if (IsBookStreamName(e.Name)) {
      continue;
    } else if (e.Type == ElementType::etStorage) {
      KeepStorage(root, e.Name);
    } else {
      // Size is kept in 32 bits; without this check a stream of 0x100000005 bytes would be
      // recorded as 5 bytes long.
      if (e.Size > UINT32_MAX)
        throw OleError(OleErrorCode::InsufficientMemory, "Stream too large to keep");
      AddStream(e.Name, static_cast<std::uint32_t>(e.Size));
    }
  }
}

void TExtraObjects::LoadStreams(CompoundStorage& root) {
  for (TKeptStream& s : streams_) {
    auto stream = root.OpenStream(s.Name);
    // Tested before the resize, so no buffer is allocated for bytes the stream lacks. A longer
    // stream passes, and its first Size bytes are read.
    if (stream->Size() < s.Size)
      throw OleError(OleErrorCode::ReadFault, "Kept stream is shorter than its recorded size");
    s.Data.resize(s.Size);
    if (s.Size > 0 && stream->Read(s.Data.data(), s.Size) != s.Size)
      throw OleError(OleErrorCode::ReadFault, "Kept stream could not be read");
  }
}

void TExtraObjects::SaveStreams(CompoundStorage& root) const {
  for (const TKeptStream& s : streams_) {
    auto stream = root.CreateStream(s.Name, TNameCheck::ncAsRead);
    // An empty stream is still created, so its name survives.
    if (!s.Data.empty()) stream->Write(s.Data.data(), s.Data.size());
  }
}

void TExtraObjects::WriteStorages(CompoundStorage& root) const {
  for (const TKeptStorage& s : storages_) {
    auto target = root.CreateStorage(s.Name, TNameCheck::ncAsRead);
    s.Document->Root().CopyTo(*target);
  }
}

}  // namespace xls

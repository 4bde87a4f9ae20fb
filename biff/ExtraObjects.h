// What a compound document holds beside its book stream, kept from a read to
// the next write while PreserveMacros is on: its sub-storages (a macro project,
// embedded objects), each deep-copied into a document in memory, and its other
// streams (summary information, "\001CompObj"), as name and bytes. Every root
// stream but the book streams is kept, wherever the directory places it, so a
// read and a write never lose the document's properties.
//
// Ownership: TExtraObjects owns the names, the bytes and the memory documents.
// It is owned by the workbook component, which clears it at every Read.
// Errors: OleError from the compound-document layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "biff/CompoundDocument.h"

namespace xls {

class TExtraObjects {
 public:
  struct TKeptStorage {
    std::u16string Name;
    std::unique_ptr<CompoundDocument> Document;  // in memory; its root holds the copy
  };
  struct TKeptStream {
    std::u16string Name;
    std::uint32_t Size = 0;
    std::vector<std::uint8_t> Data;  // empty until LoadStreams
  };

  TExtraObjects() = default;
  TExtraObjects(const TExtraObjects&) = delete;
  TExtraObjects& operator=(const TExtraObjects&) = delete;

  void Clear();
  void AddStorage(std::u16string name, std::unique_ptr<CompoundDocument> document);
  void AddStream(std::u16string name, std::uint32_t size);

  // Kept sub-storages.
  std::size_t Count() const { return storages_.size(); }
  const TKeptStorage& GetItem(std::size_t index) const { return storages_.at(index); }
  // Kept streams.
  std::size_t StreamCount() const { return streams_.size(); }
  const TKeptStream& GetStream(std::size_t index) const { return streams_.at(index); }
  bool Empty() const { return storages_.empty() && streams_.empty(); }

  // Copies the sub-storage `name` of `root` into a new memory document and
  // keeps it (the record stream's KeepStorage).
  void KeepStorage(CompoundStorage& root, std::u16string_view name);
  // The keeping walk over a document opened for reading: every stream but
  // "Book" and "Workbook" (compared ignoring ASCII case) is recorded, every
  // sub-storage kept. LoadStreams is left to the caller, after the book stream
  // has been chosen.
  void KeepFrom(CompoundStorage& root);
  // Reads every kept stream's bytes from `root`. A stream missing or shorter
  // than its recorded size raises OleError.
  void LoadStreams(CompoundStorage& root);
  // Writes every kept stream into `root` (a new document, before the book stream).
  void SaveStreams(CompoundStorage& root) const;
  // Creates every kept sub-storage in `root` and copies the kept elements,
  // class ids and state bits into it (the record stream's WriteExtraStorages).
  void WriteStorages(CompoundStorage& root) const;

 private:
  std::vector<TKeptStorage> storages_;
  std::vector<TKeptStream> streams_;
};

// True when `name` is "book" or "workbook", ignoring ASCII case.
bool IsBookStreamName(std::u16string_view name);

}  // namespace xls

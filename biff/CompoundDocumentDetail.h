// Internals of the compound-document layer shared by its tree (CompoundDocument.cpp)
// and its container reader and writer (CompoundFormat.cpp). Not for other users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "biff/CompoundDocument.h"

namespace xls::cfb_detail {

inline constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Directory sizes are 64-bit, but a version 3 container addresses at most
// 2^32 sectors; streams are held in memory, so 4 GB is the practical ceiling.
inline constexpr std::uint64_t kMaxStreamSize = std::numeric_limits<std::uint32_t>::max();

// One directory element with its children kept in directory order.
struct Entry {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::u16string name;
  ElementType type = ElementType::etStorage;
  ClassId clsid{};
  std::uint32_t stateBits = 0;
  std::vector<std::uint8_t> data;                // streams only
  std::vector<std::shared_ptr<Entry>> children;  // storages only, sorted

  std::size_t Find(std::u16string_view childName) const;
  void Insert(std::shared_ptr<Entry> child);  // replaces an element of the same name
  std::shared_ptr<Entry> DeepCopy() const;
};

struct DocState {
  std::shared_ptr<Entry> root;
  bool readOnly = false;
  bool onFile = false;
  bool dirty = false;
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

// Directory order: length first, then upper-cased UTF-16 units.
int CompareNames(std::u16string_view a, std::u16string_view b);
char16_t UpperUnit(char16_t c);
std::string NameForMessage(std::u16string_view name);
void CheckWritable(const DocState& doc);
void CheckName(std::u16string_view name);

std::shared_ptr<Entry> NewRoot();
// Throws OleError InvalidHeader / DocfileCorrupt.
std::shared_ptr<Entry> Parse(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> Serialize(const Entry& root);
SerialPieces SerializePieces(const Entry& root);

}  // namespace xls::cfb_detail

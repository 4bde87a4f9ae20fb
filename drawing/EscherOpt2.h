// TOPT: the property table (FOPT record) of a shape, of the drawing group's
// default properties or of a chart frame.
//
// Each property has an id word (bits 0-13 the id, 0x4000 the blip-id flag,
// 0x8000 the complex flag) and a 32-bit value; a complex property owns its
// data, whose size is the value (a complex value of 0 has no data). The
// record holds all 6-byte entries first, then the complex data in entry order.
//
// The instance count written into the FOPT header is held apart from the
// properties: a table read from a file keeps its header's, CopyTo sets the
// destination's, and a builder calls UpdateInstanceCount once it is done.
//
// Errors: xls::Exception with "Error when reading OPT items, Length <> 0",
// "OPT value is complex", "Shape has no Blip Id".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

class TEscherBytes;
class TXLSStream;

class TOPT {
 public:
  TOPT() = default;
  TOPT(const TOPT&) = delete;
  TOPT& operator=(const TOPT&) = delete;

  void Add(std::uint16_t id, std::uint32_t value, bool isBlipId = false);
  // A complex property of `size` zero bytes, returned for the caller to fill.
  std::vector<std::uint8_t>& AddComplex(std::uint16_t id, std::uint32_t size,
                                        bool isBlipId = false);
  // A complex property (both flags) holding the text's UTF-16 units and a
  // 16-bit zero.
  void AddString(std::uint16_t id, std::u16string_view text);
  // Appends a copy of every property; the destination's instance count
  // becomes this table's number of properties.
  void CopyTo(TOPT& dest) const;

  std::size_t Count() const { return items_.size(); }
  // The first property with this 14-bit id, or -1.
  int IndexOf(std::uint16_t id) const;
  // The value of the first property with `id`; -1 when there is none.
  std::int64_t GetValue(std::uint16_t id) const;
  // Sets the value of the first property with `id`; nothing when there is
  // none. A complex property's value is its data size: raises as SetItemValue.
  void SetValue(std::uint16_t id, std::uint32_t value);
  // The data of the first property with `id` less its last two bytes, as
  // UTF-16; empty when there is none or it holds fewer than 2 bytes.
  std::u16string GetString(std::uint16_t id) const;
  // Replaces the data of the first property with `id` by the text and a
  // 16-bit zero; nothing when there is none.
  void SetString(std::uint16_t id, std::u16string_view text);

  std::uint16_t GetId(std::size_t index) const { return items_.at(index).IdWord & 0x3FFF; }
  std::uint16_t GetIdWord(std::size_t index) const { return items_.at(index).IdWord; }
  std::uint32_t GetItemValue(std::size_t index) const { return items_.at(index).Value; }
  std::span<const std::uint8_t> GetComplexData(std::size_t index) const {
    return items_.at(index).Data;
  }
  void SetItemValue(std::size_t index, std::uint32_t value);
  // The value of the first property with the blip-id flag and without the
  // complex flag; -1 when there is none.
  std::int64_t GetBlipId() const;
  // SetItemValue on the first property with the blip-id flag.
  void SetBlipId(std::uint32_t value);
  // Property 0x0080; 0 when there is none.
  std::uint32_t GetTextId() const;

  std::uint16_t InstanceCount() const { return instanceCount_; }
  void UpdateInstanceCount() { instanceCount_ = static_cast<std::uint16_t>(items_.size()); }
  // 6 per property and the complex data.
  std::uint64_t GetDataSize() const;

  // Reads `length` bytes of FOPT data, appending to what the table holds.
  void LoadFromStream(TEscherBytes& bytes, std::uint32_t length, std::uint16_t instanceCount);
  void LoadFromBuffer(std::span<const std::uint8_t> data, std::uint16_t instanceCount);
  // The whole record: header (version 3, the instance count, 0xF00B) and data.
  void SaveToStream(TXLSStream& stream) const;
  std::vector<std::uint8_t> SaveToBuffer(bool withHeader) const;
  void Clear() { items_.clear(); }

 private:
  struct Item {
    std::uint16_t IdWord = 0;
    std::uint32_t Value = 0;
    std::vector<std::uint8_t> Data;
  };
  static bool Complex(const Item& item) { return (item.IdWord & 0x8000) != 0; }
  void AppendTo(std::vector<std::uint8_t>& out, bool withHeader) const;

  std::vector<Item> items_;
  std::uint16_t instanceCount_ = 0;
};

}  // namespace xls

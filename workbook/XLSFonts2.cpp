#include "workbook/XLSFonts2.h"

#include <string>

#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {

// --- TXFont ------------------------------------------------------------------

std::unique_ptr<TXFont> TXFont::CreateCopy(const TXFont& font) {
  auto copy = std::make_unique<TXFont>();
  copy->Assign(font);
  return copy;
}

void TXFont::Assign(const TXFont& font) {
  charset_ = font.charset_;
  family_ = font.family_;
  color_ = font.color_;
  size20_ = font.size20_;
  style_ = font.style_;
  subSuper_ = font.subSuper_;
  underline_ = font.underline_;
  name_ = font.name_;
  fileOptions_ = font.fileOptions_;
  fileWeight_ = font.fileWeight_;
  fileColorWord_ = font.fileColorWord_;
}

bool TXFont::Equals(const TXFont& other) const {
  if (unique_) return false;
  return charset_ == other.charset_ && family_ == other.family_ && color_ == other.color_ &&
         size20_ == other.size20_ && style_ == other.style_ && subSuper_ == other.subSuper_ &&
         underline_ == other.underline_ && fileOptions_ == other.fileOptions_ &&
         fileWeight_ == other.fileWeight_ && fileColorWord_ == other.fileColorWord_ &&
         WideLower(name_) == WideLower(other.name_);
}

TExcelColor TXFont::ColorOfWord(std::uint16_t word) {
  if (word == 0x7FFF) return TExcelColor::xcAutomatic;
  return static_cast<TExcelColor>(word < 256 ? word
                                             : static_cast<std::uint16_t>(TExcelColor::xcBlack));
}

std::uint16_t TXFont::ColorWord() const {
  if (fileColorWord_ != kNoColorWord && ColorOfWord(fileColorWord_) == color_)
    return fileColorWord_;
  return color_ == TExcelColor::xcAutomatic ? std::uint16_t{0x7FFF}
                                            : static_cast<std::uint8_t>(color_);
}

void TXFont::SetSize(std::int32_t points) {
  if (points > 0) size20_ = points * 20;
}

// --- TXFonts -----------------------------------------------------------------

TXFonts::TXFonts() { AddDefaults(); }

TXFonts::~TXFonts() = default;

void TXFonts::AddDefaults() {
  for (int i = 0; i < 5; ++i) Add();
  defaultCount_ = Count();
}

TXFont& TXFonts::Add() {
  auto font = std::make_unique<TXFont>();
  font->index_ = Count();
  items_.push_back(std::move(font));
  return *items_.back();
}

TXFont& TXFonts::GetItem(int index) {
  return const_cast<TXFont&>(static_cast<const TXFonts&>(*this).GetItem(index));
}

const TXFont& TXFonts::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<std::size_t>(index)];
}

int TXFonts::IndexOf(const TXFont& font) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<std::size_t>(i)]->Equals(font)) return i;
  }
  return -1;
}

TXFont& TXFonts::FindOrAdd(const TXFont& font) {
  const int i = IndexOf(font);
  if (i >= 0) return *items_[static_cast<std::size_t>(i)];
  TXFont& added = Add();
  added.Assign(font);
  return added;
}

void TXFonts::Delete(int index) {
  GetItem(index);
  items_.erase(items_.begin() + index);
  for (int i = index; i < Count(); ++i) items_[static_cast<std::size_t>(i)]->index_ = i;
  if (index < defaultCount_) --defaultCount_;
  // XF bodies store positions: they must follow in the same operation.
  if (deleteHook_) deleteHook_(index);
}

void TXFonts::Clear() {
  items_.clear();
  defaultCount_ = 0;
}

int TXFonts::IndexAfterDelete(int stored, int deleted) {
  if (stored > deleted) return stored - 1;
  if (stored == deleted) return 0;
  return stored;
}

}  // namespace xls

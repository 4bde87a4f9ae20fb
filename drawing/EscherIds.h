// Office drawing (OfficeArt) record types, property ids, picture types and the
// bounds every drawing parser holds hostile input to. The record types, ids
// and picture numbers are written to disk and never change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xls {

enum class MsoType : std::uint16_t {
  DggContainer = 0xF000,
  BStoreContainer = 0xF001,
  DgContainer = 0xF002,
  SpgrContainer = 0xF003,
  SpContainer = 0xF004,
  Dgg = 0xF006,
  Bse = 0xF007,
  Dg = 0xF008,
  Spgr = 0xF009,
  Sp = 0xF00A,
  Opt = 0xF00B,
  ClientTextbox = 0xF00D,
  ChildAnchor = 0xF00F,
  ClientAnchor = 0xF010,
  ClientData = 0xF011,
  Clsid = 0xF016,
  BlipFirst = 0xF018,  // BLIP of picture type t: 0xF018 + t
  BlipLast = 0xF117,
  RegroupItems = 0xF118,
  ColorMru = 0xF11A,
  SplitMenuColors = 0xF11E,
};

constexpr std::uint16_t Type(MsoType t) { return static_cast<std::uint16_t>(t); }

// The header version of a container; every other version is an atom's.
inline constexpr std::uint8_t kMsoContainer = 0x0F;

// FSP flags the engine reads or sets; the others are carried unchanged.
inline constexpr std::uint32_t kSpGroup = 0x001;
inline constexpr std::uint32_t kSpChild = 0x002;
inline constexpr std::uint32_t kSpPatriarch = 0x004;
inline constexpr std::uint32_t kSpFlipH = 0x040;
inline constexpr std::uint32_t kSpFlipV = 0x080;
inline constexpr std::uint32_t kSpNewShape = 0x0A00;  // has anchor, has shape type

// FOPT id-word flags and the property ids the engine gives a meaning.
inline constexpr std::uint16_t kOptBlipId = 0x4000;
inline constexpr std::uint16_t kOptComplex = 0x8000;
inline constexpr std::uint16_t kOptIdMask = 0x3FFF;
inline constexpr std::uint16_t kPropTextId = 0x0080;
inline constexpr std::uint16_t kPropTextBooleans = 0x00BF;
inline constexpr std::uint16_t kPropPib = 0x0104;
inline constexpr std::uint16_t kPropPibName = 0x0105;
inline constexpr std::uint16_t kPropFillColor = 0x0181;
inline constexpr std::uint16_t kPropLineColor = 0x01C0;

// The BIFF records that carry drawing data.
inline constexpr std::uint16_t kObjRecord = 0x005D;
inline constexpr std::uint16_t kMsoDrawingRecord = 0x00EC;

// Picture (BLIP) types as the picture store numbers them.
inline constexpr std::uint8_t kBlipEmpty = 0;
inline constexpr std::uint8_t kBlipEmf = 2;
inline constexpr std::uint8_t kBlipWmf = 3;
inline constexpr std::uint8_t kBlipPict = 4;
inline constexpr std::uint8_t kBlipJpeg = 5;
inline constexpr std::uint8_t kBlipPng = 6;
inline constexpr std::uint8_t kBlipDib = 7;

constexpr bool IsMetafile(std::uint8_t type) { return type >= kBlipEmf && type <= kBlipPict; }

// Shape ids come in blocks of this many, one block per DGG cluster.
inline constexpr std::uint32_t kShapeIdBlock = 1024;

// Bounds on hostile input. Every length read from a file is also checked
// against its container and against the bytes the source still holds before
// anything is allocated; these bound what no container check can.
//
// A compressed metafile inflates to exactly the size its header declares,
// which may not pass this, nor what deflate can make of the compressed bytes
// (at most 1032 bytes out per byte in).
inline constexpr std::size_t kMaxInflatedPicture = 64u << 20;
inline constexpr std::size_t kMaxDeflateRatio = 1032;
// A record of the drawing group that the engine does not interpret is kept
// raw up to this size.
inline constexpr std::uint32_t kMaxRawGroupRecord = 8224;
// Groups nested in groups, and drawings inside charts inside drawings, are
// read to these depths.
inline constexpr std::size_t kMaxShapeNesting = 32;
inline constexpr int kMaxDrawingNesting = 4;
// A loaded .bmp file may hold at most this many bytes.
inline constexpr std::size_t kMaxBmpFile = 0x7FFF;

}  // namespace xls

// A string table written to an in-memory BIFF8 record stream and read back,
// as the reader reads it (SST with its CONTINUE records).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "biff/SST2.h"
#include "biff/XLSStream2.h"

namespace xls {

// The SST and EXTSST records `sst` writes.
inline std::vector<std::uint8_t> WrittenSST(TSST2& sst) {
  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  sst.Write(s);
  s.Close();
  return mem.TakeBytes();
}

// Reads the SST at the start of `bytes` into the empty table `back`.
inline void ReadBackSST(const std::vector<std::uint8_t>& bytes, TSST2& back) {
  MemoryRawStream in(bytes);
  TXLSStream s;
  s.OpenOn(in, TExcelVersion::xvExcel97);
  TRecordHeader h;
  ASSERT_EQ(s.ReadHeader(h), 4u);
  back.BeginRead();
  back.Read(s, h);
  back.EndRead();
}

}  // namespace xls

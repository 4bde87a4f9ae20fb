// The live figures of the sixteen production lines.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

inline constexpr int kLineCount = 16;

struct TLineData {
  std::int32_t InputTotal = 0;  // InputCount + carried input total
  std::int32_t GoodTotal = 0;   // GoodCount + carried good total
  std::int32_t DefectTotal = 0;
  double DefectRate = 0;        // fraction
  QString TimeSpan;             // "hh:nn:ss--hh:nn:ss"
  QString WorkHours;            // two decimals
  std::int32_t InputCount = 0;  // as the board last reported them
  std::int32_t GoodCount = 0;
  std::int32_t ActualCapacity = 0;
};

using TLineDataArray = std::array<TLineData, kLineCount>;

// The reset a part-number change applies: numbers 0, no span, hours "0".
void ResetLineData(TLineData& line);

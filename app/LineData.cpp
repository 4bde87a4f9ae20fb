/*
 * Returns one line's figures to their starting state.
 */
#include "app/LineData.h"

void ResetLineData(TLineData& line) {
  // This alone would leave WorkHours empty.
  line = TLineData{};
  line.WorkHours = QStringLiteral("0");
}

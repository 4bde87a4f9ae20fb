/*
 * Formats a log entry as text; the reason is appended outside the fixed buffer, so its length is
 * not limited.
 */
#include "biff/ReadLog.h"

#include <cstdio>

namespace xls {

std::string TReadLogEntry::Text() const {
  char head[80];
  std::snprintf(head, sizeof head,
                "Record # %d, %.4X Offs: %.8X kept as read: ", static_cast<int>(RecordNumber),
                static_cast<unsigned>(Id), static_cast<unsigned>(Offset));
  return head + Reason;
}

}  // namespace xls

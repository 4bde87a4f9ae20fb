/*
 * Checks that engine messages reach the installed sink, and that a null sink brings back the
 * default, which writes UTF-8 text and a newline to stderr.
 */
#include "workbook/EngineMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace xls {
namespace {

TEST(EngineMessages, GoToTheInstalledSinkAndRestore) {
  std::vector<std::u16string> shown;
  MessageSink previous = SetMessageSink([&](std::u16string_view t) { shown.emplace_back(t); });
  ShowEngineMessage(kMsgNoFonts);
  ShowEngineMessage(SheetNameExistsMessage(u"Sheet1"));
  ShowEngineMessage(kMsgCannotWriteExcel21);
  // The sink captures shown by reference, so it has to be removed before the test returns. The
  // extra message then proves it is out of use.
  SetMessageSink(previous);
  ShowEngineMessage(u"not captured");
  EXPECT_EQ(shown,
            (std::vector<std::u16string>{u"No Fonts", u"Sheet name \"Sheet1\" allready exists",
                                         u"Can not write Excel 2.1/3.0 files"}));
}

TEST(EngineMessages, EmptySinkRestoresTheDefault) {
  SetMessageSink(nullptr);
  testing::internal::CaptureStderr();
  ShowEngineMessage(u"No Fonts 生产");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No Fonts 生产\n");
}

}  // namespace
}  // namespace xls

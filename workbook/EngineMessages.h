// The few conditions where the engine informs the user and goes on, instead of
// raising: "No Fonts", a refused sheet rename and "Can not write Excel 2.1/3.0
// files". The engine never opens a window; it hands the text to one
// process-wide sink that the application installs (a message box in the board,
// a capture in tests). Without a sink the text goes to stderr as UTF-8.
//
// The sink is called synchronously on the caller's thread (the GUI thread) and
// must not raise; the engine goes on after it returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace xls {

inline constexpr std::u16string_view kMsgNoFonts = u"No Fonts";
inline constexpr std::u16string_view kMsgCannotWriteExcel21 = u"Can not write Excel 2.1/3.0 files";

// "Sheet name "<name>" allready exists"
std::u16string SheetNameExistsMessage(std::u16string_view name);

using MessageSink = std::function<void(std::u16string_view text)>;

// Installs the sink and returns the previous one; an empty sink restores the
// stderr default.
MessageSink SetMessageSink(MessageSink sink);

// Shows one modal message through the installed sink.
void ShowEngineMessage(std::u16string_view text);

}  // namespace xls

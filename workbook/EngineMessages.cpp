/*
 * Passes engine texts to one replaceable sink: ShowEngineMessage calls what Sink() holds, and
 * SetMessageSink exchanges it.
 */
#include "workbook/EngineMessages.h"

#include <cstdio>
#include <utility>

#include "workbook/CodePage.h"

namespace xls {
namespace {

void StderrSink(std::u16string_view text) {
  const std::string utf8 = Utf16ToUtf8(text);
  std::fprintf(stderr, "%s\n", utf8.c_str());
}

// Built on first use, so a message shown during static initialisation already finds the stderr
// default.
MessageSink& Sink() {
  static MessageSink sink = StderrSink;
  return sink;
}

}  // namespace

std::u16string SheetNameExistsMessage(std::u16string_view name) {
  std::u16string text = u"Sheet name \"";
  text += name;
  text += u"\" allready exists";
  return text;
}

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink previous = std::move(Sink());
  // An empty function would throw when called, hence the default in its place.
  Sink() = sink ? std::move(sink) : MessageSink(StderrSink);
  return previous;
}

void ShowEngineMessage(std::u16string_view text) { Sink()(text); }

}  // namespace xls

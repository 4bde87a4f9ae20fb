// The board's message boxes: the default error box every slot falls back on, and the
// plain modal messages of the windows. Both go through one replaceable function so that
// tests can capture a box without a nested event loop.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

enum class TBoxKind : int { Message, Error };

// Shows a modal box with `text` over `parent` and returns when it is closed.
using MessageBoxFunction = std::function<void(QWidget* parent, const QString& text, TBoxKind kind)>;

// Replaces the box function; an empty function restores the QMessageBox one. Returns the
// previous function.
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function);

// A plain modal message ("主机端口打开失败!").
void ShowMessage(QWidget* parent, const QString& text);

// The default error box; a bare CR in the text (the engine's reader and writer
// put one after their position prefix) breaks the line. While one error box is
// open, further errors are dropped rather than stacked: a timer that keeps
// failing would otherwise open a box per tick, each in the nested loop of the
// last.
void ShowError(QWidget* parent, const QString& text);

// True while one of the program's boxes (message or error) is open.
bool MessageBoxOpen();

// Runs `body`; a std::exception escaping it is shown in the default error box. Returns
// false when the body raised. Nothing escapes into Qt's event dispatch.
template <typename Body>
bool Guarded(QWidget* parent, Body&& body) {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception& e) {
    ShowError(parent, QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(parent, QStringLiteral("Unknown error"));
  }
  return false;
}

/*
 * Routes messages and errors through one replaceable function, keeping a count of open boxes and a
 * flag for an open error. Both are plain globals without a lock, so calls belong on the GUI
 * thread.
 */
#include "app/ErrorBox.h"

#include <QMessageBox>
#include <QWidget>

#include "workbook/Exception.h"

namespace {

void DefaultBox(QWidget* parent, const QString& text, TBoxKind kind) {
  QMessageBox box(kind == TBoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  parent ? parent->windowTitle() : QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

MessageBoxFunction& BoxFunction() {
  static MessageBoxFunction function = DefaultBox;
  return function;
}

int open_boxes = 0;
bool error_open = false;

// Counts by scope, so a box function that throws still lowers the count.
class OpenBox {
 public:
  OpenBox() { ++open_boxes; }
  ~OpenBox() { --open_boxes; }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;
};

}  // namespace

MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function) {
  // The moved-from function has no dependable content, so the next line must assign it before
  // anyone calls it.
  MessageBoxFunction previous = std::move(BoxFunction());
  BoxFunction() = function ? std::move(function) : MessageBoxFunction(DefaultBox);
  return previous;
}

void ShowMessage(QWidget* parent, const QString& text) {
  OpenBox open;
  BoxFunction()(parent, text, TBoxKind::Message);
}

void ShowError(QWidget* parent, const QString& text) {
  if (error_open) return;
  error_open = true;
  // Clears the flag on an exception too; left set, it would suppress later errors.
  struct Reset {
    ~Reset() { error_open = false; }
  } reset;
  OpenBox open;
  // The engine's position prefix and its message on lines of their own.
  BoxFunction()(parent, QString::fromStdString(xls::MessageLines(text.toStdString())),
                TBoxKind::Error);
}

bool MessageBoxOpen() { return open_boxes > 0; }

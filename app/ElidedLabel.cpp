/*
 * Paints text that is too wide with an ellipsis fitted to the current contents width, leaving text
 * that fits to QLabel's own painting.
 */
#include "app/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

QString TElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TElidedLabel::sizeHint() const { return {minimumWidth(), QLabel::sizeHint().height()}; }

QSize TElidedLabel::minimumSizeHint() const {
  return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
  const QString shown = ShownText();
  // Equal strings mean nothing was cut, and an empty text takes this path too.
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shown, foregroundRole());
}

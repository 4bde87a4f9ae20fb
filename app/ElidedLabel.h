// A one-line label that shows a text too long for it cut with "…" at the end, rather
// than cut in the middle of a character at its edge. text() stays the whole text, and
// the label asks the layout for no more room than its minimum width.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // What the label shows at its present width.
  QString ShownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/*
 * Checks how a guarded call turns an exception into a message box. Each test puts a lambda that
 * collects the texts in place of the box, throws inside Guarded and compares the list. The
 * installed function outlives a test, so the previous one is kept and put back at the end.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "app/ErrorBox.h"

namespace {

TEST(ErrorBox, GuardedShowsTheExceptionsMessage) {
  QStringList shown;
  const auto previous =
      SetMessageBoxFunction([&](QWidget*, const QString& t, TBoxKind) { shown << t; });
  EXPECT_FALSE(
      Guarded(nullptr, [] { throw std::runtime_error("'x' is not a valid integer value"); }));
  EXPECT_TRUE(Guarded(nullptr, [] {}));
  EXPECT_EQ(shown, QStringList{QStringLiteral("'x' is not a valid integer value")});
  SetMessageBoxFunction(previous);
}

// The reader's position prefix and the message it carries stand on lines of
// their own, whatever the message is.
TEST(ErrorBox, TheEnginesPositionPrefixStandsOnALineOfItsOwn) {
  QStringList shown;
  const auto previous =
      SetMessageBoxFunction([&](QWidget*, const QString& t, TBoxKind) { shown << t; });
  Guarded(nullptr, [] {
    throw std::runtime_error(
        "Error on reading record # 2, 002F Offs: 0000004E\rFile is encrypted. Password required.");
  });
  Guarded(nullptr,
          [] { throw std::runtime_error("Error on writing record # 4\r\n\rdisk trouble"); });
  // The lone \r after the position becomes \n. In the second text the \r\n stays as it is and the
  // \r behind it becomes \n.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Error on reading record # 2, 002F Offs: 0000004E\n"
                                               "File is encrypted. Password required."),
                                QStringLiteral("Error on writing record # 4\r\n\ndisk trouble")}));
  SetMessageBoxFunction(previous);
}

TEST(ErrorBox, RepeatingErrorWhileABoxIsOpenDoesNotStack) {
  QStringList shown;
  int depth = 0;
  const auto previous = SetMessageBoxFunction([&](QWidget*, const QString& t, TBoxKind) {
    shown << t;
    EXPECT_TRUE(MessageBoxOpen());
    // A timer firing inside the box's loop fails again.
    if (++depth < 5)
      Guarded(nullptr, [] { throw std::runtime_error("List index out of bounds (0)"); });
  });
  // If boxes stacked, depth would let five through before the recursion ended. A count of one
  // shows that the inner failure was dropped.
  Guarded(nullptr, [] { throw std::runtime_error("List index out of bounds (0)"); });
  EXPECT_EQ(shown.size(), 1);
  EXPECT_FALSE(MessageBoxOpen());
  // Once the box is closed the next error shows again.
  Guarded(nullptr, [] { throw std::runtime_error("again"); });
  // This box's own inner failure is dropped too (depth is then 2), so the count grows by one.
  EXPECT_EQ(shown.size(), 2);
  SetMessageBoxFunction(previous);
}

}  // namespace

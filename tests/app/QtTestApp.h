// The widget tests share one QApplication, made before the first test runs.
#pragma once

class QWidget;

// Processes events until `condition` holds or `ms` milliseconds passed; returns the condition.
template <typename Condition>
bool WaitUntil(Condition condition, int ms = 5000);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <typename Condition>
bool WaitUntil(Condition condition, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

#pragma once
// Lets the event loop go idle once, as between two user actions: the commands' states follow the
// chart and Stopped.

#include <QEventLoop>
#include <QTimer>

inline void Idle() {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
}

#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs `act` on the modal screen of the given class once it is shown (the
// screens run their own event loop, so the test acts from a timer).
inline void whenShown(const char* className, std::function<void(QWidget*)> act, int tries = 400)
{
    QTimer::singleShot(10, qApp, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->inherits(className))
            act(w);
        else if (tries > 0)
            whenShown(className, act, tries - 1);
    });
}

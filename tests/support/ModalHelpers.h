#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs `act` on the modal screen of the given class once it is shown (the
// screens run their own event loop, so the test acts from a timer). When it
// does not come within about four seconds, the test fails and whatever modal
// window is open instead is closed, so the flow under test ends at once.
inline void whenShown(const char* className, std::function<void(QWidget*)> act, int tries = 400)
{
    QTimer::singleShot(10, qApp, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->inherits(className)) {
            act(w);
        } else if (tries > 0) {
            whenShown(className, act, tries - 1);
        } else {
            QTest::qFail(qPrintable(QStringLiteral("no %1 was shown%2")
                                        .arg(QLatin1String(className),
                                             w ? QStringLiteral(" (%1 is open)").arg(QLatin1String(w->metaObject()->className()))
                                               : QString())),
                         __FILE__, __LINE__);
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else if (w)
                w->close();
        }
    });
}

// Shows a window without a nested loop and waits until it has the keyboard.
inline bool showActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

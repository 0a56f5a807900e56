/*
 * Wraps one board window for the tests: a wall display (WallWindow at 1920x1080) or a terminal
 * (MainWindow at 1366x768), each built over its own workshop session and shown at construction.
 * Exactly one of the two pointers is set, and every accessor picks whichever exists, so a test
 * drives both kinds through one interface. start() must be called before reading panels, since it
 * begins the first load. ScopedVariable sets an environment variable for one scope.
 */
#pragma once

#include "BoardWait.h"

#include "app/MainWindow.h"
#include "app/WallWindow.h"
#include "widgets/BoardGrid.h"
#include "workshop/board/Session.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <memory>

// One of the two boards under test, as a person sees it.
class BoardUnderTest
{
public:
    BoardUnderTest(bool wall, const data::ConnectionSettings& settings)
        : m_session(wall ? QStringLiteral("painel") : QStringLiteral("quadro"))
    {
        // The settings go into the session's database before the window is built, so the first
        // connection uses them.
        m_session.db().setSettings(settings);
        if (wall) {
            m_wall = std::make_unique<WallWindow>(m_session);
            m_wall->resize(1920, 1080);
            m_wall->show();
        } else {
            m_main = std::make_unique<MainWindow>(m_session);
            m_main->resize(1366, 768);
            m_main->show();
        }
    }

    bool start()
    {
        if (m_wall) {
            m_wall->start();
            // True only when a first refresh lands within 20 s and the window did not fall into
            // stale mode.
            return QTest::qWaitFor([&] { return m_wall->loader()->completedRefreshes() > 0; }, 20000)
                && !m_wall->staleMode();
        }
        // The terminal connects and waits through the BoardWait helper instead.
        return connectAndWait(*m_main) && !m_main->staleMode();
    }

    WallWindow* wall() const { return m_wall.get(); }
    // Each of these falls back to m_main, which the constructor always sets when m_wall is not
    // set.
    bool stale() const { return m_wall ? m_wall->staleMode() : m_main->staleMode(); }
    QString bannerText() const { return m_wall ? m_wall->banner()->text() : m_main->banner()->text(); }
    workshop::BoardLoader* loader() const { return m_wall ? m_wall->loader() : m_main->loader(); }
    QTimer& minuteTimer() { return m_wall ? m_wall->refreshTimer() : m_main->refreshTimer(); }
    QTimer& probeTimer() { return m_wall ? m_wall->probeTimer() : m_main->probeTimer(); }

    // The texts of the panel of one service order: the accessible panel's
    // description on the terminal, what the wall display paints there; a
    // null string when no panel shows it.
    QString panel(qint64 order) const
    {
        if (m_wall) {
            // The index into rowsShown is the panel's index, so panelText(i) belongs to the
            // dataset row whose "numped" matches.
            const QList<int> rows = m_wall->rowsShown();
            for (int i = 0; i < rows.size(); ++i)
                if (m_wall->board().value(rows.at(i), QStringLiteral("numped")).toLongLong() == order)
                    return m_wall->panelText(i);
            return {};
        }
        // On the terminal the panels are matched by accessible name. For example, order 42 matches
        // the child named "O.S. 42", and the text returned is that child's description.
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(m_main->board());
        for (int i = 0; board && i < board->childCount(); ++i)
            if (board->child(i)->text(QAccessible::Name) == QStringLiteral("O.S. %1").arg(order))
                return board->child(i)->text(QAccessible::Description);
        return {};
    }

private:
    workshop::Session m_session;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<WallWindow> m_wall;
};

// Sets an environment variable for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    // The variable is unset, not put back to any value it had before.
    ~ScopedVariable() { qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the name passed in must outlive the object.
    const char* m_name;
};


#pragma once

#include "app/MainWindow.h"

#include <QTest>

// The board is read in the background: these wait until what a step asked
// for has landed in the datasets.

// Waits until a refresh started after `before` completed refreshes has ended
// and none is running or queued.
inline bool waitForBoard(MainWindow& w, int before, int timeoutMs = 20000)
{
    if (!w.loader())
        return false;
    return QTest::qWaitFor(
        [&] { return w.loader()->completedRefreshes() > before && !w.loader()->isRefreshing(); }, timeoutMs);
}

inline int refreshesSoFar(const MainWindow& w)
{
    return w.loader() ? w.loader()->completedRefreshes() : 0;
}

// Connects (first background refresh) and waits for it.
inline bool connectAndWait(MainWindow& w)
{
    const int before = refreshesSoFar(w);
    w.connectDatabase();
    return waitForBoard(w, before);
}

// F5-like refresh of both lists, waited for.
inline bool refreshAndWait(MainWindow& w)
{
    const int before = refreshesSoFar(w);
    w.refreshBoth();
    return waitForBoard(w, before);
}

// Waits for the plate filter's server answer (if any) to land.
inline bool waitForPlate(MainWindow& w, int timeoutMs = 20000)
{
    return w.loader() && QTest::qWaitFor([&] { return !w.loader()->isFiltering(); }, timeoutMs);
}

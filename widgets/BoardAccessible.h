#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace ui {

// Screen readers and automation see the painted board as a list of panels,
// each with its three actions as buttons ("O.S. 120 — Problemas"); pressing
// one asks for that action as a click on its picture does. Installed once,
// before the board is shown.
void installBoardAccessibility();

QAccessibleInterface* boardAccessibleFactory(const QString& className, QObject* object);

} // namespace ui

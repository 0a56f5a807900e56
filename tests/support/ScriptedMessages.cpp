/*
 * Records every box in order and answers questions from a queue that answer() fills; a question
 * met with an empty queue fails the test. The constructor installs the double and the destructor
 * reinstates the one it replaced, so nested doubles must be destroyed in reverse order.
 */
#include "ScriptedMessages.h"

#include <QTest>

ScriptedMessages::ScriptedMessages()
    : m_previous(ui::installMessages(this))
{
}

ScriptedMessages::~ScriptedMessages()
{
    ui::installMessages(m_previous);
}

bool ScriptedMessages::ask(const QString& text, const QString& caption)
{
    m_shown.push_back({QStringLiteral("ask"), text, caption});
    // An unscripted question is still recorded, counted in m_unexpected and answered No.
    if (m_answers.empty()) {
        ++m_unexpected;
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
        return false;
    }
    const bool a = m_answers.front();
    m_answers.pop_front();
    return a;
}

void ScriptedMessages::warn(const QString& text, const QString& caption)
{
    m_shown.push_back({QStringLiteral("warn"), text, caption});
}

void ScriptedMessages::inform(const QString& text, const QString& caption)
{
    m_shown.push_back({QStringLiteral("inform"), text, caption});
}

void ScriptedMessages::error(const QString& text, const QString& caption)
{
    m_shown.push_back({QStringLiteral("error"), text, caption});
}

QStringList ScriptedMessages::texts() const
{
    QStringList l;
    for (const Shown& s : m_shown)
        l << s.text;
    return l;
}

QStringList ScriptedMessages::texts(const QString& kind) const
{
    QStringList l;
    for (const Shown& s : m_shown)
        if (s.kind == kind)
            l << s.text;
    return l;
}

void ScriptedMessages::clear()
{
    m_shown.clear();
    // Unused answers and the count go too, not only the record.
    m_answers.clear();
    m_unexpected = 0;
}

#pragma once

#include "widgets/Messages.h"

#include <QStringList>
#include <deque>

// A message-box double for tests: answers the questions it was told to
// expect, records every box, and fails the test on a question it did not
// expect. While none is installed, every box fails the test (NoMessageBoxes).
class ScriptedMessages : public ui::Messages
{
public:
    struct Shown
    {
        QString kind; // "ask", "warn", "inform", "error"
        QString text;
        QString caption;
    };

    ScriptedMessages();
    ~ScriptedMessages() override;

    // Queues the answer to the next question (true = Yes).
    void answer(bool yes) { m_answers.push_back(yes); }

    bool ask(const QString& text, const QString& caption) override;
    void warn(const QString& text, const QString& caption) override;
    void inform(const QString& text, const QString& caption) override;
    void error(const QString& text, const QString& caption) override;

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    QStringList texts(const QString& kind) const;
    int unansweredQuestions() const { return m_unexpected; }
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }
    void clear();

private:
    ui::Messages* m_previous;
    std::deque<bool> m_answers;
    QList<Shown> m_shown;
    int m_unexpected = 0;
};

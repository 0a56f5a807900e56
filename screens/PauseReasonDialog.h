#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// Asks why a repair is paused: one of the fixed reasons, and a few words
// more if the mechanic wants. Only collects; the work screen acts.
class PauseReasonDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PauseReasonDialog(QWidget* parent = nullptr);

    QString chosen() const;
    QString typed() const;
    // The reason as the log row ends with it.
    QString reasonText() const;

    static constexpr int MaxTyped = 60;

private:
    QComboBox* m_reasons;
    QLineEdit* m_typed;
};

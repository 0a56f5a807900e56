#pragma once

#include <QValidator>

namespace ui {

// Forces the case of what is typed into a line edit. Each character is
// turned on its own, one for one, so that the box's length limit counts the
// characters as they were typed (a "ß" stays one).
class CaseValidator : public QValidator
{
public:
    enum class Case { Upper, Lower };

    explicit CaseValidator(Case c, QObject* parent = nullptr)
        : QValidator(parent)
        , m_case(c)
    {
    }

    State validate(QString& input, int&) const override
    {
        for (QChar& ch : input)
            ch = m_case == Case::Upper ? ch.toUpper() : ch.toLower();
        return Acceptable;
    }

private:
    Case m_case;
};

} // namespace ui

#pragma once

#include <QString>
#include <QVariant>

namespace workshop {

// A key of the garage's rows as the terminal handles it: a whole number
// above 0 that fits the columns (BIGINT), read once where it enters (a click
// on a board row, a row read, a typed text) and carried as a number from
// there on. One that could not be read is kept as "none": isValid() says so,
// and value() reads 0, which no row has.
template <typename Tag>
class Identifier
{
public:
    Identifier() = default;
    explicit Identifier(qint64 value)
        : m_value(value > 0 ? value : 0)
    {
    }

    // From a text: blanks around are dropped, then only digits are taken.
    // Empty, a sign, any other character, zero, or a number past the
    // columns' range read as none.
    static Identifier parse(const QString& text);
    // From a value read from a row or a dataset's parameter: a whole
    // number, or a text as parse() reads it. NULL and anything else read as
    // none.
    static Identifier fromValue(const QVariant& value);

    bool isValid() const { return m_value > 0; }
    qint64 value() const { return m_value; }
    // The number as a statement binds it (0 when none).
    QVariant bound() const { return QVariant(m_value); }
    // The digits, as the log and the screens write it; empty when none.
    QString text() const { return isValid() ? QString::number(m_value) : QString(); }

    friend bool operator==(const Identifier& a, const Identifier& b) { return a.m_value == b.m_value; }
    friend bool operator<(const Identifier& a, const Identifier& b) { return a.m_value < b.m_value; }

private:
    qint64 m_value = 0;
};

// A service order's number (pedido.numped).
using OrderNumber = Identifier<struct OrderNumberTag>;
// A problem item's code (problemaitens.codproblema).
using ProblemCode = Identifier<struct ProblemCodeTag>;

namespace detail {
// The number a text or a value holds under the rules above; 0 for none.
qint64 parseKey(const QString& text);
qint64 keyOfValue(const QVariant& value);
} // namespace detail

template <typename Tag>
Identifier<Tag> Identifier<Tag>::parse(const QString& text)
{
    return Identifier(detail::parseKey(text));
}

template <typename Tag>
Identifier<Tag> Identifier<Tag>::fromValue(const QVariant& value)
{
    return Identifier(detail::keyOfValue(value));
}

} // namespace workshop

/*
 * Checks how order numbers and problem codes are read from text and from query values. Only a
 * whole number from 1 up to the largest signed 64-bit value counts; any other input reads as none,
 * with value 0. Each data function feeds rows to its slot, which checks value, validity, text and
 * bound value together, and that ProblemCode reads alike.
 */
#include "workshop/Identifiers.h"

#include <QTest>

using namespace workshop;
using namespace Qt::StringLiterals;

// Order numbers and problem codes are read once where they enter: what reads
// as a key, and what reads as none.
class tst_Identifiers : public QObject
{
    Q_OBJECT

private slots:
    void fromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value"); // 0: none
        QTest::newRow("digits") << u"500"_s << qint64(500);
        QTest::newRow("blanks around") << u" 500\t"_s << qint64(500);
        QTest::newRow("leading zeros") << u"000123"_s << qint64(123);
        // 9223372036854775807 is the largest qint64; the "past BIGINT" row adds one, which must
        // read as none rather than wrap.
        QTest::newRow("largest BIGINT") << u"9223372036854775807"_s << qint64(9223372036854775807LL);
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("blanks only") << u"   "_s << qint64(0);
        QTest::newRow("zero") << u"0"_s << qint64(0);
        QTest::newRow("zeros") << u"00000000000"_s << qint64(0);
        // A sign of either kind is refused, so "-5" and "+5" both give none.
        QTest::newRow("negative") << u"-5"_s << qint64(0);
        QTest::newRow("plus sign") << u"+5"_s << qint64(0);
        QTest::newRow("letters around digits") << u"OS 500"_s << qint64(0);
        QTest::newRow("blank inside") << u"5 00"_s << qint64(0);
        QTest::newRow("decimal") << u"5.0"_s << qint64(0);
        QTest::newRow("thousands separator") << u"1.500"_s << qint64(0);
        QTest::newRow("non-ASCII digits") << u"\u0665\u0660\u0660"_s << qint64(0);
        QTest::newRow("past BIGINT") << u"9223372036854775808"_s << qint64(0);
        QTest::newRow("far too long") << QString(40, u'9') << qint64(0);
    }

    void fromText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const OrderNumber n = OrderNumber::parse(text);
        QCOMPARE(n.value(), value);
        QCOMPARE(n.isValid(), value > 0);
        // The text is the plain number, so "000123" gives "123"; a none gives a null QString.
        QCOMPARE(n.text(), value > 0 ? QString::number(value) : QString());
        // Even a none binds as a qint64 holding 0, not as an invalid variant.
        QCOMPARE(n.bound(), QVariant(value));
        // Both kinds read alike.
        QCOMPARE(ProblemCode::parse(text).value(), value);
    }

    void fromValue_data()
    {
        QTest::addColumn<QVariant>("v");
        QTest::addColumn<qint64>("value");
        QTest::newRow("int") << QVariant(500) << qint64(500);
        QTest::newRow("long long") << QVariant(qint64(5000000000LL)) << qint64(5000000000LL);
        QTest::newRow("unsigned") << QVariant(500u) << qint64(500);
        QTest::newRow("text") << QVariant(u"500"_s) << qint64(500);
        QTest::newRow("bytes") << QVariant(QByteArray("500")) << qint64(500);
        // A double counts only when whole: 500.0 gives 500, while 5.5 below gives none.
        QTest::newRow("whole double") << QVariant(500.0) << qint64(500);
        // A typed null qint64, as a NULL column comes back, reads as none like an invalid variant.
        QTest::newRow("NULL") << QVariant(QMetaType::fromType<qint64>()) << qint64(0);
        QTest::newRow("invalid") << QVariant() << qint64(0);
        QTest::newRow("zero") << QVariant(0) << qint64(0);
        QTest::newRow("negative") << QVariant(-3) << qint64(0);
        QTest::newRow("fraction") << QVariant(5.5) << qint64(0);
        QTest::newRow("unsigned past BIGINT") << QVariant(quint64(9223372036854775808ULL)) << qint64(0);
        QTest::newRow("text with letters") << QVariant(u"OS500"_s) << qint64(0);
        // true is refused even though it converts to 1.
        QTest::newRow("bool") << QVariant(true) << qint64(0);
    }

    void fromValue()
    {
        QFETCH(QVariant, v);
        QFETCH(qint64, value);
        QCOMPARE(OrderNumber::fromValue(v).value(), value);
        QCOMPARE(ProblemCode::fromValue(v).isValid(), value > 0);
    }

    void numbersBelowOneAreNone()
    {
        QVERIFY(!OrderNumber(0).isValid());
        QVERIFY(!OrderNumber(-7).isValid());
        // A negative given to the constructor is clamped, so value() reports 0, not -7.
        QCOMPARE(OrderNumber(-7).value(), qint64(0));
        // A constructed number equals the one parsed from the same digits, and numbers order by
        // value.
        QVERIFY(OrderNumber(7) == OrderNumber::parse(u"7"_s));
        QVERIFY(OrderNumber(7) < OrderNumber(8));
        QVERIFY(!OrderNumber().isValid());
    }
};

// Runs under a core application, since no widgets are used.
QTEST_GUILESS_MAIN(tst_Identifiers)
#include "tst_identifiers.moc"

// Qt's own texts in Portuguese: the buttons of a real question box, the
// other boxes' OK, the context menu of a text box and the standard dialog
// buttons, whatever the system's language.
#include "ModalHelpers.h"
#include "widgets/Messages.h"
#include "widgets/Translations.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QStringList buttonTexts(QWidget* box)
{
    QStringList out;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->isVisible())
            out << QString(b->text()).remove(u'&');
    out.sort();
    return out;
}

} // namespace

class TestPortuguese : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The system speaks English; the terminal still speaks Portuguese.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(ui::loadPortugueseTranslations(*qApp));
        // The one test program that shows real message boxes: each is
        // answered by whenShown(), which closes it and fails the test when it
        // is not the box expected.
        ui::installMessages(nullptr);
    }

    void questionReadsSimAndNao()
    {
        QStringList seen;
        whenShown("QMessageBox", [&seen](QWidget* w) {
            seen = buttonTexts(w);
            auto* box = static_cast<QMessageBox*>(w);
            QVERIFY(box->button(QMessageBox::Yes));
            box->button(QMessageBox::Yes)->click();
        });
        const bool yes = ui::messages().ask(u"Deseja INICIAR o serviço agora?"_s, u"Atenção"_s);
        QVERIFY(yes);
        QCOMPARE(seen, (QStringList{u"Não"_s, u"Sim"_s}));

        whenShown("QMessageBox", [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
        QVERIFY(!ui::messages().ask(u"Deseja FINALIZAR o serviço agora?"_s, u"Atenção"_s));
    }

    void otherBoxesReadOk()
    {
        QStringList seen;
        whenShown("QMessageBox", [&seen](QWidget* w) {
            seen = buttonTexts(w);
            static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
        ui::messages().warn(u"Senha ou login errado."_s, u"Informação"_s);
        QCOMPARE(seen, QStringList{u"OK"_s});
    }

    void textBoxContextMenu()
    {
        QLineEdit edit(u"texto"_s);
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList actions;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                actions << a->text().section(u'\t', 0, 0).remove(u'&');
        for (const QString& expected : {u"Copiar"_s, u"Colar"_s, u"Recortar"_s, u"Desfazer"_s})
            QVERIFY2(actions.contains(expected), qPrintable(actions.join(u", "_s)));
    }

    void dialogButtons()
    {
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
        QCOMPARE(QString(buttons.button(QDialogButtonBox::Cancel)->text()).remove(u'&'), u"Cancelar"_s);
        QCOMPARE(QString(buttons.button(QDialogButtonBox::Close)->text()).remove(u'&'), u"Fechar"_s);
    }
};

QTEST_MAIN(TestPortuguese)
#include "tst_portuguese.moc"

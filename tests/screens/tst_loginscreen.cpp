// The login dialog offscreen against a real server: keys and focus, the
// forced case and length of the two boxes, leaving the password as the way
// the check runs, wrong credentials, refusal, cancel and errors.
#include "ModalHelpers.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "data/AppLog.h"
#include "screens/LoginDialog.h"
#include "workshop/login/LoginThrottle.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Each test builds its own LoginDialog on the shared session and reads the session's last login
// afterwards; init stores a placeholder user first, so a CODUSUARIO of "0" after a test means no
// check stored anyone.
class TestLoginScreen : public QObject
{
    Q_OBJECT

    TestDatabase* m_db = nullptr;
    // Created in initTestCase after the test database and deleted before it, so its connection
    // never outlives the schema it was opened on.
    workshop::Session* m_session = nullptr;

    // Stores a user whose CODUSUARIO is "0" as the last login; runs before every test and again
    // between the two logins of takeOverLoginAssignsTheOrder, so each login's effect can be seen
    // on its own.
    void primeContext()
    {
        workshop::UserContext nobody;
        nobody.CODUSUARIO = QStringLiteral("0");
        m_session->setLastLogin(nobody);
    }

    // Shows the dialog and waits until it has the keyboard, with the focus
    // in the name box.
    static bool showReady(LoginDialog& dlg)
    {
        // Both parts must hold: keys typed before the focus lands in the name box would reach
        // another widget and the test would check the wrong text.
        return showActive(dlg) && QApplication::focusWidget() == dlg.nameEdit();
    }

    // keyClicks takes ASCII only; other letters go as key events with text.
    static void type(QWidget* w, const QString& text)
    {
        // Characters below 128 go through keyClick as Latin-1; others, such as the 'ã' of "maria
        // joão" or 'ß', go as Key_unknown events carrying the character as text, so the box
        // receives them as typed input.
        for (QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(w, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

private slots:
    void initTestCase()
    {
        // One database for the whole case: the rows seeded here are shared by every test, so tests
        // that change rows put them back.
        m_db = new TestDatabase(QStringLiteral("vt_loginscreen"));
        REQUIRE_DB(*m_db);
        m_db->exec(QStringLiteral("insert into cadperfil (codperfil, nomeperfil) values (1, 'MECANICO')"));
        m_db->exec(QStringLiteral("insert into cadfunc values (10, 'Maria', NULL)"));
        // MARIA and NEGADO differ only in the last column, 'S' against 'N';
        // refusedUserEndsTheProgram relies on NEGADO's correct password still being refused.
        m_db->exec(QStringLiteral("insert into cadusuario values (1, 'MARIA', 'abc', 1, NULL, 10, 'S'),"
                                  "(40, 'NEGADO', 'n1', 1, NULL, 10, 'N')"));
        // Company 5 is where the CODFILIAL "5" checked after a good login comes from;
        // databaseErrorIsReportedAndTheDialogEnds renames this table to make that lookup fail.
        m_db->exec(QStringLiteral("insert into cadempresa (codempresa, Apelido, fantasia) values (5, 'Matriz', '')"));
        m_session = new workshop::Session(QStringLiteral("tst_loginscreen"));
        m_session->db().setSettings(m_db->settings());
        // Every test logs in through this connection, so a failed open stops the case here.
        QVERIFY(m_session->db().open());
    }

    void cleanupTestCase()
    {
        delete m_session;
        delete m_db;
    }

    void init() { primeContext(); }

    void layout()
    {
        LoginDialog dlg(*m_session);
        // The buttons sit at y 171 or lower down, outside the 385x171 window, so the dialog is
        // driven by keys and focus, not by clicking OK.
        QCOMPARE(dlg.size(), QSize(385, 171));
        QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Quorvane - Sistema de Gerenciamento de Autorizada"));
        QCOMPARE(dlg.nameEdit()->objectName(), QStringLiteral("ValorNome"));
        QCOMPARE(dlg.passwordEdit()->echoMode(), QLineEdit::Password);
        // Both buttons below the visible area.
        QVERIFY(dlg.okButton()->y() >= 171);
        QVERIFY(dlg.cancelButton()->y() >= 171);
        QCOMPARE(dlg.okButton()->text(), QStringLiteral("OK"));
        QCOMPARE(dlg.cancelButton()->text(), QStringLiteral("Cancelar"));
    }

    // A screen reader names both boxes, and never reads the password out.
    void screenReaderNames()
    {
        LoginDialog dlg(*m_session);
        QVERIFY(showReady(dlg));
        QAccessibleInterface* name = QAccessible::queryAccessibleInterface(dlg.nameEdit());
        QAccessibleInterface* password = QAccessible::queryAccessibleInterface(dlg.passwordEdit());
        QCOMPARE(name->role(), QAccessible::EditableText);
        QCOMPARE(name->text(QAccessible::Name), QStringLiteral("Usuário"));
        QCOMPARE(password->text(QAccessible::Name), QStringLiteral("Senha"));
        // The password is typed for real so the accessible Value and Name below are read while the
        // box holds it.
        type(dlg.passwordEdit(), QStringLiteral("abc123"));
        QCOMPARE(dlg.passwordEdit()->text(), QStringLiteral("abc123"));
        QVERIFY(!password->text(QAccessible::Value).contains(QStringLiteral("abc")));
        QVERIFY(!password->text(QAccessible::Name).contains(QStringLiteral("abc")));
    }

    void enterInNameMovesToPassword()
    {
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QVERIFY(showReady(dlg));
        type(dlg.nameEdit(), QStringLiteral("maria"));
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg.passwordEdit());
        // No check runs: no message comes, and the dialog stays.
        QVERIFY(!QTest::qWaitFor([&] { return !msgs.shown().isEmpty() || !dlg.isVisible(); }, 100));
        // Still the placeholder from init: Return in the name box stored no user.
        QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));
    }

    void typingIsCasedAndCut_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // The name box upper-cases and keeps 15 characters: "abcdefghijklmnopq" has 17, so
        // "ABCDEFGHIJKLMNO" remains; 'ß' stays one character instead of becoming "SS".
        QTest::newRow("name upper case") << "ValorNome" << "maria joão" << "MARIA JOÃO";
        QTest::newRow("name at most 15") << "ValorNome" << "abcdefghijklmnopq" << "ABCDEFGHIJKLMNO";
        QTest::newRow("name sharp s stays one character") << "ValorNome" << "straße" << "STRAßE";
        // The password box lower-cases and keeps 7: "ABCDEFGHIJ" becomes "abcdefg".
        QTest::newRow("password lower case") << "ValorSenha" << "AbC" << "abc";
        QTest::newRow("password at most 7") << "ValorSenha" << "ABCDEFGHIJ" << "abcdefg";
    }

    void typingIsCasedAndCut()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        LoginDialog dlg(*m_session);
        // The box is found by the object name in the data row; the QVERIFY stops the row before
        // typing if no box has that name.
        auto* edit = dlg.findChild<QLineEdit*>(box);
        QVERIFY(edit);
        type(edit, typed);
        QCOMPARE(edit->text(), expected);
    }

    // Every way of leaving the password box runs the check once.
    void wrongPasswordKeepsTheDialogOpen_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Enter") << 0;
        QTest::newRow("Tab") << 1;
        QTest::newRow("click into the name") << 2;
    }

    void wrongPasswordKeepsTheDialogOpen()
    {
        QFETCH(int, way);
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        QVERIFY(showReady(dlg));
        type(dlg.nameEdit(), QStringLiteral("maria"));
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        type(dlg.passwordEdit(), QStringLiteral("abd"));
        // Enter, Tab and a click into the name box each take the focus out of the password box,
        // which is what starts the check.
        if (way == 0)
            QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        else if (way == 1)
            QTest::keyClick(dlg.passwordEdit(), Qt::Key_Tab);
        else
            QTest::mouseClick(dlg.nameEdit(), Qt::LeftButton);
        QTRY_COMPARE(msgs.shown().size(), 1);
        // One check, one message: a second one does not follow.
        QVERIFY(!QTest::qWaitFor([&] { return msgs.shown().size() > 1; }, 100));
        QCOMPARE(msgs.shown().at(0).kind, QStringLiteral("warn"));
        QCOMPARE(msgs.shown().at(0).text, QStringLiteral("Senha ou login errado."));
        QCOMPARE(msgs.shown().at(0).caption, QStringLiteral("Informação"));
        // After a refusal the password is cleared, the name kept and the focus sent back to the
        // name box, ready for the next try.
        QCOMPARE(dlg.passwordEdit()->text(), QString());
        QCOMPARE(dlg.nameEdit()->text(), QStringLiteral("MARIA"));
        QCOMPARE(QApplication::focusWidget(), dlg.nameEdit());
        QVERIFY(dlg.isVisible());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));

        // A second try with the right password gets in.
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        type(dlg.passwordEdit(), QStringLiteral("ABC"));
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("MARIA"));
        QCOMPARE(m_session->lastLogin().CODFILIAL, QStringLiteral("5"));
    }

    // Three wrong passwords in a row for a name, and the next try for it
    // waits 2 s, counted down in the dialog; a try before the end is not
    // checked at all; once over, the right password gets in and clears the
    // count. Each refused try is logged with the name, never the password.
    // A fake clock: nothing here really waits.
    void wrongPasswordsMakeTheNextTryWait()
    {
        // A fake clock in milliseconds: the throttle reads this variable, and the test moves time
        // on by adding to it.
        qint64 now = 0;
        workshop::LoginThrottle throttle([&now] { return now; });
        const qint64 logBefore = QFileInfo(applog::path()).size();
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        // The throttle is declared before the dialog, so it is destroyed after it and the dialog
        // never holds a dangling pointer.
        dlg.setThrottle(&throttle);
        QSignalSpy finished(&dlg, &QDialog::finished);
        QVERIFY(showReady(dlg));
        // Each try starts from the name box and presses Return, since after a refusal the focus is
        // back in the name box.
        auto tryPassword = [&](const QString& password) {
            dlg.nameEdit()->setFocus();
            QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
            type(dlg.passwordEdit(), password);
            QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        };
        type(dlg.nameEdit(), QStringLiteral("maria"));
        for (int i = 1; i <= 3; ++i) {
            tryPassword(QStringLiteral("zzz9"));
            // Each try waits for its own message before the next, so three tries give exactly
            // three refusals in order.
            QTRY_COMPARE(msgs.shown().size(), i);
        }
        QCOMPARE(msgs.texts(), QStringList(3, QStringLiteral("Senha ou login errado.")));
        QLabel* wait = dlg.findChild<QLabel*>(QStringLiteral("lblEspera"));
        QVERIFY(wait);
        QVERIFY(wait->isVisible());
        QCOMPARE(wait->text(), QStringLiteral("Muitas senhas erradas para este usuário. Aguarde 2 s para tentar de novo."));

        // Before the end, even the right password is not checked.
        now += 1200;
        // With a fake clock nothing moves the countdown by itself; refreshWait makes the dialog
        // read the clock again.
        dlg.refreshWait();
        QCOMPARE(wait->text(), QStringLiteral("Muitas senhas erradas para este usuário. Aguarde 1 s para tentar de novo."));
        tryPassword(QStringLiteral("abc"));
        QVERIFY(!QTest::qWaitFor([&] { return msgs.shown().size() > 3 || finished.count() > 0; }, 200));
        QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));
        QCOMPARE(dlg.passwordEdit()->text(), QString());
        // Still 3: a try made during the wait is neither checked nor counted as a failure.
        QCOMPARE(throttle.failures(QStringLiteral("MARIA")), 3);

        // Another name has its own count: no wait shown for it.
        dlg.nameEdit()->setText(QStringLiteral("CARLOS"));
        QVERIFY(wait->isHidden());
        dlg.nameEdit()->setText(QStringLiteral("MARIA"));
        QVERIFY(wait->isVisible());

        // 1200 + 800 = 2000 ms: the wait is over and the label hides.
        now += 800;
        dlg.refreshWait();
        QVERIFY(wait->isHidden());
        tryPassword(QStringLiteral("abc"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("MARIA"));
        // The successful login resets MARIA's failure count to 0.
        QCOMPARE(throttle.failures(QStringLiteral("MARIA")), 0);

        QFile log(applog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(logBefore);
        const QString all = QString::fromUtf8(log.readAll());
        // The third line, marked "(3ª seguida)", also contains this text, so the count of 3
        // includes it.
        QCOMPARE(all.count(QStringLiteral("login recusado: usuário MARIA, senha ou login errado")), 3);
        QVERIFY(all.contains(QStringLiteral("login recusado: usuário MARIA, senha ou login errado (3ª seguida)")));
        QCOMPARE(all.count(QStringLiteral("login recusado: usuário MARIA, tentativa antes do fim da espera (1 s "
                                          "restantes)")),
                 1);
        // The refused password typed three times never appears in the log.
        QVERIFY(!all.contains(QStringLiteral("zzz9")));
    }

    void escCancels_data()
    {
        QTest::addColumn<bool>("inPassword");
        QTest::newRow("in the name") << false;
        QTest::newRow("in the password, right password typed") << true;
    }

    void escCancels()
    {
        QFETCH(bool, inPassword);
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        QVERIFY(showReady(dlg));
        type(dlg.nameEdit(), QStringLiteral("maria"));
        QWidget* where = dlg.nameEdit();
        if (inPassword) {
            QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
            type(dlg.passwordEdit(), QStringLiteral("abc"));
            where = dlg.passwordEdit();
        }
        QTest::keyClick(where, Qt::Key_Escape);
        // Checked without waiting: Escape ends the dialog at once, from either box.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        // Cancelling never runs the check, not even by leaving the password.
        QVERIFY(!QTest::qWaitFor([&] { return !msgs.shown().isEmpty(); }, 100));
        QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));
        QCOMPARE(m_session->lastLogin().USUARIO, QString());
    }

    void refusedUserEndsTheProgram()
    {
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        // A refused user makes the session ask for the program to end, beyond closing the dialog.
        QSignalSpy terminate(m_session, &workshop::Session::terminateRequested);
        QVERIFY(showReady(dlg));
        type(dlg.nameEdit(), QStringLiteral("negado"));
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        type(dlg.passwordEdit(), QStringLiteral("n1"));
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE(finished.count(), 1);
        // 0 is the value of QDialog::Rejected.
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QCOMPARE(terminate.count(), 1);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.shown().at(0).kind, QStringLiteral("warn"));
        // The text uses \r as its line breaks and is compared exactly.
        QCOMPARE(msgs.shown().at(0).text,
                 QStringLiteral("Você está cadastrado no sistema, mas, não \rpossui autorização para usá-lo neste "
                                "momento. \r\rConsulte o administrador do sistema."));
        QCOMPARE(msgs.shown().at(0).caption, QStringLiteral("Login não autorizado"));
        QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));
        QCOMPARE(m_session->lastLogin().USUARIO, QString());
    }

    void databaseErrorIsReportedAndTheDialogEnds()
    {
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        QVERIFY(showReady(dlg));
        // The password still matches, so only the company lookup that follows it fails.
        m_db->exec(QStringLiteral("rename table cadempresa to cadempresa_fora"));
        type(dlg.nameEdit(), QStringLiteral("maria"));
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        type(dlg.passwordEdit(), QStringLiteral("abc"));
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE(finished.count(), 1);
        // Renamed back right after the dialog ends and before the checks, so later tests find the
        // table again.
        m_db->exec(QStringLiteral("rename table cadempresa_fora to cadempresa"));
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 1);
        // Stored before the failing company lookup.
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("MARIA"));
        // Fields filled after the company lookup keep their defaults: CODBOX "0" and an empty
        // CODFILIAL.
        QCOMPARE(m_session->lastLogin().CODBOX, QStringLiteral("0"));
        QCOMPARE(m_session->lastLogin().CODFILIAL, QString());
    }

    // An error box never shows the database password, nor the forms a
    // server message quotes it in; the log line is blanked the same way.
    void errorBoxNeverShowsThePassword()
    {
        ScriptedMessages msgs;
        // The registered secret is ab'c\d once the C++ escapes are removed.
        applog::addSecret(QStringLiteral("ab'c\\d"));
        // At run time the text quotes the secret three ways: SQL-doubled (ab''c\\d),
        // backslash-escaped (ab\'c\\d) and raw; each is replaced by *** in the box and in the log.
        ui::reportError(QStringLiteral("near 'ab''c\\\\d' at line 1; near 'ab\\'c\\\\d'; ab'c\\d"));
        QCOMPARE(msgs.texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("near '***' at line 1; near '***'; ***")});
        QFile log(applog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(log.readAll());
        QVERIFY(all.contains(QStringLiteral("near '***' at line 1; near '***'; ***")));
        // Only the head of each form is searched, so even a partly masked secret fails the check.
        for (const char* form : {"ab'c", "ab''c", "ab\\'c"})
            QVERIFY(!all.contains(QLatin1String(form)));
    }

    // From the take-over screen, the login itself makes the user the
    // order's technician (on the actions' connection now) and says so to
    // its opener; a second login for the same order changes nothing.
    void takeOverLoginAssignsTheOrder()
    {
        // Technician 0 leaves the order free to take; after the first login it must hold 10,
        // MARIA's employee code.
        m_db->exec(QStringLiteral("insert into pedido (numped, tipoos, status, codfuncTecnico) values (500, 'S', 'A', 0)"));
        ScriptedMessages msgs;
        QWidget opener;
        // The callback given to whenShown types name and password into the dialog showLogin opens;
        // showLogin returns whether the login took the order over.
        auto logIn = [&] {
            whenShown("LoginDialog", [](QWidget* w) {
                auto* dlg = static_cast<LoginDialog*>(w);
                type(dlg->nameEdit(), QStringLiteral("maria"));
                QTest::keyClick(dlg->nameEdit(), Qt::Key_Return);
                type(dlg->passwordEdit(), QStringLiteral("abc"));
                QTest::keyClick(dlg->passwordEdit(), Qt::Key_Return);
            });
            return showLogin(*m_session, &opener, workshop::OrderNumber(500)).tookOver;
        };
        const bool first = logIn();
        // Read between the two logins, so the value reflects the first one only.
        const qint64 technician = m_db->scalar(QStringLiteral("select codfuncTecnico from pedido where numped=500")).toLongLong();
        // Resets the last login so the second login has to store MARIA again on its own.
        primeContext();
        const bool second = logIn();
        // Order 500 is deleted before the checks so showLoginDestroysTheDialog, which also names
        // order 500, does not find it.
        m_db->exec(QStringLiteral("delete from pedido where numped=500"));
        QVERIFY(first);
        QCOMPARE(technician, qint64(10));
        // The order already has MARIA as technician, so the second login takes nothing over.
        QVERIFY(!second);
        QCOMPARE(m_session->lastLogin().CODFUNC, QStringLiteral("10"));
        QVERIFY(msgs.shown().isEmpty());
    }

    void showLoginDestroysTheDialog()
    {
        ScriptedMessages msgs;
        QWidget opener;
        QPointer<LoginDialog> seen;
        bool visible = false;
        // A zero-delay timer fires once the event loop runs again, inside showLogin's modal wait,
        // where it records the open dialog and cancels it with Escape.
        QTimer::singleShot(0, [&seen, &visible] {
            seen = qobject_cast<LoginDialog*>(QApplication::activeModalWidget());
            visible = seen && seen->isVisible();
            if (seen)
                QTest::keyClick(seen->nameEdit(), Qt::Key_Escape);
        });
        // Cancelled, so showLogin returns no user.
        QVERIFY(!showLogin(*m_session, &opener, workshop::OrderNumber(500)).user);
        // It was there while shown, and is destroyed now.
        QVERIFY(visible);
        // QPointer becomes null only when the object is destroyed, so this proves deletion, not
        // mere hiding.
        QVERIFY(seen.isNull());
        QVERIFY(opener.findChildren<LoginDialog*>().isEmpty());
        QVERIFY(msgs.shown().isEmpty());
    }
};

// Runs initTestCase, then every test with init before it (once per data row for the _data tests),
// then cleanupTestCase.
QTEST_MAIN(TestLoginScreen)
#include "tst_loginscreen.moc"

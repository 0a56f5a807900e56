// Linked into every test program: no test ever shows a real message box.
// Until a test installs its scripted double, and after the double is gone,
// a box fails the test instead of waiting for a click nobody gives.
#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QTest>

namespace {

class NoMessageBoxes : public ui::Messages
{
public:
    bool ask(const QString& text, const QString&) override { return unexpected("question", text); }
    void warn(const QString& text, const QString&) override { unexpected("warning", text); }
    void inform(const QString& text, const QString&) override { unexpected("information", text); }
    void error(const QString& text, const QString&) override { unexpected("error", text); }

private:
    static bool unexpected(const char* kind, const QString& text)
    {
        QTest::qFail(qPrintable(QStringLiteral("unexpected %1 box: %2").arg(QLatin1String(kind), text)), __FILE__,
                     __LINE__);
        return false;
    }
};

void installNoMessageBoxes()
{
    static NoMessageBoxes boxes;
    ui::installMessages(&boxes);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installNoMessageBoxes)

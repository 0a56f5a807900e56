#pragma once

#include "screens/ScreenBase.h"
#include "screens/WorkContext.h"

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <deque>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QStackedWidget;

namespace data {
class BackgroundQuery;
class DbError;
}

namespace ui {
class DataGrid;
class DataLabel;
class GlowButton;
}

// Colours of a request row in the list: the status decides the background
// and the text colour; the selected row is drawn bold (black text unless
// the status sets its own colours).
struct RequestRowColours
{
    bool hasBackground = false;
    QColor background;
    QColor text;
    bool bold = false;
};
RequestRowColours requestRowColours(const QString& status, bool selected);

// The parts request screen: the requests of the current problem item and the
// entry of a new one (code, quantity, "INSERIR"); a pending request can be
// withdrawn by the pop-up menu or Delete.
//
// The typed code is looked up off the window's thread, the newest code
// winning: the window keeps taking keys while the server answers. Enter and
// "INSERIR" act only on the answer for the code now in the box: while it is
// on its way they wait for it, and the keys typed meanwhile are kept and
// handled, in order, once it has come (a scanner types the code and Enter at
// once).
class PartsRequestScreen : public ScreenBase
{
    Q_OBJECT
public:
    PartsRequestScreen(workshop::Session& session, WorkContext ctx, QWidget* parent = nullptr);
    ~PartsRequestScreen() override;

    QLineEdit* edtCodProd = nullptr;
    QSpinBox* edtQTDE = nullptr;
    ui::GlowButton* btnInserir = nullptr;
    // Withdraws the selected request, as Delete and the list's menu do.
    ui::GlowButton* btnExcluir = nullptr;
    ui::DataGrid* requestList = nullptr;
    QMenu* popupMenu = nullptr;
    QAction* withdrawAction = nullptr;
    data::Dataset* qryLista = nullptr;
    data::Dataset* qryProcuraItens = nullptr;
    // In the list's place when it could not be read: what happened, and a
    // button that reads it again.
    QFrame* pnlListaNaoLida = nullptr;
    ui::GlowButton* btnLerLista = nullptr;
    // "LENDO DO SERVIDOR…" while the look-up keeps the person waiting.
    QLabel* lblProcurando = nullptr;

    // The answer for the code now in the box has not come yet.
    bool lookupPending() const { return m_lookupState == Lookup::Pending; }
    // Keys (or a click on "INSERIR") are waiting for that answer.
    bool holdingKeys() const { return m_holding; }
    // The list of requests could not be read the last time it was asked for.
    bool listNotRead() const { return m_listNotRead; }

    static QString listNotReadText();
    // How long keys wait for the look-up before it is given up.
    static constexpr int HoldLimitMs = 10000;

    void ListaProdutos();
    void edtCodProdChange();
    void dscProcuraItensDataChange();
    void btnInserirClick();
    void EXCLUIR1Click();

    // The product search's choice: the code goes into the code field and the
    // lookup runs.
    void receiveProductCode(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void createQueries();
    void buildHeader();
    QFrame* buildEntryPanel();
    ui::DataGrid* buildRequestList();
    void buildWithdrawMenu();
    void connectHandlers();

    QFrame* buildListNotRead();
    void showListRead(bool read);

    // Each returns false when it held the key to handle it after the answer.
    bool edtCodProdKeyDown(QKeyEvent* e);
    bool edtQTDEKeyDown(QKeyEvent* e);
    void edtQTDEExit();
    void openProductSearch();

    enum class Lookup { None, Pending, Found, Missing, Failed };
    void lookupAnswered(const QString& code, QStringList fields, std::vector<QVector<QVariant>> rows);
    void lookupFailed(const QString& code, const data::DbError& e);
    void lookupGivenUp();
    void lookupEnded();
    void showLookupWaiting();
    // A key (nullptr: a click on "INSERIR") waits for the look-up's answer.
    void hold(QKeyEvent* e);
    void handleHeld();

    WorkContext m_ctx;
    std::unique_ptr<data::BackgroundQuery> m_lookup;
    Lookup m_lookupState = Lookup::None;
    // A failed look-up may be asked again by Enter; not by the keys that
    // were waiting for that very answer.
    bool m_mayAskAgain = true;
    bool m_holding = false;
    bool m_handlingOne = false;
    std::deque<std::unique_ptr<QKeyEvent>> m_held; // nullptr: "INSERIR"
    QTimer m_slowLookup;
    QTimer m_holdLimit;
    bool m_listNotRead = false;
    QStackedWidget* m_listPages = nullptr;
};


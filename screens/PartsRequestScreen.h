#pragma once

#include "screens/ScreenBase.h"
#include "screens/WorkContext.h"

#include <QColor>

class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QSpinBox;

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

private:
    void createQueries();
    void buildHeader();
    QFrame* buildEntryPanel();
    ui::DataGrid* buildRequestList();
    void buildWithdrawMenu();
    void connectHandlers();

    void edtCodProdKeyDown();
    void edtQTDEKeyDown();
    void edtQTDEExit();
    void openProductSearch();

    WorkContext m_ctx;
    bool m_lookupFailed = false;
};


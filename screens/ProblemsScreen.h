#pragma once

#include "screens/LoginDialog.h"
#include "screens/ScreenBase.h"
#include "screens/WorkContext.h"
#include "workshop/Identifiers.h"


#include <memory>
#include <optional>

class QLabel;
class QTabWidget;
class QPlainTextEdit;

namespace data {
class BackgroundQuery;
class DbError;
}

namespace workshop {
class ProblemStatesLoader;
}

namespace ui {
class ProblemPanels;
class DataGrid;
class DataMemo;
class GlowButton;
}

// The problems of one service order and the vehicle's history. The screen
// owns the system's current service order (its own header row) and current
// problem item (qryDefeito) for the screens opened above it.
class ProblemsScreen : public ScreenBase
{
    Q_OBJECT
public:
    ProblemsScreen(workshop::Session& session, const workshop::OrderNumber& numped, QWidget* parent = nullptr);
    ~ProblemsScreen() override;

    // Loads the header, the other service orders of the plate (and with them
    // the history) and the problem items, in one job off the window's
    // thread; the screen shows that it reads meanwhile, and `loaded` tells
    // when it ended. A database error goes to the default error report.
    void startLoad();
    // The same, waiting (with the window's events handled) for its end:
    // false when it failed.
    bool load();
    // A read of the screen's lists is under way (the load, Atualizar, the
    // history of the chosen row).
    bool isReading() const { return m_loading || m_refreshing || m_historyReading; }
    // What the screen shows while it reads, and after a read that failed.
    QLabel* lblLendo() const { return m_lblLendo; }

    const workshop::OrderNumber& numped() const { return m_numped; }
    // For the screens opened above: the order, the problem, and who acts
    // (nobody until someone logged in for it).
    WorkContext workContext() { return {m_header, m_qryDefeito, m_user.value_or(workshop::UserContext())}; }

    data::Dataset& header() { return *m_header; }
    data::Dataset& qryDefeito() { return *m_qryDefeito; }
    data::Dataset& qryLista() { return *m_qryLista; }
    data::Dataset& qryPedido() { return *m_qryPedido; }
    data::Dataset& qryProblemas() { return *m_qryProblemas; }
    ui::ProblemPanels* problemPanels() const { return m_panels; }
    // Reads the problems' states in the background; the panels show them
    // when they come.
    workshop::ProblemStatesLoader* statesLoader() const { return m_states; }
    QTabWidget* pages() const { return m_pages; }

    // Handlers.
    void dasListaDataChange();
    void btnAtualizarClick();
    void RzDBMemo1DblClick();

    // Opens the work screen on the current problem item.
    virtual void openWorkScreen();

    // Who logged in for this screen. Opened to look, with nobody logged in
    // for it (the waiting list's take-over screen left without a login):
    // the work screen, whose opening already writes in the user's name,
    // opens only after a login of whoever is acting, as the board asks
    // before the problems screen.
    void setActingUser(const std::optional<workshop::UserContext>& who) { m_user = who; }
    bool loginNeeded() const { return !m_user.has_value(); }
    // The login asked then; replaceable (tests).
    LoginStep loginStep;

signals:
    void loaded(bool ok);
    // Atualizar's read ended.
    void refreshed(bool ok);
    // The history of the chosen row ended.
    void historyRead(bool ok);

protected:
    bool FormKeyDown(QKeyEvent* e) override;

private:
    void prepareQueries();
    void buildHeader();
    void buildButtons();
    QWidget* buildProblemsPage();
    QWidget* buildHistoryPage();
    void connectHandlers();
    void historyStep();
    // True when the person about to act is logged in for it (asks for the
    // login when the screen was opened without one).
    bool loggedInToAct();
    void showReading();
    // A read failed: `what` says which, then the error in Portuguese.
    void readFailed(const QString& what, const data::DbError& e);

    workshop::OrderNumber m_numped;
    data::Dataset* m_header;
    data::Dataset* m_qryDefeito;
    data::Dataset* m_qryLista;
    data::Dataset* m_qryPedido;
    data::Dataset* m_qryProblemas;
    QTabWidget* m_pages = nullptr;
    ui::ProblemPanels* m_panels = nullptr;
    ui::DataGrid* m_dbGrid1 = nullptr;
    ui::DataGrid* m_dbGrid2 = nullptr;
    ui::DataMemo* m_memo2 = nullptr;
    ui::GlowButton* m_btnAtualizar = nullptr;
    workshop::ProblemStatesLoader* m_states = nullptr;
    std::optional<workshop::UserContext> m_user;
    QLabel* m_lblLendo = nullptr;
    bool m_loading = false;
    bool m_refreshing = false;
    bool m_historyReading = false;
    bool m_adopting = false; // the load's rows are being taken: no history read of its own
    // The load and Atualizar; the history of the chosen row (the newest
    // choice wins). Threads and connections of their own, stopped with the
    // screen.
    std::unique_ptr<data::BackgroundQuery> m_reader;
    std::unique_ptr<data::BackgroundQuery> m_historyReader;
};


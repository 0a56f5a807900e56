#pragma once

#include "screens/ScreenBase.h"
#include "screens/WorkContext.h"
#include "workshop/repair/ObservationDrafts.h"
#include "workshop/repair/Repair.h"
#include "workshop/repair/RepairClock.h"

#include <QColor>
#include <QTimer>

#include <memory>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace data {
class BackgroundQuery;
class DbError;
}

namespace ui {
class DataGrid;
class DataLabel;
class DataMemo;
class GlowButton;
}

// The work screen: one problem item of a service order. The header of the
// chosen order, the problem's description and the mechanic's observation,
// the item lines informed for the problem, and the buttons that start,
// finish and reopen its repair. The statements live in workshop::Repair and
// workshop::GerarImpressaoOS; this class asks, shows and refreshes.
class WorkScreen : public ScreenBase
{
    Q_OBJECT
public:
    WorkScreen(workshop::Session& session, WorkContext ctx, QWidget* parent = nullptr);
    ~WorkScreen() override;

    data::Dataset& qryItensPedido() { return *m_qryItensPedido; }

    // Enables the start and finish buttons from the problem item's dates,
    // and sets the repair clock from its stamps: read in the background, the
    // repair buttons off until the answer is in.
    void LiberaBotoes();

    // A read of the screen's state is under way (the opening's: the box,
    // the item list, the buttons and the clock, in one job off the window's
    // thread). The repair buttons are off meanwhile; leaving is not.
    bool isReading() const { return m_reading; }
    // What the clock's place shows while the screen reads, and after a read
    // that failed.
    static QString readingText();
    static QString notReadText();

    // What the buttons and the repair clock show, read on whichever
    // connection the caller runs on (the action's own, after a write).
    struct RepairView
    {
        bool read = false; // false: the read after the write failed; the screen keeps what it shows
        workshop::RepairButtons buttons;
        workshop::RepairClock clock;
    };
    static RepairView readView(data::Database& db, const workshop::RepairTarget& t, const workshop::UserContext& u);


    // The repair clock: time under repair from the server's start stamp,
    // ticking every second while under repair; start to end once finished.
    QLabel* lblTempoConserto() const { return m_lblTempoConserto; }
    // "PAUSADO HÁ h:mm" in red while the repair is paused.
    QLabel* lblPausado() const { return m_lblPausado; }
    QTimer& TimerConserto() { return m_timerConserto; }

    void btnIniciarClick();
    void btnFinalizarClick();
    void btnPausarClick();
    void btnRetomarClick();
    void btnSolicitacaoClick();
    // The visible way to reopen a finished repair: the same question and
    // step as the request button's.
    void btnReabrirClick();
    void RzDBMemo2Exit();

    // Colours of a cell of DBGrid1: services (revenda "N") on yellow; the
    // selected row bold black, on yellow for a service and white otherwise.
    struct CellStyle
    {
        bool custom = false; // false: the grid's ordinary colours
        QColor background;
        QColor text;
        bool bold = false;
    };
    static CellStyle itemCellStyle(const QString& revenda, bool selected);

signals:
    // A read of the screen's state ended: `read` false when it failed (the
    // person was told).
    void readEnded(bool read);

protected:
    void btnSairClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QWidget* buildUpperBlock(QWidget* body);
    QFrame* buildOrderHeader(QWidget* upper);
    void addProblemTexts(QWidget* upper, QVBoxLayout* uv);
    QHBoxLayout* buildButtons(QWidget* upper);
    ui::DataGrid* buildItemGrid(QWidget* body);
    void setTabOrders();
    void connectButtons();
    void openRepair();
    // Starts the background read: with `opening`, the box assignment and
    // the item list before the buttons and the clock.
    void readState(bool opening);
    void setReading(bool reading);
    // The read failed; `boxWrite`: 0 the box write was not sent, 1 sent
    // and its outcome unknown, 2 done.
    void stateNotRead(const data::DbError& e, int boxWrite);
    // The problem item and order as they are now.
    workshop::RepairTarget target() const;
    // Observation post and stamp; false when it failed (the text is then
    // kept on the workstation, with a notice). `leaving`: the screen is
    // closing, and asks itself when the text could not even be kept.
    bool postObservation(bool leaving = false);
    // Its steps: the post on the action's connection (what failed, in the
    // person's words, empty when stored); the screen brought up to what was
    // stored; the text kept on the workstation, with a notice.
    struct ObservationSent
    {
        workshop::ObservationPost post;
        QString failure;
        bool gone = false; // the problem item was deleted elsewhere
    };
    ObservationSent sendObservation(const QString& text, const QString& loaded, bool usurObsEmpty);
    void observationStored(const workshop::ObservationPost& post, const QString& loaded);
    void keepObservation(const QString& text, const QString& loaded, const ObservationSent& sent, bool leaving);
    void showView(const RepairView& v);
    // After a start, pause or resume: the buttons as read after it, then a
    // refused transition is told.
    void afterTransition(workshop::Transition t, const RepairView& v);
    // Asks, then reopens the finished repair; true when it was reopened.
    bool reopenFinished();
    void TimerConsertoTimer();
    // The problem item's code, which names its kept observation.
    QString draftKey() const;
    // Puts what was kept of this problem item back, with a notice.
    void offerDraft();
    bool keepDraft(const QString& text, const QString& base, QString* error);

    WorkContext m_ctx;
    data::Dataset* m_qryItensPedido;
    ui::DataLabel* m_dbText4 = nullptr;
    ui::DataMemo* m_memo1 = nullptr;
    ui::DataMemo* m_memo2 = nullptr;
    ui::GlowButton* m_btnIniciar = nullptr;
    ui::GlowButton* m_btnSolicitacao = nullptr;
    ui::GlowButton* m_btnFinalizar = nullptr;
    ui::GlowButton* m_btnPausar = nullptr;
    ui::GlowButton* m_btnRetomar = nullptr;
    ui::GlowButton* m_btnReabrir = nullptr;
    ui::DataGrid* m_grid = nullptr;
    QLabel* m_lblTempoConserto = nullptr;
    QLabel* m_lblPausado = nullptr;
    QTimer m_timerConserto;
    workshop::RepairClock m_repairClock;
    bool m_leaving = false;
    workshop::ObservationDrafts m_drafts;
    // Drafts of earlier windows put into this one's text: removed once that
    // text is saved, or kept in this window's own draft.
    QList<workshop::ObservationDraft> m_claimed;
    QString m_draftNoticeFor;   // the notice and text the last notice was about
    QString m_unkept;           // why the text typed here is neither saved nor kept
    // The screen's reads of its state, on a thread and connection of their
    // own: stopped (at the server too) when the screen goes.
    std::unique_ptr<data::BackgroundQuery> m_reader;
    bool m_reading = false;
};


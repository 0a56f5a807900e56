#pragma once

#include "screens/ScreenBase.h"
#include "screens/WorkContext.h"

#include <QScrollArea>

class QTabWidget;
class QPlainTextEdit;

namespace ui {
class DataGrid;
class DataMemo;
class GlowButton;
}

// The repeated-panel list of the problem items (DBCtrlGrid1): one read-only
// text panel (RzDBMemo1) per row of the dataset, five in view. A click or the
// focus in a panel makes its row current; a double click or Enter in it asks
// for that row to be opened.
class ProblemPanels : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int PanelHeight = 95;
    static constexpr int PanelWidth = 1091;

    explicit ProblemPanels(data::Dataset* dataset, QWidget* parent = nullptr);

    QList<QPlainTextEdit*> panels() const { return m_panels; }
    // The row of a panel, -1 for anything else.
    int rowOf(const QObject* o) const;
    // Whether the widget is the list itself (its empty area), not a panel.
    bool isListArea(const QObject* o) const;

signals:
    void openRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateTexts();

    data::Dataset* m_dataset;
    QWidget* m_container;
    QList<QPlainTextEdit*> m_panels;
};

// The problems of one service order and the vehicle's history. The screen
// owns the system's current service order (its own header row) and current
// problem item (qryDefeito) for the screens opened above it.
class ProblemsScreen : public ScreenBase
{
    Q_OBJECT
public:
    ProblemsScreen(workshop::Session& session, const QString& numped, QWidget* parent = nullptr);
    ~ProblemsScreen() override;

    // Loads the header, the other service orders of the plate (and with them
    // the history) and the problem items. A database error goes to the
    // default error report; false then, and the screen is not to be shown.
    bool load();

    const QString& numped() const { return m_numped; }
    WorkContext workContext() { return {m_header, m_qryDefeito}; }

    data::Dataset& header() { return *m_header; }
    data::Dataset& qryDefeito() { return *m_qryDefeito; }
    data::Dataset& qryLista() { return *m_qryLista; }
    data::Dataset& QryPedido() { return *m_qryPedido; }
    data::Dataset& qryProblemas() { return *m_qryProblemas; }
    ProblemPanels* DBCtrlGrid1() const { return m_panels; }
    QTabWidget* PageControl1() const { return m_pages; }

    // Handlers.
    void dasListaDataChange();
    void btnAtualizarClick();
    void RzDBMemo1DblClick();

    // Opens the work screen on the current problem item.
    virtual void openWorkScreen();

protected:
    bool FormKeyDown(QKeyEvent* e) override;

private:
    void historyStep();

    QString m_numped;
    data::Dataset* m_header;
    data::Dataset* m_qryDefeito;
    data::Dataset* m_qryLista;
    data::Dataset* m_qryPedido;
    data::Dataset* m_qryProblemas;
    QTabWidget* m_pages = nullptr;
    ProblemPanels* m_panels = nullptr;
    ui::DataGrid* m_dbGrid1 = nullptr;
    ui::DataGrid* m_dbGrid2 = nullptr;
    ui::DataMemo* m_memo2 = nullptr;
    ui::GlowButton* m_btnAtualizar = nullptr;
};

// The problems screen while it is open.
extern ProblemsScreen* frmProblemas;

/*
 * Builds the product search window: a top bar holding an upper-case description field, an in-stock
 * check and a type choice, above a read-only, single-row-selection table bound to the search's
 * model. Any change of field, check or type restarts the search with all three current values, and
 * each new result selects its first row. A double click, or Return/Enter in the table, hands the
 * chosen row's product code to the opener through productChosen and closes the window; Down in the
 * field moves focus to the table.
 */
#include "screens/ProductSearchScreen.h"

#include "widgets/AccentLabel.h"
#include "widgets/CaseValidator.h"
#include "widgets/FocusRing.h"
#include "widgets/Messages.h"
#include "widgets/RowStyleDelegate.h"
#include "workshop/parts/ProductSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QValidator>

ProductSearchScreen::ProductSearchScreen(workshop::Session& session, QWidget* parent)
    : ScreenBase(session, parent)
    , m_search(new workshop::ProductSearch(session.db().settings(), this))
{
    setObjectName(QStringLiteral("frmProcProd"));
    setWindowTitle(QStringLiteral("Procura Produto"));
    resize(774, 603 + 41);

    auto* header = new QWidget(topBar());
    auto* hl = new QGridLayout(header);
    hl->setContentsMargins(4, 0, 4, 0);
    hl->setVerticalSpacing(0);
    hl->addWidget(new ui::AccentLabel(QStringLiteral("DIGITE A DESCRIÇÃO DO PRODUTO"), header), 0, 0);
    edtProduto = new QLineEdit(header);
    edtProduto->setObjectName(QStringLiteral("edtProduto"));
    edtProduto->setValidator(new ui::CaseValidator(ui::CaseValidator::Case::Upper, edtProduto));
    hl->addWidget(edtProduto, 1, 0);
    inStockOnly = new QCheckBox(QStringLiteral("SOMENTE COM ESTOQUE"), header);
    inStockOnly->setObjectName(QStringLiteral("CheckBox1"));
    hl->addWidget(inStockOnly, 1, 1);
    hl->addWidget(new ui::AccentLabel(QStringLiteral("TIPO DE PRODUTO"), header), 0, 2);
    typeChoice = new QComboBox(header);
    typeChoice->setObjectName(QStringLiteral("ComboBox1"));
    typeChoice->addItems({QStringLiteral("PRODUTOS"), QStringLiteral("SERVIÇOS"), QStringLiteral("TODOS")});
    // The type constant is used directly as an index into the three items just added, so their
    // order must match the workshop's type indexes.
    typeChoice->setCurrentIndex(workshop::TypeTodos);
    hl->addWidget(typeChoice, 1, 2);
    hl->setColumnStretch(0, 1);
    topBar()->setFixedHeight(60);
    // The cast assumes the base's top bar is laid out horizontally; index 0 and stretch 1 put the
    // header first and let it take the spare width.
    static_cast<QHBoxLayout*>(topBar()->layout())->insertWidget(0, header, 1);
    addExitButton();

    auto* body = new QVBoxLayout(content());
    body->setContentsMargins(0, 0, 0, 0);
    results = new ui::RowTable(content());
    results->setObjectName(QStringLiteral("DBGrid1"));
    results->setModel(m_search->model());
    results->setSelectionBehavior(QAbstractItemView::SelectRows);
    results->setSelectionMode(QAbstractItemView::SingleSelection);
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results->setItemDelegate(new ui::RowStyleDelegate(results));
    results->verticalHeader()->setDefaultSectionSize(20);
    results->verticalHeader()->setFixedWidth(14);
    // Widths are set by the model's column constants, so they follow the model's column order
    // rather than positions in this table.
    results->setColumnWidth(workshop::ProductSearchModel::ColCodfabricante, 104);
    results->setColumnWidth(workshop::ProductSearchModel::ColDescricao, 312);
    results->setColumnWidth(workshop::ProductSearchModel::ColQtestoque, 82);
    body->addWidget(results);

    setTabOrder(edtProduto, inStockOnly);
    setTabOrder(inStockOnly, typeChoice);
    setTabOrder(typeChoice, results);

    // The field, the check and the type choice all end in edtProdutoChange, so any one of them
    // restarts the search from all three current values.
    connect(edtProduto, &QLineEdit::textChanged, this, &ProductSearchScreen::edtProdutoChange);
    connect(inStockOnly, &QCheckBox::clicked, this, &ProductSearchScreen::CheckBox1Click);
    connect(typeChoice, &QComboBox::currentIndexChanged, this, &ProductSearchScreen::ComboBox1Change);
    connect(results, &QAbstractItemView::doubleClicked, this, &ProductSearchScreen::DBGrid1DblClick);
    // A new result starts on its first row, as an opened query does.
    connect(m_search, &workshop::ProductSearch::firstRowsShown, this, [this] {
        // Only a non-empty result gets a current row; on an empty model index(0, 0) would be
        // invalid.
        if (m_search->model()->rowCount() > 0)
            results->setCurrentIndex(m_search->model()->index(0, 0));
    });
    connect(m_search, &workshop::ProductSearch::searchFailed, this, [](const QString& message) { ui::reportError(message); });
    connect(m_search, &workshop::ProductSearch::searchFinished, this, &ProductSearchScreen::searchFinished);

    FormCreate();
    edtProduto->setFocus();
}

ProductSearchScreen::~ProductSearchScreen() = default;

void ProductSearchScreen::edtProdutoChange()
{
    // The type goes as the combo's row index, the same convention used for the initial choice
    // above.
    m_search->start(edtProduto->text(), typeChoice->currentIndex(), inStockOnly->isChecked());
}

void ProductSearchScreen::DBGrid1DblClick()
{
    // Nothing to hand back before a search has shown rows, or from an empty
    // result: the request screen stays as it was.
    const QModelIndex current = results->currentIndex();
    // An empty current index or an empty model would leave no row to read the code from, so the
    // three checks come before hit().
    if (!m_search->hasResult() || !current.isValid() || m_search->model()->rowCount() == 0)
        return;
    const QVariant code = m_search->model()->hit(current.row()).codprod;
    // The signal goes out before close(), so whoever receives it still sees this screen open.
    emit productChosen(code.toString());
    close();
}

bool ProductSearchScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // Only key presses sent to this window's focused widget, while the window is the active modal
    // one, are handled here; everything else goes to the base filter.
    if (w && event->type() == QEvent::KeyPress && w->window() == this && QApplication::activeModalWidget() == this
        && w == QApplication::focusWidget()) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (w == edtProduto && ke->key() == Qt::Key_Down) {
            results->setFocus(Qt::TabFocusReason);
            // Consuming the key keeps the line edit from also acting on it.
            return true;
        }
        if (w == results && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
            // Return or Enter in the table takes the same path as a double click, including its
            // checks for an empty result.
            DBGrid1DblClick();
            return true;
        }
    }
    return ScreenBase::eventFilter(watched, event);
}

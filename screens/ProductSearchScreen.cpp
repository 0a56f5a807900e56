#include "screens/ProductSearchScreen.h"

#include "screens/PartsRequestScreen.h"
#include "widgets/UpperCaseValidator.h"
#include "widgets/Messages.h"
#include "workshop/ProductSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QValidator>

ProductSearchScreen* frmProcProd = nullptr;

namespace {


// The selected row in bold; all else as the grid draws it.
class BoldSelectionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected)
            option->font.setBold(true);
    }
};

} // namespace

ProductSearchScreen::ProductSearchScreen(workshop::Session& session, QWidget* parent)
    : ScreenBase(session, parent)
    , m_search(new workshop::ProductSearch(session.db().settings(), this))
{
    setObjectName(QStringLiteral("frmProcProd"));
    setWindowTitle(QStringLiteral("Procura Produto"));
    resize(774, 603 + 41);

    auto* header = new QWidget(Panel1());
    auto* hl = new QGridLayout(header);
    hl->setContentsMargins(4, 0, 4, 0);
    hl->setVerticalSpacing(0);
    hl->addWidget(new QLabel(QStringLiteral("DIGITE A DESCRIÇÃO DO PRODUTO"), header), 0, 0);
    edtProduto = new QLineEdit(header);
    edtProduto->setObjectName(QStringLiteral("edtProduto"));
    edtProduto->setValidator(new ui::UpperCaseValidator(edtProduto));
    hl->addWidget(edtProduto, 1, 0);
    CheckBox1 = new QCheckBox(QStringLiteral("SOMENTE COM ESTOQUE"), header);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    hl->addWidget(CheckBox1, 1, 1);
    hl->addWidget(new QLabel(QStringLiteral("TIPO DE PRODUTO"), header), 0, 2);
    ComboBox1 = new QComboBox(header);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("PRODUTOS"), QStringLiteral("SERVIÇOS"), QStringLiteral("TODOS")});
    ComboBox1->setCurrentIndex(workshop::TypeTodos);
    hl->addWidget(ComboBox1, 1, 2);
    hl->setColumnStretch(0, 1);
    Panel1()->setFixedHeight(60);
    static_cast<QHBoxLayout*>(Panel1()->layout())->insertWidget(0, header, 1);
    addExitButton();

    auto* body = new QVBoxLayout(Panel2());
    body->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new QTableView(Panel2());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_search->model());
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setItemDelegate(new BoldSelectionDelegate(DBGrid1));
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->verticalHeader()->setFixedWidth(14);
    DBGrid1->setColumnWidth(workshop::ProductSearchModel::ColCodfabricante, 104);
    DBGrid1->setColumnWidth(workshop::ProductSearchModel::ColDescricao, 312);
    DBGrid1->setColumnWidth(workshop::ProductSearchModel::ColQtestoque, 82);
    body->addWidget(DBGrid1);

    setTabOrder(edtProduto, CheckBox1);
    setTabOrder(CheckBox1, ComboBox1);
    setTabOrder(ComboBox1, DBGrid1);

    connect(edtProduto, &QLineEdit::textChanged, this, &ProductSearchScreen::edtProdutoChange);
    connect(CheckBox1, &QCheckBox::clicked, this, &ProductSearchScreen::CheckBox1Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &ProductSearchScreen::ComboBox1Change);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &ProductSearchScreen::DBGrid1DblClick);
    // A new result starts on its first row, as an opened query does.
    connect(m_search, &workshop::ProductSearch::firstRowsShown, this, [this] {
        if (m_search->model()->rowCount() > 0)
            DBGrid1->setCurrentIndex(m_search->model()->index(0, 0));
    });
    connect(m_search, &workshop::ProductSearch::searchFailed, this, [](const QString& message) { ui::reportError(message); });
    connect(m_search, &workshop::ProductSearch::searchFinished, this, &ProductSearchScreen::searchFinished);

    FormCreate();
    edtProduto->setFocus();
}

ProductSearchScreen::~ProductSearchScreen()
{
    if (frmProcProd == this)
        frmProcProd = nullptr;
}

void ProductSearchScreen::edtProdutoChange()
{
    m_search->start(edtProduto->text(), ComboBox1->currentIndex(), CheckBox1->isChecked());
}

void ProductSearchScreen::DBGrid1DblClick()
{
    // Nothing to hand back before a search has shown rows, or from an empty
    // result: the request screen stays as it was.
    const QModelIndex current = DBGrid1->currentIndex();
    if (!m_search->hasResult() || !current.isValid() || m_search->model()->rowCount() == 0)
        return;
    const QVariant code = m_search->model()->hit(current.row()).codprod;
    if (frmSolicitacao)
        frmSolicitacao->receiveProductCode(code.toString());
    close();
}

bool ProductSearchScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && event->type() == QEvent::KeyPress && w->window() == this && QApplication::activeModalWidget() == this
        && w == QApplication::focusWidget()) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (w == edtProduto && ke->key() == Qt::Key_Down) {
            DBGrid1->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (w == DBGrid1 && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
            DBGrid1DblClick();
            return true;
        }
    }
    return ScreenBase::eventFilter(watched, event);
}

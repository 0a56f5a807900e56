#pragma once

#include "screens/ScreenBase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

namespace workshop {
class ProductSearch;
}

// The product search: part of a description, barcode, reference or maker's
// code, narrowed by type and stock; the chosen code is handed to whoever
// opened it by productChosen(). The search runs at every change, away from the screen's
// thread, and its rows appear as they arrive.
class ProductSearchScreen : public ScreenBase
{
    Q_OBJECT
public:
    explicit ProductSearchScreen(workshop::Session& session, QWidget* parent = nullptr);
    ~ProductSearchScreen() override;

    QLineEdit* edtProduto = nullptr;
    QCheckBox* inStockOnly = nullptr;
    QComboBox* typeChoice = nullptr;
    QTableView* results = nullptr;

    workshop::ProductSearch* search() const { return m_search; }

    void edtProdutoChange();
    void CheckBox1Click() { edtProdutoChange(); }
    void ComboBox1Change() { edtProdutoChange(); }
    void DBGrid1DblClick();

signals:
    void productChosen(const QString& code); // then the screen closes
    void searchFinished(); // the newest search has delivered all its rows (or failed)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    workshop::ProductSearch* m_search = nullptr;
};


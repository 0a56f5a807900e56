#include "screens/PauseReasonDialog.h"

#include "workshop/Repair.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PauseReasonDialog::PauseReasonDialog(QWidget* parent)
    : QDialog(parent)
    , m_reasons(new QComboBox(this))
    , m_typed(new QLineEdit(this))
{
    setObjectName(QStringLiteral("frmPausa"));
    setWindowTitle(QStringLiteral("Pausar o conserto"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Motivo da pausa:"), this));
    m_reasons->setObjectName(QStringLiteral("cbMotivo"));
    m_reasons->addItems(workshop::pauseReasons());
    v->addWidget(m_reasons);
    v->addWidget(new QLabel(QStringLiteral("Detalhe (opcional):"), this));
    m_typed->setObjectName(QStringLiteral("edtMotivo"));
    m_typed->setMaxLength(MaxTyped);
    v->addWidget(m_typed);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("PAUSAR"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnConfirmarPausa"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("CANCELAR"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelarPausa"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    m_reasons->setFocus();
}

QString PauseReasonDialog::chosen() const
{
    return m_reasons->currentText();
}

QString PauseReasonDialog::typed() const
{
    return m_typed->text();
}

QString PauseReasonDialog::reasonText() const
{
    return workshop::pauseReasonText(chosen(), typed());
}

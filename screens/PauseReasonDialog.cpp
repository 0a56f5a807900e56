/*
 * Builds the pause question: a bold prompt, a combo box of the fixed reasons with none chosen, an
 * optional detail line, and PAUSAR and CANCELAR buttons tied to accept and reject. PAUSAR is the
 * default button but starts disabled, and only picking a reason enables it. The getters read the
 * widgets as they stand, so their values mean something once the dialog has been accepted with a
 * reason picked.
 */
#include "screens/PauseReasonDialog.h"

#include "workshop/repair/Repair.h"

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
    // One step: the reasons are the question. None is chosen until the
    // mechanic picks one, so Enter alone never records a pause.
    auto* question = new QLabel(QStringLiteral("Deseja PAUSAR o serviço agora?"), this);
    question->setObjectName(QStringLiteral("lblPergunta"));
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    v->addWidget(question);
    v->addWidget(new QLabel(QStringLiteral("Motivo da pausa:"), this));
    m_reasons->setObjectName(QStringLiteral("cbMotivo"));
    m_reasons->addItems(workshop::pauseReasons());
    m_reasons->setPlaceholderText(QStringLiteral("escolha o motivo"));
    // Index -1 leaves the box empty and showing the placeholder; PAUSAR stays disabled until this
    // changes.
    m_reasons->setCurrentIndex(-1);
    v->addWidget(m_reasons);
    v->addWidget(new QLabel(QStringLiteral("Detalhe (opcional):"), this));
    m_typed->setObjectName(QStringLiteral("edtMotivo"));
    // Caps the detail at MaxTyped (60) characters as it is typed.
    m_typed->setMaxLength(MaxTyped);
    v->addWidget(m_typed);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("PAUSAR"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnConfirmarPausa"));
    ok->setDefault(true);
    ok->setEnabled(false);
    // Any pick (index 0 or more) enables PAUSAR, so Enter on the default button only accepts once
    // a reason exists.
    connect(m_reasons, &QComboBox::currentIndexChanged, ok, [ok](int index) { ok->setEnabled(index >= 0); });
    QPushButton* cancel = buttons->addButton(QStringLiteral("CANCELAR"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelarPausa"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // The keyboard starts on the reasons, so the mechanic's first keys choose one.
    m_reasons->setFocus();
    // Wide enough for the whole title in a window manager's title bar, with
    // room for its icon and buttons.
    setMinimumWidth(std::max(360, fontMetrics().horizontalAdvance(windowTitle()) * 2 + 160));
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
    // The picked reason and the detail are combined by workshop::pauseReasonText, which decides
    // the final wording.
    return workshop::pauseReasonText(chosen(), typed());
}

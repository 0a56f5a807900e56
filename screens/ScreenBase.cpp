#include "screens/ScreenBase.h"

#include "widgets/GlowButton.h"
#include "widgets/Pictures.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

ScreenBase::ScreenBase(workshop::Session& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_qryEu(new data::Dataset(session.db(), this))
{
    m_qryEu->setObjectName(QStringLiteral("qryEu"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(613, 407);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFixedHeight(41);
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* top = new QHBoxLayout(m_panel1);
    top->setContentsMargins(4, 2, 4, 2);
    top->addStretch(1);
    m_panel2 = new QFrame(this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(m_panel1);
    layout->addWidget(m_panel2, 1);

    m_imagens.resize(ImageCount);
    m_imagensHot.resize(ImageCount);
    const std::pair<int, ui::Picture> pics[] = {
        {PicSair, ui::Picture::Exit}, {PicAssumir, ui::Picture::TakeOverButton}, {PicInserir, ui::Picture::Insert}};
    for (const auto& [index, pic] : pics) {
        m_imagens[index] = QIcon(ui::drawPicture(pic, 32));
        QPixmap hot = ui::drawPicture(pic, 16);
        m_imagensHot[index] = QIcon(hot);
    }

    // The screen sees Enter and Esc before its controls.
    qApp->installEventFilter(this);
}

ScreenBase::~ScreenBase()
{
    qApp->removeEventFilter(this);
}

ui::GlowButton* ScreenBase::makeButton(const QString& text, int picture, QWidget* parent)
{
    const QIcon normal = picture >= 0 && picture < ImageCount ? m_imagens[picture] : QIcon();
    const QIcon hot = picture >= 0 && picture < ImageCount ? m_imagensHot[picture] : QIcon();
    return new ui::GlowButton(text, normal, hot, parent);
}

ui::GlowButton* ScreenBase::addExitButton()
{
    m_btnSair = makeButton(QStringLiteral("Sair [ESC]"), PicSair, m_panel1);
    m_btnSair->setObjectName(QStringLiteral("btnSair"));
    m_btnSair->setToolTip(QStringLiteral("SAIR [ESC]"));
    m_btnSair->setFixedSize(109, 35);
    static_cast<QHBoxLayout*>(m_panel1->layout())->addWidget(m_btnSair);
    connect(m_btnSair, &QPushButton::clicked, this, &ScreenBase::btnSairClick);
    return m_btnSair;
}

QList<QWidget*> ScreenBase::textControls() const
{
    QList<QWidget*> out;
    // One-line text boxes, then number boxes (a quantity is typed too: the
    // yellow must follow it), then the multi-line text controls. A number
    // box counts as one control, its inner edit goes with it.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || e->property("noHighlight").toBool())
            continue;
        out << e;
    }
    for (QAbstractSpinBox* e : findChildren<QAbstractSpinBox*>())
        if (!e->property("noHighlight").toBool())
            out << e;
    for (QPlainTextEdit* e : findChildren<QPlainTextEdit*>())
        out << e;
    for (QTextEdit* e : findChildren<QTextEdit*>())
        out << e;
    return out;
}

void ScreenBase::FormCreate()
{
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + session().lastLogin().USUARIO);
}

void ScreenBase::Pinta(QWidget* focused)
{
    for (QWidget* w : textControls()) {
        // The layout's own colour goes first: dropping a style sheet puts
        // back the palette the widget had before it, which would undo the
        // colour set here.
        w->setStyleSheet(QString());
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, w == focused ? QColor(255, 255, 0) : QColor(255, 255, 255));
        w->setPalette(pal);
    }
}

void ScreenBase::FechaQuery()
{
    for (data::Dataset* d : findChildren<data::Dataset*>())
        if (d->isActive())
            d->close();
}

bool ScreenBase::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this || QApplication::activeModalWidget() != this)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // The focus may land on a number box's inner edit.
        QWidget* control = qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ? w->parentWidget() : w;
        if (textControls().contains(control))
            Pinta(control);
    } else if (event->type() == QEvent::KeyPress) {
        // A key the control ignores (Enter in a line edit) travels on to its
        // parents and passes here again, as does a key a compound control
        // hands to its inner editor: act only on the control that receives
        // it. Qt reuses the event's memory for the next key, so the event
        // itself tells nothing.
        if (w != keyReceiver())
            return QDialog::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(ke))
            return true;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Enter moves on to the next control in tab order; the control in
            // which it was typed still receives the key.
            focusNextChild();
        }
    }
    return QDialog::eventFilter(watched, event);
}

QWidget* ScreenBase::keyReceiver()
{
    // Where the window delivers a key: its focused control, or the screen
    // itself when none has the focus (after a nested screen closed).
    QWidget* focused = focusWidget();
    return focused ? focused : this;
}

bool ScreenBase::FormKeyDown(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        if (m_btnSair && m_btnSair->isEnabled())
            m_btnSair->click();
        return true;
    }
    return false;
}

void ScreenBase::keyPressEvent(QKeyEvent* e)
{
    // Esc is handled by FormKeyDown; QDialog would reject() on it.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

void ScreenBase::btnSairClick()
{
    close();
}

void ScreenBase::done(int r)
{
    if (!m_closed) {
        m_closed = true;
        FechaQuery();
    }
    QDialog::done(r);
}

void ScreenBase::closeEvent(QCloseEvent* e)
{
    if (!m_closed) {
        m_closed = true;
        FechaQuery();
    }
    QDialog::closeEvent(e);
}

void ScreenBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_fitted || e->spontaneous())
        return;
    m_fitted = true;
    const QScreen* display = screen();
    if (!display)
        return;
    const QRect area = display->availableGeometry();
    // The window manager's frame comes on top of the screen's own size.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = area.size() - frame;
    if (width() <= room.width() && height() <= room.height())
        return;
    resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
    move(area.left() + std::max(0, (area.width() - frameGeometry().width()) / 2),
         area.top() + std::max(0, (area.height() - frameGeometry().height()) / 2));
}

#pragma once

#include "data/rows/Dataset.h"
#include "workshop/board/Session.h"

#include <QDialog>
#include <QIcon>
#include <QVector>

class QFrame;
class QPushButton;

namespace ui {
class GlowButton;
}

// The base of the secondary screens: a fixed frame without window buttons, a
// top bar (Panel1) for the buttons and a body (Panel2) for the content, the
// two image lists of button pictures, the work query qryEu, the user's name
// in the caption, Enter as a move to the next control, the yellow highlight
// of the focused text control, and the closing of the screen's queries when
// it closes.
class ScreenBase : public QDialog
{
    Q_OBJECT
public:
    // Picture indices in the image lists.
    static constexpr int PicSair = 30;
    static constexpr int PicAssumir = 32;
    static constexpr int PicInserir = 34;
    static constexpr int ImageCount = 35;

    ScreenBase(workshop::Session& session, QWidget* parent = nullptr);
    ~ScreenBase() override;

    workshop::Session& session() { return m_session; }
    data::Dataset& qryEu() { return *m_qryEu; }
    QFrame* topBar() const { return m_panel1; }
    QFrame* content() const { return m_panel2; }
    const QVector<QIcon>& pictures() const { return m_imagens; }

    // A button of the top bar with a picture of the image lists.
    ui::GlowButton* makeButton(const QString& text, int picture, QWidget* parent);
    // The exit button "Sair [ESC]" at the right of the top bar; Esc clicks it.
    ui::GlowButton* addExitButton();
    ui::GlowButton* btnSair() const { return m_btnSair; }

    // Creation step, run by each screen once its controls exist: attaches
    // the highlight to the text controls and appends the user's name to the
    // caption.
    void FormCreate();

    // The focus highlight over the screen's text controls.
    void Pinta(QWidget* focused);

    // Closes every open query the screen owns.
    void FechaQuery();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;
    // The first time it is shown, a screen larger than the display's free
    // area is brought within it (never below what its layout needs) and
    // centred: a 1024 x 768 workstation sees all of it.
    void showEvent(QShowEvent* e) override;

    // Keys seen before the focused control; true consumes the key. The base
    // clicks the exit button on Esc.
    virtual bool FormKeyDown(QKeyEvent* e);

    virtual void btnSairClick();

private:
    QList<QWidget*> textControls() const;
    QWidget* keyReceiver();

    workshop::Session& m_session;
    data::Dataset* m_qryEu;
    QFrame* m_panel1;
    QFrame* m_panel2;
    QVector<QIcon> m_imagens;
    QVector<QIcon> m_imagensHot;
    ui::GlowButton* m_btnSair = nullptr;
    bool m_closed = false;
    bool m_fitted = false;
};

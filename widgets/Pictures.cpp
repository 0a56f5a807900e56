/*
 * Paints the program's pictures with QPainter rather than loading them from files. renderPicture
 * draws each Picture kind on a transparent square. drawPicture memoises the result by kind and
 * size, and writeStatusPictures saves the seven status kinds as PNG files. The status pictures
 * share one car drawing, tinted per status, with a round badge holding a mark in the top-right
 * corner. Geometry is given mostly as fractions of the side, so the pictures scale alike.
 */
#include "widgets/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

void drawCar(QPainter& p, const QRectF& r, const QColor& body)
{
    // A car seen from the front.
    const double w = r.width(), h = r.height();
    // The outline scales with the picture at 2% of the width, e.g. 4.2 px at 210.
    p.setPen(QPen(QColor(30, 30, 30), w * 0.02));
    p.setBrush(body);
    // The roof is a trapezoid from 22% to 45% of the height, narrower at the top; the windscreen
    // is drawn over it, and the body's top at 44% overlaps its lower edge.
    QPainterPath roof;
    roof.moveTo(r.left() + w * 0.25, r.top() + h * 0.45);
    roof.lineTo(r.left() + w * 0.32, r.top() + h * 0.22);
    roof.lineTo(r.left() + w * 0.68, r.top() + h * 0.22);
    roof.lineTo(r.left() + w * 0.75, r.top() + h * 0.45);
    roof.closeSubpath();
    p.drawPath(roof);
    p.setBrush(QColor(170, 210, 240));
    p.drawRect(QRectF(r.left() + w * 0.33, r.top() + h * 0.27, w * 0.34, h * 0.15));
    p.setBrush(body);
    // Drawn after the roof so it covers the roof's lower edge; the corners are rounded by 5% of
    // the width.
    p.drawRoundedRect(QRectF(r.left() + w * 0.12, r.top() + h * 0.44, w * 0.76, h * 0.26), w * 0.05, w * 0.05);
    p.setBrush(QColor(255, 240, 150));
    p.drawEllipse(QRectF(r.left() + w * 0.17, r.top() + h * 0.50, w * 0.12, h * 0.09));
    p.drawEllipse(QRectF(r.left() + w * 0.71, r.top() + h * 0.50, w * 0.12, h * 0.09));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(r.left() + w * 0.36, r.top() + h * 0.52, w * 0.28, h * 0.08));
    p.setBrush(QColor(30, 30, 30));
    // The wheels hang below the body's bottom at 70%; their 3-pixel corner radius is fixed and
    // does not scale.
    p.drawRoundedRect(QRectF(r.left() + w * 0.16, r.top() + h * 0.70, w * 0.14, h * 0.12), 3, 3);
    p.drawRoundedRect(QRectF(r.left() + w * 0.70, r.top() + h * 0.70, w * 0.14, h * 0.12), 3, 3);
}

void badge(QPainter& p, const QRectF& r, const QColor& c, const QString& text)
{
    const double w = r.width();
    // A circle 40% of the width, 2% in from the top and right edges; every size uses the width, so
    // it stays round on a non-square area.
    QRectF b(r.right() - w * 0.42, r.top() + w * 0.02, w * 0.40, w * 0.40);
    p.setPen(QPen(Qt::white, w * 0.02));
    p.setBrush(c);
    p.drawEllipse(b);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Truncated to whole pixels: 210 * 0.22 = 46.2 gives 46 px.
    f.setPixelSize(static_cast<int>(w * 0.22));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(b, Qt::AlignCenter, text);
}

// Declared ahead so that drawPicture can call it before its definition below.
QPixmap renderPicture(Picture which, int size);

} // namespace

QPixmap drawPicture(Picture which, int size)
{
    // Drawn once per picture and size: the board paints its panels every
    // second.
    static QHash<QPair<int, int>, QPixmap> cache;
    // The enum's integer value is paired with the size, so the same kind at two sizes is two
    // entries.
    const QPair<int, int> key(static_cast<int>(which), size);
    // Entries are never removed, so the hash holds one pixmap for each distinct kind and size ever
    // requested.
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QPixmap drawn = renderPicture(which, size);
    cache.insert(key, drawn);
    return drawn;
}

namespace {

QPixmap renderPicture(Picture which, int size)
{
    QPixmap pm(size, size);
    // The fill leaves everything outside the drawing transparent, so the background shows through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size, size);
    const double s = size;
    switch (which) {
    case Picture::DesignCar:
        drawCar(p, r, QColor(150, 150, 160));
        break;
    case Picture::EmInspecao:
        drawCar(p, r, QColor(128, 0, 128));
        badge(p, r, QColor(90, 0, 90), QStringLiteral("?"));
        break;
    case Picture::Aprovado:
        drawCar(p, r, QColor(0, 140, 60));
        badge(p, r, QColor(0, 110, 40), QStringLiteral("✓"));
        break;
    case Picture::AguardandoPeca:
        drawCar(p, r, QColor(128, 128, 128));
        badge(p, r, QColor(90, 90, 90), QStringLiteral("P"));
        break;
    case Picture::AguardandoAprovacao:
        drawCar(p, r, QColor(0, 0, 220));
        badge(p, r, QColor(0, 0, 160), QStringLiteral("II"));
        break;
    case Picture::EmOrcamento:
        drawCar(p, r, QColor(128, 0, 0));
        badge(p, r, QColor(100, 0, 0), QStringLiteral("$"));
        break;
    case Picture::EmGarantia:
        drawCar(p, r, QColor(230, 200, 0));
        badge(p, r, QColor(180, 150, 0), QStringLiteral("G"));
        break;
    case Picture::EmBonificacao:
        drawCar(p, r, QColor(40, 40, 40));
        badge(p, r, QColor(0, 0, 0), QStringLiteral("B"));
        break;
    case Picture::Problems: {
        // A wrench crossed with a screwdriver.
        p.translate(s / 2, s / 2);
        // Both tools are drawn about the centre; save and restore keep each rotation to its own
        // tool while the translation stays in force.
        p.save();
        p.rotate(45);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 110, 120));
        p.drawRoundedRect(QRectF(-s * 0.07, -s * 0.32, s * 0.14, s * 0.66), s * 0.05, s * 0.05);
        p.drawEllipse(QPointF(0, -s * 0.34), s * 0.14, s * 0.14);
        p.setBrush(Qt::white);
        // A white rectangle over the top of the round head marks the wrench's open jaw.
        p.drawRect(QRectF(-s * 0.05, -s * 0.50, s * 0.10, s * 0.16));
        p.restore();
        p.save();
        p.rotate(-45);
        p.setBrush(QColor(200, 30, 30));
        p.setPen(Qt::NoPen);
        // The handle lies below the centre and the shaft runs from it past the centre toward the
        // opposite corner.
        p.drawRoundedRect(QRectF(-s * 0.08, s * 0.08, s * 0.16, s * 0.32), s * 0.04, s * 0.04);
        p.setBrush(QColor(150, 150, 160));
        p.drawRect(QRectF(-s * 0.03, -s * 0.40, s * 0.06, s * 0.48));
        p.restore();
        break;
    }
    case Picture::OnHold:
        p.setPen(QPen(QColor(0, 0, 128), s * 0.08));
        p.setBrush(QColor(230, 235, 255));
        // Inset by 6% so the 8% pen, centred on the edge, stays inside the pixmap: at 100 px, a 6
        // px inset against a 4 px half-pen.
        p.drawEllipse(r.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        // Two bars from 28% to 72% of the height, with a gap between 45% and 55% of the width.
        p.drawRect(QRectF(s * 0.34, s * 0.28, s * 0.11, s * 0.44));
        p.drawRect(QRectF(s * 0.55, s * 0.28, s * 0.11, s * 0.44));
        break;
    case Picture::TakeOver:
    // TakeOverButton draws exactly the same picture as TakeOver.
    case Picture::TakeOverButton: {
        // Two people.
        auto person = [&](double cx, const QColor& c) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(cx, s * 0.30), s * 0.13, s * 0.13);
            // Qt angles are in sixteenths of a degree, so 180 * 16 is a half turn
            // counter-clockwise from three o'clock: the upper half of the ellipse, the shoulders.
            p.drawPie(QRectF(cx - s * 0.24, s * 0.48, s * 0.48, s * 0.50), 0, 180 * 16);
        };
        person(s * 0.36, QColor(0, 90, 170));
        person(s * 0.64, QColor(0, 140, 60));
        break;
    }
    case Picture::Exit:
        p.setPen(QPen(QColor(180, 0, 0), s * 0.10, Qt::SolidLine, Qt::RoundCap));
        // Starts at 120 degrees and runs 300 degrees counter-clockwise, ending at 60, which leaves
        // a 60-degree gap at the top for the stroke drawn next.
        p.drawArc(r.adjusted(s * 0.15, s * 0.18, -s * 0.15, -s * 0.12), 120 * 16, 300 * 16);
        p.drawLine(QPointF(s * 0.5, s * 0.08), QPointF(s * 0.5, s * 0.48));
        break;
    case Picture::Insert:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 0));
        p.drawEllipse(r.adjusted(s * 0.05, s * 0.05, -s * 0.05, -s * 0.05));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.43, s * 0.22, s * 0.14, s * 0.56));
        // Two bars 14% thick crossing at the centre, since 0.43 + 0.07 = 0.5.
        p.drawRect(QRectF(s * 0.22, s * 0.43, s * 0.56, s * 0.14));
        break;
    }
    return pm;
}

} // namespace

bool writeStatusPictures(const QString& dir, int size)
{
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(dir))
        return false;
    // DesignCar is not written; each file name is the enum name followed by .png.
    const std::pair<Picture, const char*> files[] = {
        {Picture::EmInspecao, "EmInspecao.png"},       {Picture::Aprovado, "Aprovado.png"},
        {Picture::AguardandoPeca, "AguardandoPeca.png"}, {Picture::AguardandoAprovacao, "AguardandoAprovacao.png"},
        {Picture::EmOrcamento, "EmOrcamento.png"},     {Picture::EmGarantia, "EmGarantia.png"},
        {Picture::EmBonificacao, "EmBonificacao.png"},
    };
    for (const auto& [pic, name] : files) {
        // Stops at the first file that cannot be saved; files already written stay in place.
        if (!drawPicture(pic, size).save(QDir(dir).filePath(QString::fromLatin1(name)), "PNG"))
            return false;
    }
    return true;
}

} // namespace ui

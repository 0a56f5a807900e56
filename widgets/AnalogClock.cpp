/*
 * Paints a clock face for the stored time in a 200-unit square centred on the widget; setTime only
 * stores the time and schedules a repaint.
 */
#include "widgets/AnalogClock.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ui {

AnalogClock::AnalogClock(QWidget* parent)
    : QWidget(parent)
    , m_time(QDateTime::currentDateTime())
{
    setFixedSize(130, 130);
}

void AnalogClock::setTime(const QDateTime& t)
{
    m_time = t;
    update();
}

void AnalogClock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    // At the fixed 130-pixel size the scale is 0.65, so the face's radius of 95 becomes about 62
    // pixels.
    p.scale(side / 200.0, side / 200.0);

    p.setPen(QPen(QColor(40, 40, 60), 4));
    p.setBrush(QColor(250, 250, 245));
    p.drawEllipse(QPointF(0, 0), 95, 95);

    for (int i = 0; i < 60; ++i) {
        p.save();
        p.rotate(i * 6.0);
        // Every fifth tick, 30 degrees apart, is a longer, heavier hour mark.
        if (i % 5 == 0) {
            p.setPen(QPen(QColor(30, 30, 30), 4));
            p.drawLine(QPointF(0, -78), QPointF(0, -90));
        } else {
            p.setPen(QPen(QColor(120, 120, 120), 1.5));
            p.drawLine(QPointF(0, -85), QPointF(0, -90));
        }
        p.restore();
    }

    const QTime t = m_time.time();
    auto hand = [&p](double angle, double length, double width, const QColor& c) {
        p.save();
        p.rotate(angle);
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        // Drawn up the negative y axis, so angle 0 points to 12; the start 12 units past the
        // centre gives the hand a tail.
        p.drawLine(QPointF(0, 12), QPointF(0, -length));
        p.restore();
    };
    // The hour hand moves with the minutes: at 3:30 it stands at 30 × 3.5 = 105 degrees.
    hand(30.0 * ((t.hour() % 12) + t.minute() / 60.0), 50, 7, QColor(20, 20, 40));
    hand(6.0 * (t.minute() + t.second() / 60.0), 72, 5, QColor(20, 20, 40));
    hand(6.0 * t.second(), 80, 2, QColor(200, 0, 0));
    p.setBrush(QColor(200, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, 0), 5, 5);
}

} // namespace ui

#pragma once

#include <QDateTime>
#include <QWidget>

namespace ui {

// The main window's round clock; the window sets its time every second.
class AnalogClock : public QWidget
{
    Q_OBJECT
public:
    explicit AnalogClock(QWidget* parent = nullptr);
    void setTime(const QDateTime& t);
    QDateTime time() const { return m_time; }
    QSize sizeHint() const override { return {130, 130}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QDateTime m_time;
};

} // namespace ui

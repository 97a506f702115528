/*
 * Styles a horizontal slider and makes a release jump to the touched point, using valueAt() to
 * turn the position into a value.
 */
#include "ui/c_slider.h"

#include <QMouseEvent>

C_Slider::C_Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setStyleSheet(QStringLiteral(
        "QSlider{border-color: #bcbcbc;}QSlider::groove:horizontal {border: 1px solid #999999;height: 10px}"
        "QSlider::handle:horizontal {width: 8px;background: rgb(0, 160, 230); margin: -7px -7px -7px -7px;border-radius: 1px;}"
        "QSlider::sub-page:horizontal{background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 #439cf3, stop:0.25 #439cf3, stop:0.5 #439cf3, stop:1 #439cf3);}"
        "QSlider::add-page:horizontal{background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 #bcbcbc, stop:0.25 #bcbcbc, stop:0.5 #bcbcbc, stop:1 #bcbcbc);}"));
}

int C_Slider::valueAt(int x, int w, int minimum, int maximum)
{
    if (w <= 0)
        return minimum;
    // At a width of 500, e is 10: x above 490 counts as 500 and x below 10 as 0, which also keeps
    // releases outside the slider within its range. On 0 to 100, x = 255 gives 51.
    const int e = w / 50;
    int p = x;
    if (x > w - e)
        p = w;
    else if (x < e)
        p = 0;
    return minimum + int(qint64(maximum - minimum) * p / w);
}

void C_Slider::mouseReleaseEvent(QMouseEvent* event)
{
    setValue(valueAt(event->position().toPoint().x(), width(), minimum(), maximum()));
    emit cChgValue(value());
    QSlider::mouseReleaseEvent(event);
}

#pragma once
// The horizontal touch slider: a release sets the value of the touched
// point (the last and first fiftieth of the width snap to the ends) and
// emits cChgValue with the value, also when it did not change.

#include <QSlider>

class C_Slider : public QSlider
{
    Q_OBJECT
public:
    explicit C_Slider(QWidget* parent);

    // The value a release at `x` gives on a slider `width` pixels wide.
    static int valueAt(int x, int width, int minimum, int maximum);

signals:
    void cChgValue(int value);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

#pragma once
// The painted slider of the camera view's parameter panel: caption (the
// object name), value box, track with fill and thumb, "- 1" and "+ 1"
// buttons. The thumb can be dragged; a touch on the value box opens the
// numeric keypad for a hidden field whose text sets the value.

#include <QAbstractSlider>

class ColorButton;
class Edit;

class Slider : public QAbstractSlider
{
    Q_OBJECT
public:
    Slider(int min, int max, int pageStep, int value, QWidget* parent, const QString& name);

    void Reset(int min, int max, int pageStep, int value, const QString& name);

    ColorButton* addButton;
    ColorButton* subButton;
    Edit* valueField;
    int trackLength = 0;
    int trackStart = 0;
    int trackSpan = 0;
    int thumbX = 0, thumbY = 3, thumbWidth = 10, thumbHeight = 0;
    int pressX = -1, pressY = -1;

    // Value steps of a drag by `dx` pixels over a span of `span` pixels.
    static int dragSteps(int dx, int span, int range);
    // Width of the fill for a value.
    static int fillWidth(int span, int value, int minimum, int maximum);

public slots:
    void Add();
    void Sub();
    void SetText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

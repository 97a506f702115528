#pragma once
// The on-screen numeric keypad (single instance gpNumPad): ten digits, erase
// and confirm. It types into the current edit; a spin box's number field
// hands its digits to the box. Neither the keypad nor its keys take the
// focus, so the field keeps it while keys are pressed. Each opening makes it
// a child of the widget that holds the field, or, beside a box smaller than
// the screen, a window of its own.

#include <QWidget>

class ColorButton;
class QButtonGroup;

class NumberInput : public QWidget
{
    Q_OBJECT
public:
    explicit NumberInput(QWidget* parent = nullptr);
    ~NumberInput() override;

    QButtonGroup* keyGroup;
    ColorButton* digitKeys[10]; // ids 0..8 are "1".."9", id 9 is "0"
    ColorButton* eraseKey;
    ColorButton* confirmKey;
    bool replaceNext = true; // the next digit replaces the text

signals:
    void chkpassword();

public slots:
    void setContent(int id);
    void eraseContent();
    void eraseAll();
    // Closes the keypad and ends the entry: checks the password while the
    // password box shows, else takes the focus from the current field.
    void HideUpdate();

public:
    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void paintEvent(QPaintEvent* event) override;
};

extern NumberInput* gpNumPad;

// The keypads' background: translucent ivory with a dark one-pixel frame.
void PaintKeypadBackground(QWidget* pad, QPaintEvent* event);
// A keypad standing as a window of its own lets its window and drawing
// surface go when hidden, as a box does (ModalBox), so that the next showing
// is drawn on the frame-buffer platforms: both keypads' setVisible.

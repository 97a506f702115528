#pragma once
// The touch entry field. Getting the focus makes it the current edit of the
// main window; a touch (every release on it) opens an on-screen keypad next
// to it: the alphanumeric keypad for Edit::CharPad fields (the text is kept),
// else the numeric keypad, which empties the field. A field of a compound
// widget (Edit::Nested) gives the keypad to the compound widget's parent.
// The keypad opens next to the field, clear of it and of its box's answer
// buttons (KeypadPlacement); on a box smaller than the screen it stands as a
// window of its own, so that it can reach past the box. The screens pass 5
// (numeric), 6 (alphanumeric) and 9 (numeric, nested).

#include <QLineEdit>
#include <QRect>
#include <QVector>

class Edit : public QLineEdit
{
    Q_OBJECT
public:
    enum : int { CharPad = 2, Nested = 8 };

    // `style` 1 gives the standard frame.
    Edit(int type, QWidget* parent, int style = 1);

    int editType;

    void setValue(int v);
    void setValue(double v); // general format, 6 significant digits

    // The answer buttons (Confirm, Cancel, YES, NO) of the box that holds
    // `field`, in screen coordinates: the keypad stays clear of them.
    static QVector<QRect> answerButtons(const QWidget* field);

signals:
    void sig_Dot();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void openPad();
};

#pragma once
// The touch entry field. Getting the focus makes it the current edit of the
// main window; a touch (every release on it) opens an on-screen keypad next
// to it: the alphanumeric keypad for Edit::CharPad fields (the text is kept),
// else the numeric keypad, which empties the field. A field of a compound
// widget (Edit::Nested) puts the keypad beside the compound widget, in the
// coordinates of that widget's parent. The screens pass 5 (numeric), 6
// (alphanumeric) and 9 (numeric, nested).

#include <QLineEdit>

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

    // Where a keypad of size `pad` goes for a field at `field` (in the host's
    // coordinates) in a host of size `host`, on a screen `screenH` high:
    // 5 pixels below the field, or above it when it would come near the
    // bottom of the screen, and kept inside the host's right and bottom edges.
    static QPoint padPosition(const QRect& field, const QSize& pad, const QSize& host, int screenH);

signals:
    void sig_Dot();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void openPad();
};

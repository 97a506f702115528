#pragma once
// The titled spin box: title, "- 5", "- 1", number field, "+ 1", "+ 5"
// (steps shown divided by `scale`). The value is held to [minValue,
// maxValue], with 0 kept when use0 is set (a value that means "off").
//
// Typing on the numeric keypad builds the value digit by digit: each key
// makes it value x 10 + digit (the first key of an entry the digit alone)
// and applies the range rule at once, so the field always shows the value
// the box holds. With range 1..10 the keys 1 and 5 give 1, then 10; with a
// minimum of 10 the keys 2 and 5 give 10, then 105. Erase takes back the
// last digit of the value shown (1, 2, erase, 3 gives 13); an entry erased
// to nothing gives back the value from before it. The range rule runs again
// when the entry ends (the field loses the focus, as closing the keypad does).
//
// A stored value is shown with setStoredValue: it may lie outside the range
// (a store that allows more than the box offers) and stays the box's value
// as it is until the user steps or types, so a screen confirmed with the
// field untouched writes back what was stored. A value the user makes keeps
// the range; an entry erased to nothing gives back the stored value.

#include "ui/captionfit.h"

#include <QString>
#include <QWidget>

class ColorButton;
class EditParam;
class QLabel;

class EditBox : public QWidget
{
    Q_OBJECT
public:
    EditBox(int min, int max, QWidget* parent, const QString& title, QString unit, int type, int scale);

    int minValue;
    int maxValue;
    int currentValue = 0;
    bool use0 = false;
    int scale;
    int displayType; // 0 integer, 2 currentValue / scale as a decimal, else the field is left alone
    QString title;

    QLabel* titleLabel;
    ColorButton* subFiveButton;
    ColorButton* subOneButton;
    EditParam* field;
    ColorButton* addOneButton;
    ColorButton* addFiveButton;

    int value() const { return currentValue; }
    void setValue(int v); // then CheckRange
    void setStoredValue(int v); // shown and reported as it is, range or not
    void setValue();      // shows currentValue in the field
    void setUse0(bool on) { use0 = on; }
    void setText(const QString& text);
    // The title as drawn in its field (fitted as every caption is).
    CaptionFit::Fit titleCaption() const;

    // The range rule alone.
    static int clampValue(int v, int min, int max, bool use0);

    // Keypad entry (the numeric keypad calls these for the box's field).
    void typeDigit(int digit, bool replace);
    void typeErase();

public slots:
    void CheckRange(); // range rule, show, emit valueChanged (also when unchanged)
    void AddOne();
    void SubOne();
    void AddFive();
    void SubFive();

signals:
    void valueChanged(int value);

private:
    void step(int delta);
    void applyRange(); // range rule, show, emit valueChanged; the entry goes on
    bool typing = false;
    int valueBeforeEntry = 0;
    // The value is a stored one nobody changed yet: the range rule leaves it.
    bool m_asStored = false;
    bool m_asStoredBeforeEntry = false;
};

#pragma once
// One trigger row of the IO assignment dialog: the trigger-input combo, one
// check box per detection and the cut-mode combo. The row shows what the
// assignment rules (IoAssignment) hold and reports the user's choices; it
// keeps no rules of its own.

#include <QWidget>

class CheckBox;
class ComboBox;
class IoAssignment;
class IOWidget;

class IOCheckComBO : public QWidget
{
    Q_OBJECT
public:
    IOCheckComBO(IOWidget* owner, int rowIndex, bool large);

    // Shows the row's state: trigger items and choice, boxes (only the first
    // detectNum shown), their captions and whether they can be ticked, and
    // the cut mode. Reports nothing.
    void sync(const IoAssignment& m, int lan);

    ComboBox* triggerCombo() const { return m_trigger; }
    ComboBox* cutCombo() const { return m_cut; }
    CheckBox* box(int d) const { return m_boxes[d]; }

signals:
    void clickeCheckBox(int row, int detection, int state);
    void changeTrigin(int row, int item);
    void changeCutMode(int row, int mode);

private:
    int m_row;
    ComboBox* m_trigger;
    CheckBox* m_boxes[8];
    ComboBox* m_cut;
};

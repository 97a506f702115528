#pragma once
// The large check box with a yellow caption. `touched` is set by a press on
// the box (the settings screen reads and clears it); setValue leaves it alone.

#include <QCheckBox>

class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& text);

    bool touched = false;

    int value() const { return isChecked() ? 1 : 0; }
    void setValue(int v) { setChecked(v != 0); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#pragma once
// The large check box with a yellow caption. `touched` is set by a press on
// the box (the settings screen reads and clears it); setValue leaves it alone.
// The caption keeps its size (28 pixels large, 14 small); what does not fit
// the box's width is cut with an ellipsis (text() keeps the whole caption).
// captionWidth() tells the width the whole caption needs.

#include <QCheckBox>

class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& text);

    bool touched = false;

    int value() const { return isChecked() ? 1 : 0; }
    void setValue(int v) { setChecked(v != 0); }

    // The box width that shows the whole caption.
    int captionWidth() const;
    // The caption as it shows at the box's width now.
    QString shownText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textRoom() const; // width the caption gets beside the indicator
};

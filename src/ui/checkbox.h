#pragma once
// The large check box with a yellow caption. `touched` is set by a press on
// the box (the settings screen reads and clears it); setValue leaves it alone.
// The caption starts at 28 pixels large, 14 small, and is fitted into the
// room beside the indicator as every caption is (CaptionFit: two lines where
// the box is tall enough, smaller down to the floor, else cut; text() keeps
// the whole caption). captionWidth() tells the width the whole caption needs
// on one line at its size.

#include "ui/captionfit.h"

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
    // The caption as it shows at the box's size now.
    CaptionFit::Fit caption() const;
    QString shownText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRoom() const; // room the caption gets beside the indicator
};

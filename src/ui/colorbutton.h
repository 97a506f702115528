#pragma once
// The skinned push button: the up or pressed button picture stretched over
// the button, the caption white and centred. Kind 3 is the normal button,
// kind 4 the large one of the camera view, set-up panel and side panel.

#include "ui/captionfit.h"

#include <QPushButton>

class ColorButton : public QPushButton
{
public:
    ColorButton(const QString& text, QWidget* parent, int kind);

    int kind;

    // Auto-repeat while held: first repeat after 300 ms, then every 50 ms.
    void SetRepeat();

    // Caption size for a kind, layout and language (gLan 1 English, else Chinese).
    static int captionSize(int kind, bool large, int lan);
    // The caption as drawn: the size of its kind; a caption that would not
    // fit inside the button is set narrower (down to 80 %), then fitted as
    // every caption is (CaptionFit: two lines, smaller down to the floor).
    CaptionFit::Fit caption() const;
    QFont captionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

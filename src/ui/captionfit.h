#pragma once
// How a control's caption is set into the room the control gives it, the one
// rule for buttons, check boxes, field titles and painted captions: on one
// line at the control's size; else on two lines broken between words (or
// between Chinese characters) where the room is tall enough; else the same
// at each smaller size down to kFloor pixels; else, at the floor, as much as
// fits, cut with an ellipsis. A caption that is cut needs a shorter wording
// in the text table.

#include <QFont>
#include <QSize>
#include <QString>

namespace CaptionFit {
// The smallest caption size that is still read at arm's length.
constexpr int kFloor = 11;

struct Fit {
    QFont font;   // the size the caption is drawn at
    QString text; // the caption as drawn, its lines joined by '\n'
    int lines = 1;
    bool cut = false;    // text ends in an ellipsis
    bool noRoom = false; // cut, and not even the first word fits at the floor
};

// Sets `caption` into `room`, starting at `font`'s pixel size (never below
// kFloor, nor larger than the font given).
Fit fit(const QString& caption, const QFont& font, const QSize& room);

// True when a cut caption still shows its first word whole (for Chinese, one
// that has no blank: its first two characters).
bool keepsFirstWord(const QString& caption, const QString& shown);
} // namespace CaptionFit

#pragma once
// Where an on-screen keypad opens next to the field it types into: never
// over the field itself nor over the answer buttons (Confirm, Cancel, YES,
// NO) of the box the field belongs to. Below the field where it fits, above
// it where it does not, beside it (right, then left) where neither fits.
// Every rectangle is in one set of coordinates (the keypad's parent's, or
// the screen's for a keypad standing as a window of its own).

#include <QRect>
#include <QSize>
#include <QVector>

namespace KeypadPlacement {

// The gap between the field and the keypad.
constexpr int kGap = 5;

// The keypad's rectangle for a field at `field`, inside `area`, meeting
// neither the field nor any rectangle of `keepClear`. When no such place
// exists: the first place inside `area` that leaves the field clear, else
// the place below the field kept inside `area`.
QRect place(const QRect& field, const QSize& pad, const QRect& area, const QVector<QRect>& keepClear);

}

#pragma once
// Helpers of the toolkit's widget tests: screen size, keypads, touches.

#include <QPoint>
#include <QWidget>

class NumberInput;
class NumCharInput;

namespace UiTest {
// Sets the screen size and builds both keypads (and the skin) for it.
void setScreen(int w, int h);
// Fills the text table and chooses the language.
void loadTexts(int lan);
// A press and a release at `at` (the centre when null), as a finger does.
void touch(QWidget* w, QPoint at = QPoint());
// Clicks the keypad key of digit `d` (0..9).
void digit(int d);
// Clicks the keypad keys of the digits in `ds`, 'e' for erase.
void digits(const QString& ds);
// A full-screen host window, shown and active, so that fields take the focus.
QWidget* activeHost(QWidget* host);
}

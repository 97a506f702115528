#pragma once
// The IO status strip along the bottom edge: a lamp with its display name
// for every machine input and output in use (IoLamps), the login state
// while password protection is on, the date and time and the last cycle
// time. A touch on it logs the user out, except while a screen or box is
// open over the main screen.

#include <QWidget>

class IoStripHost;

class IOStatusWidget : public QWidget
{
public:
    // `host` (the main window) outlives the strip.
    IOStatusWidget(QWidget* parent, const IoStripHost& host);

    // The text of the cycle time in tenths of a second: "12.3", " 0.5".
    static QString cycleText(int tenths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const IoStripHost& m_host;
};

#pragma once
// The warning box (single instance gpWarnBox): a message and one Confirm
// button. setText, then exec() (the result is not looked at), or make it
// visible as a notice that stays until Confirm or until its caller ends it.
// Showing it wakes a dark screen. One box at a time (BoxTurn): a warning
// asked while the box shows another waits for its turn, a notice asked then
// is shown once the warning is confirmed, and a notice a warning covered
// comes back after it.

#include "ui/messagebox.h"
#include <QString>

class ColorButton;

class WarnBox : public MessageBox
{
public:
    explicit WarnBox(QWidget* parent = nullptr);
    ~WarnBox() override;

    ColorButton* confirmButton;

    QString text() const { return message; }

    // The warning of `text` in the single box: warn waits for Confirm,
    // notice leaves it shown. Without the box (before it is made, or in a
    // program without one) the text goes to the log.
    static void warn(const QString& text);
    static void notice(const QString& text);
    // What the notice told of is over: the notice goes (an open warning stays).
    static void endNotice();

    int exec() override;
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_notice; // the notice shown, or due once the open warning is confirmed
};

extern WarnBox* gpWarnBox;

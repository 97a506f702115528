#pragma once
// The warning box (single instance gpWarnBox): a message and one Confirm
// button. setText, then exec() (the result is not looked at), or make it
// visible as a notice that stays until Confirm or until its caller hides it.
// Showing it wakes a dark screen.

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern WarnBox* gpWarnBox;

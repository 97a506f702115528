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

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern WarnBox* gpWarnBox;

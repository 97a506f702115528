#pragma once
// The question box (single instance gpChooseBox): a question with YES and
// NO; exec() returns 1 for YES. The settings screen's time and calibration
// dialogs and the link settings dialog derive from it and may relabel and
// place the two buttons.

#include "ui/boxcondition.h"
#include "ui/messagebox.h"
#include <QString>

class ColorButton;

class ChooseBox : public MessageBox
{
public:
    explicit ChooseBox(QWidget* parent = nullptr);
    ~ChooseBox() override;

    ColorButton* yesButton;
    ColorButton* noButton;

    // Asks text table entry `entry` in the single instance; true for YES,
    // false without one. With `holds` the question is answered only while
    // it holds (BoxCondition::exec, `state` names it in the log).
    static bool ask(int entry, const BoxCondition::Holds& holds = {}, const QString& state = {});

protected:
    void paintEvent(QPaintEvent* event) override;
};

extern ChooseBox* gpChooseBox;

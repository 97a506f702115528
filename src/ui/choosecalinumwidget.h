#pragma once
// The settings screen's calibration dialog: a question box with a choice
// of 4, 9 or 25 touch-calibration points (indices 0, 1, 2).

#include "ui/choosebox.h"

class ComboBox;

class ChooseCaliNumWidget : public ChooseBox
{
public:
    explicit ChooseCaliNumWidget(QWidget* parent);

    ComboBox* pointCombo;

protected:
    void paintEvent(QPaintEvent* event) override;
};

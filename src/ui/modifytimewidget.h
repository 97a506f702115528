#pragma once
// The settings screen's time dialog: a question box holding a date-time
// editor, with Confirm and Cancel.

#include "ui/choosebox.h"

class EditDateTime;

class ModifyTimeWidget : public ChooseBox
{
public:
    explicit ModifyTimeWidget(QWidget* parent);

    EditDateTime* dateTimeEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
};

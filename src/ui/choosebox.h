#pragma once
// The question box (single instance gpChooseBox): a question with YES and
// NO; exec() returns 1 for YES. The settings screen's time and calibration
// dialogs and the link settings dialog derive from it and may relabel and
// place the two buttons.

#include "ui/modalbox.h"
#include <QString>

class ColorButton;

class ChooseBox : public ModalBox
{
public:
    explicit ChooseBox(QWidget* parent = nullptr);
    ~ChooseBox() override;

    ColorButton* yesButton;
    ColorButton* noButton;
    QString message;

    void setText(const QString& text);
    int exec() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern ChooseBox* gpChooseBox;

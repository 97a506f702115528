#pragma once
// Style-sheet helper that gives line edits their frame: a 2-pixel rounded
// border that changes colour while the field has the focus.

#include <QString>
#include <QWidget>

class QLineEdit;

class C_Type_COM : public QWidget
{
    Q_OBJECT
public:
    // Palettes by number; the screens use palette 2 (border "#DCE4EC",
    // focus border "#3498DB"), which is also what any other number gives.
    enum C_Color { Palette2 = 2 };

    explicit C_Type_COM(QWidget* parent = nullptr) : QWidget(parent) {}

    static void setTxtQss(QLineEdit* edit, QString border, QString focus);
    static void setTxtQss(QLineEdit* edit, C_Color palette);

public slots:
    void initForm() {}
};

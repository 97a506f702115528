/*
 * Writes the line edit's whole style sheet from two colours; the border is 2 pixels wide with and
 * without focus, so only its colour changes.
 */
#include "ui/c_type_com.h"

#include <QLineEdit>

void C_Type_COM::setTxtQss(QLineEdit* edit, QString border, QString focus)
{
    edit->setStyleSheet(
        QStringLiteral("QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid %1;}").arg(border)
        + QStringLiteral("QLineEdit:focus{border:2px solid %1;}").arg(focus));
}

void C_Type_COM::setTxtQss(QLineEdit* edit, C_Color)
{
    setTxtQss(edit, QStringLiteral("#DCE4EC"), QStringLiteral("#3498DB"));
}

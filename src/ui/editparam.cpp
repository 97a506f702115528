/*
 * Reserves room for the unit inside the field, moves the unit label as the number's length
 * changes, and signals the owning box when the focus leaves.
 */
#include "ui/editparam.h"

#include "ui/editbox.h"
#include "ui/skin.h"

#include <QHBoxLayout>
#include <QLabel>

EditParam::EditParam(int type, QString unit, EditBox* box) : Edit(type, box, 1), owner(box)
{
    if (!unit.isEmpty()) {
        const bool large = Skin::isLarge();
        const int fs = large ? 27 : 10;
        unitLabel = new QLabel(unit, this);
        unitLabel->setFont(Skin::uiFont(fs));
        unitLabel->setFixedSize(fs * unit.size() + 10, large ? 50 : 30);
        unitLabel->setAlignment(Qt::AlignCenter);
        // The margin equals the label's width, so the centred number does not run beneath the
        // unit.
        setTextMargins(0, 0, unitLabel->width(), 0);
        auto* lay = new QHBoxLayout(this);
        lay->setSpacing(0);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addStretch();
        lay->addWidget(unitLabel);
        connect(this, &QLineEdit::textChanged, this, &EditParam::ChangeLabelP);
    }
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
}

int EditParam::unitLabelX(int fieldWidth, int labelWidth, int chars)
{
    // A field of 150, a label of 64 and two characters give (150 - 64 + 27) / 2 = 56; both
    // roundings drop the fraction.
    return int((fieldWidth - labelWidth + int(13.5 * chars)) / 2);
}

void EditParam::ChangeLabelP(QString text)
{
    if (unitLabel)
        unitLabel->move(unitLabelX(width(), unitLabel->width(), text.size()), 1);
}

void EditParam::focusOutEvent(QFocusEvent* e)
{
    // Emitted before the base handler, so directly connected slots have run by the time the line
    // edit handles the loss of focus.
    emit focusOut();
    Edit::focusOutEvent(e);
}

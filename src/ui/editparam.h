#pragma once
// The number field of a spin box: a nested numeric entry field with its
// unit shown inside it at the right, following the centred number. It
// reports losing the focus, which ends an entry in the box.

#include "ui/edit.h"

class EditBox;
class QLabel;

class EditParam : public Edit
{
    Q_OBJECT
public:
    EditParam(int type, QString unit, EditBox* owner);

    EditBox* owner;
    QLabel* unitLabel = nullptr;

    // Where the unit label goes for a text of `chars` characters.
    static int unitLabelX(int fieldWidth, int labelWidth, int chars);

public slots:
    void ChangeLabelP(QString text);

signals:
    void focusOut();

protected:
    void focusOutEvent(QFocusEvent* e) override;
};

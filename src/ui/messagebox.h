#pragma once
// The base of the boxes that show one message (the warning and the question
// box): the message, its exec() and what each showing does. exec() takes
// the box hook's answer when there is one (tests, the demo) and otherwise
// writes a log line before it waits for the operator; each showing centres
// the box on the screen and notes the message for the box hook. An open box
// keeps its words (BoxTurn): setText leaves them, exec() answers NO.

#include "ui/modalbox.h"
#include <QString>

class MessageBox : public ModalBox
{
public:
    QString message;

    void setText(const QString& text);
    int exec() override;

protected:
    // `kind` names the box in the log ("question", "warning").
    MessageBox(QWidget* parent, const char* kind);

    void showEvent(QShowEvent* event) override;

private:
    const char* m_kind;
};

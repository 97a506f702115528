#pragma once
// The base of the modal boxes (warning, question, password and the dialogs
// derived from them). Hiding a box lets its window go, so that each showing
// gets a window of its own, made anew with its drawing surface: on the panel's frame-buffer platforms (linuxfb, and
// vnc, which shares its window code) a box hidden once loses the link between its window and its drawing surface, so
// that it would be shown again undrawn, modal, with every touch going to it.
//
// One box at a time (BoxTurn): a box whose loop runs is not run again; such
// an exec() answers NO at once with a log line.

#include <QDialog>

class ModalBox : public QDialog
{
    Q_OBJECT
public:
    explicit ModalBox(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setVisible(bool visible) override;
    int exec() override;

    // The box's modal loop as a person answers it (no box hook), counted
    // as an open box while it runs.
    int runLoop();

protected:
    // False (with a log line naming the open box's `words`) when the box is open already.
    bool notOpen(const QString& words) const;
};

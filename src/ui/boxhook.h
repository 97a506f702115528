#pragma once
// Answers the modal boxes without a person, for tests and unattended runs.
// While an answer is set, exec() of the warning, question and password boxes
// (and of the dialogs derived from them) does not show the box: it notes the
// message and returns the answer at once. A box made visible without waiting
// (a notice) is noted too. With no answer set the boxes behave as for a
// person. The environment variable MM_BOX_ANSWER (an integer) sets a fixed
// answer for a whole run, so that an unattended start cannot hang on a box.

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

class BoxHook
{
public:
    // `box` is the dialog being executed, `message` its text. The answer
    // function may act on the box (type into the password box and call its
    // accept()); its return value is what exec() returns.
    using Answer = std::function<int(QDialog* box, const QString& message)>;

    static void setAnswer(Answer answer);
    static void setAnswer(int result);
    static void clear();        // back to showing boxes to a person; forgets the notes
    static bool active();

    // Messages noted since the answer was set, oldest first.
    static QStringList messages();

    // Used by the boxes: true when the box was answered (result in *result).
    static bool answer(QDialog* box, const QString& message, int* result);
    // Used by the boxes when they become visible.
    static void note(const QString& message);
};

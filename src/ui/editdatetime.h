#pragma once
// The date-and-time editor: a title, a date editor and a time editor with
// arrow buttons (forward at the right, back at the left). setSysDateTime
// sets the system clock to the edited local date and time.

#include <QDateTime>
#include <QWidget>

class QDateEdit;
class QLabel;
class QTimeEdit;

class EditDateTime : public QWidget
{
public:
    EditDateTime(const QString& title, QWidget* parent);

    QLabel* titleLabel;
    QDateEdit* dateEdit;
    QTimeEdit* timeEdit;
    QDateTime dateTime; // the time handed to the system clock

    // Loads the current local date and time into both editors.
    void ShowDateTime();
    // Sets the system clock to the edited date and time (seconds since
    // 1970-01-01 UTC; the edited values are local time).
    void setSysDateTime();
};

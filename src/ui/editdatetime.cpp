/*
 * Loads the clock's date and time into two separate editors and, on request, joins them again to
 * set the system clock. The constructor calls ShowDateTime once and nothing here refreshes the
 * editors afterwards, so they hold that moment plus the user's edits. Calling ShowDateTime again
 * discards those edits. setSysDateTime reads the editors as they stand and keeps the result in
 * dateTime.
 */
#include "ui/editdatetime.h"

#include "base/systemactions.h"
#include "ui/skin.h"
#include "ui/uiclock.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

namespace {
// The class name fills both selectors and the size fills each width and height, so one sheet
// serves both editors. The image paths are relative, so the arrows depend on the working
// directory.
QString arrowSheet(const char* cls, int size)
{
    return QStringLiteral("%1::up-button{subcontrol-origin:border;subcontrol-position:right;image: url(./images/right.png);width: %2px;height: %2px;}"
                          "%1::down-button {subcontrol-origin:border;subcontrol-position:left;image: url(./images/left.png);width: %2px;height: %2px;}")
        .arg(QLatin1String(cls))
        .arg(size);
}
} // namespace

EditDateTime::EditDateTime(const QString& title, QWidget* parent) : QWidget(parent)
{
    const bool large = Skin::isLarge();
    const QFont font = Skin::skinFont(QStringLiteral("wenquanyi"), large ? 30 : 17);
    const QSize editor = large ? QSize(330, 60) : QSize(200, 40);
    const int arrow = large ? 60 : 40;
    dateTime = UiClock::now();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(large ? 10 : 6);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    titleLabel = new QLabel(title, this);
    titleLabel->setFont(font);
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    titleLabel->setPalette(pal);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setVisible(!title.isEmpty());

    dateEdit = new QDateEdit(this);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    timeEdit = new QTimeEdit(this);
    timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dateEdit->setStyleSheet(arrowSheet("QDateEdit", arrow));
    timeEdit->setStyleSheet(arrowSheet("QTimeEdit", arrow));
    for (QAbstractSpinBox* e : {static_cast<QAbstractSpinBox*>(dateEdit), static_cast<QAbstractSpinBox*>(timeEdit)}) {
        e->setFont(font);
        e->setFixedSize(editor);
        e->setAlignment(Qt::AlignCenter);
    }

    if (!title.isEmpty())
        grid->addWidget(titleLabel, 0, 0);
    // The large skin puts everything in one row, with the editors in columns 1 and 2. The small
    // one leaves row 0 to the title and sets the editors below it.
    if (large) {
        grid->addWidget(dateEdit, 0, 1);
        grid->addWidget(timeEdit, 0, 2);
    } else {
        grid->addWidget(dateEdit, 1, 0);
        grid->addWidget(timeEdit, 1, 1);
    }
    ShowDateTime();
}

void EditDateTime::ShowDateTime()
{
    // One reading feeds both editors. Two readings around midnight could pair the old date with
    // the new time.
    const QDateTime now = UiClock::now();
    dateEdit->setDate(now.date());
    timeEdit->setTime(now.time());
}

void EditDateTime::setSysDateTime()
{
    // The editors carry no time zone, so local time is stated here and the conversion to UTC
    // follows from it: in a zone two hours ahead, 1970-01-01 02:00:00 gives 0 seconds.
    dateTime = QDateTime(dateEdit->date(), timeEdit->time(), Qt::LocalTime);
    SystemActions::setClock(dateTime.toSecsSinceEpoch());
}

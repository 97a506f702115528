/*
 * Joins four entry fields into one address and keeps each octet in a normal form. A text change
 * runs through octetText; a text that differs from its normal form is written back, which triggers
 * the change slot again, and textchange goes out only once the two agree. getTextIP reads the
 * fields afresh, while setTextIP fills them one character at a time.
 */
#include "ui/editip.h"

#include "ui/edit.h"
#include "ui/skin.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>

EditIP::EditIP(const QString& title, QWidget* parent) : QWidget(parent)
{
    const bool large = Skin::isLarge();
    const QFont font = Skin::skinFont(QStringLiteral("wenquanyi"), large ? 30 : 17);
    setFixedHeight(large ? 80 : 50);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    titleLabel = new QLabel(title, this);
    titleLabel->setFont(font);
    titleLabel->setPalette(pal);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setMinimumWidth(large ? 200 : 100);
    lay->addWidget(titleLabel, 10);
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setFont(font);
            dot->setPalette(pal);
            dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            dot->setFixedHeight(large ? 50 : 30); // the dot sits on the fields' bottom line
            lay->addWidget(dot, 0);
        }
        octets[n] = new Edit(9, this, 1);
        octets[n]->setFont(font);
        octets[n]->setFixedSize(large ? 100 : 50, large ? 50 : 30);
        octets[n]->setAlignment(Qt::AlignCenter);
        // The validator restrains keyboard input. Text set from code is limited by octetText
        // instead.
        octets[n]->setValidator(new QIntValidator(0, 255, octets[n]));
        lay->addWidget(octets[n], 5);
    }
    connect(octets[0], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_0);
    connect(octets[1], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_1);
    connect(octets[2], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_2);
    connect(octets[3], &QLineEdit::textChanged, this, &EditIP::SlotTextChg_3);
    // The last octet has no dot connection because there is no field after it.
    connect(octets[0], &Edit::sig_Dot, this, &EditIP::SlotPressDot_0);
    connect(octets[1], &Edit::sig_Dot, this, &EditIP::SlotPressDot_1);
    connect(octets[2], &Edit::sig_Dot, this, &EditIP::SlotPressDot_2);
}

QString EditIP::octetText(const QString& typed)
{
    // One character outside 0 to 9, even a sign or a space, turns the whole text into 0. An empty
    // text passes this loop and is caught below.
    for (QChar c : typed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("0");
    // Leading zeros go first so that the length test below counts significant digits: "007" gives
    // 7, and "000" leaves nothing and gives 0.
    int i = 0;
    while (i < typed.size() && typed.at(i) == QLatin1Char('0'))
        ++i;
    const QString digits = typed.mid(i);
    if (digits.isEmpty())
        return QStringLiteral("0");
    // Four or more significant digits exceed 255 whatever they are, so a text too long for an int
    // never reaches toInt.
    if (digits.size() > 3)
        return QStringLiteral("255");
    return QString::number(qMin(digits.toInt(), 255));
}

void EditIP::octetChanged(int n, const QString& text)
{
    const QString shown = octetText(text);
    if (shown != text) {
        // Typing "05" writes "5", and the nested call finds it unchanged and emits. Returning here
        // keeps the outer call from emitting a second time.
        octets[n]->setText(shown); // runs this slot again with the shown text
        return;
    }
    emit textchange(getTextIP());
}

void EditIP::dotPressed(int n)
{
    if (n < 0 || n > 2)
        return;
    // The next octet restarts at 0, which itself emits textchange if that field held something
    // else.
    octets[n + 1]->setText(QStringLiteral("0"));
    octets[n + 1]->setFocus();
}

QString EditIP::getTextIP()
{
    QStringList parts;
    // Fields start empty and an empty text fails to convert, so an untouched widget reads 0.0.0.0.
    for (Edit* o : octets) {
        bool ok = false;
        const int v = o->text().toInt(&ok, 10);
        parts << QString::number(ok ? v : 0);
    }
    ipText = parts.join(QLatin1Char('.'));
    return ipText;
}

void EditIP::setTextIP(const QString& text)
{
    QString part;
    int target = 0;
    // "10.2" writes "1", then "10", then "2" into the next octet, so listeners to textchange can
    // see partial addresses on the way. Octets that get no characters keep their old text, and an
    // empty string changes nothing.
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            part.clear();
            if (target < 3)
                ++target;
            continue;
        }
        part += c;
        octets[target]->setText(part);
    }
}

void EditIP::setGeometry(int x, int y, int w, int h)
{
    // The constructor fixed the height at 80 or 50, and Qt bounds h to that.
    QWidget::setGeometry(x, y, w, h);
}

/*
 * Builds the row of title, step buttons and number field, and keeps currentValue as the integer
 * from which the field's text is made. Steps, typed digits and the two setters write currentValue
 * first, then reach applyRange, which clamps, shows and emits. CheckRange takes the same path but
 * also ends a keypad entry. While m_asStored is set the clamp is skipped, so code that changes the
 * value for the user has to clear that flag before the range rule runs.
 */
#include "ui/editbox.h"

#include "ui/captionfit.h"
#include "ui/colorbutton.h"
#include "ui/editparam.h"
#include "ui/skin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <climits>

namespace {
// The title, fitted into its field as every caption is (text() keeps all
// of it).
class TitleLabel : public QLabel
{
public:
    TitleLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const CaptionFit::Fit c = CaptionFit::fit(text(), font(), size());
        p.setFont(c.font);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, c.text);
    }
};
} // namespace

// A scale of zero or less becomes 1, because the button captions and the decimal display divide by
// it.
EditBox::EditBox(int min, int max, QWidget* parent, const QString& t, QString unit, int type, int sc)
    : QWidget(parent), minValue(min), maxValue(max), scale(sc > 0 ? sc : 1), displayType(type), title(t)
{
    const bool large = Skin::isLarge();
    const int fontSize = large ? 27 : 12;
    const int h = large ? 50 : 28;
    const QFont font = Skin::uiFont(fontSize);

    titleLabel = new TitleLabel(title, this);
    titleLabel->setFont(font);
    titleLabel->setFixedSize(large ? 135 : 65, h);
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    titleLabel->setPalette(pal);

    // Only the caption is scaled: with scale 10 the buttons read "- 0.5" and "- 0.1", while their
    // slots still move the integer by 5 and 1.
    auto stepButton = [&](const char* sign, double step, void (EditBox::*slot)()) {
        auto* b
            = new ColorButton(QStringLiteral("%1 %2").arg(QLatin1String(sign), QString::number(step, 'g', 6)), this, 3);
        b->SetRepeat();
        b->setFixedSize(large ? 130 : 40, h);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    subFiveButton = stepButton("-", 5.0 / scale, &EditBox::SubFive);
    subOneButton = stepButton("-", 1.0 / scale, &EditBox::SubOne);
    field = new EditParam(9, unit, this);
    field->setFont(font);
    field->setFixedSize(large ? 150 : 60, h);
    // Leaving the field ends the entry, so a value left below the minimum by erasing is brought
    // into range here.
    connect(field, &EditParam::focusOut, this, &EditBox::CheckRange);
    addOneButton = stepButton("+", 1.0 / scale, &EditBox::AddOne);
    addFiveButton = stepButton("+", 5.0 / scale, &EditBox::AddFive);

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(large ? 10 : 5);
    lay->addWidget(titleLabel);
    lay->addWidget(subFiveButton);
    lay->addWidget(subOneButton);
    lay->addWidget(field);
    lay->addWidget(addOneButton);
    lay->addWidget(addFiveButton);
    lay->setSizeConstraint(QLayout::SetFixedSize);
}

int EditBox::clampValue(int v, int min, int max, bool use0)
{
    // With min 10 and use0 set, 0 stays 0 but 5 and -3 both become 10.
    if (v < min)
        return (v == 0 && use0) ? 0 : min;
    if (v > max)
        return max;
    return v;
}

void EditBox::setValue(int v)
{
    currentValue = v;
    m_asStored = false;
    CheckRange();
}

void EditBox::setStoredValue(int v)
{
    currentValue = v;
    m_asStored = true;
    CheckRange();
}

void EditBox::setValue()
{
    // With scale 10, a currentValue of 125 shows as 12.5 for type 2. Other types keep whatever
    // text the field has.
    if (displayType == 0)
        field->setValue(currentValue);
    else if (displayType == 2)
        field->setValue(double(currentValue) / scale);
}

CaptionFit::Fit EditBox::titleCaption() const
{
    return CaptionFit::fit(titleLabel->text(), titleLabel->font(), titleLabel->size());
}

void EditBox::setText(const QString& text)
{
    titleLabel->setText(text);
}

void EditBox::CheckRange()
{
    // Cleared first, so that the next digit counts as a new entry and saves a fresh value to fall
    // back on.
    typing = false;
    applyRange();
}

void EditBox::applyRange()
{
    if (!m_asStored)
        currentValue = clampValue(currentValue, minValue, maxValue, use0);
    setValue();
    emit valueChanged(currentValue);
}

void EditBox::step(int delta)
{
    // The sum is made in 64 bits and cut to the int range, so a step at INT_MAX cannot overflow
    // before the clamp.
    const qint64 v = qint64(currentValue) + delta;
    currentValue = int(qBound(qint64(INT_MIN), v, qint64(INT_MAX)));
    m_asStored = false;
    CheckRange();
}

void EditBox::AddOne()
{
    step(1);
}
void EditBox::SubOne()
{
    step(-1);
}
void EditBox::AddFive()
{
    step(5);
}
void EditBox::SubFive()
{
    step(-5);
}

void EditBox::typeDigit(int digit, bool replace)
{
    // The first key saves both the value and its stored flag. This must come before m_asStored is
    // cleared below, or erasing the entry could not bring back an out-of-range stored value.
    if (!typing) {
        typing = true;
        valueBeforeEntry = currentValue;
        m_asStoredBeforeEntry = m_asStored;
    }
    // The product needs 64 bits: 300000000 followed by 5 gives 3000000005, which is cut to INT_MAX
    // before the range rule sees it.
    const qint64 v = replace ? digit : qint64(currentValue) * 10 + digit;
    currentValue = int(qMin<qint64>(v, INT_MAX));
    m_asStored = false;
    applyRange();
}

void EditBox::typeErase()
{
    if (!typing) {
        // Nothing typed yet: only the text shown gets shorter.
        QString t = field->text();
        t.chop(1);
        field->setText(t);
        return;
    }
    QString digits = QString::number(currentValue);
    digits.chop(1);
    // Erasing 7 leaves nothing and erasing -4 leaves only the sign; both restore the earlier
    // value. The field is blank meanwhile, and CheckRange shows the restored value when the entry
    // ends.
    if (digits.isEmpty() || digits == QLatin1String("-")) {
        currentValue = valueBeforeEntry;
        m_asStored = m_asStoredBeforeEntry;
        field->clear();
        return;
    }
    // No clamp and no valueChanged here. With a minimum of 10, erasing 10 must be able to leave 1,
    // so that a following 3 makes 13.
    currentValue = digits.toInt();
    setValue();
}

/*
 * Keeps 41 keys, of which 37 type whatever their caption shows. The digit row is captioned once;
 * the other 26 keys are recaptioned by showPage() when the page or case switch is pressed. Two
 * flags record what each switch offers next, and they decide where a press leads, so the captions,
 * flags and page have to change together. Typing and erasing go to the edit that UiHost names as
 * current.
 */
#include "ui/numcharinput.h"

#include "base/texttable.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/numberinput.h"
#include "ui/skin.h"
#include "ui/uihost.h"

#include <QButtonGroup>

NumCharInput* gpNumCharPad = nullptr;

namespace {
// Rows 1 to 3 of each page, 10 + 9 + 7 characters.
const char* const kUpper = "QWERTYUIOPASDFGHJKLZXCVBNM";
const char* const kLower = "qwertyuiopasdfghjklzxcvbnm";
// With its two escapes this string holds 26 characters like the others: ten up to the slash, nine
// from @ to the closing bracket, seven more. showPage() reads 26 from each page, so a shorter
// string would be overrun.
const char* const kSymbols = "-=[]\\;',./@#$%^?*()`~!{}:\"";
const char* const kRow0 = "1234567890_";
} // namespace

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint)
{
    const bool large = Skin::isLarge();
    const int W = large ? 785 : 450, H = large ? 295 : 165;
    // The pitch p exceeds the key side s by the gap between keys: 5 pixels in the large layout, 3
    // in the small one.
    const int e = large ? 10 : 6, s = large ? 65 : 37, p = large ? 70 : 40, b = large ? 80 : 50;
    setFixedSize(W, H);

    keyGroup = new QButtonGroup(this);
    auto charKey = [&](int id, int x, int y) {
        keys[id] = new ColorButton(QString(), this, 3);
        keys[id]->setGeometry(x, y, s, s);
        keyGroup->addButton(keys[id], id);
    };
    // Ids run on from row to row, 0..10, 11..20, 21..29 and 30..36, so keys[11 + i] is character i
    // of a page.
    for (int i = 0; i < 11; ++i)
        charKey(i, e + i * p, e);
    for (int i = 0; i < 10; ++i)
        charKey(11 + i, e + s / 2 + i * p, e + p);
    for (int i = 0; i < 9; ++i)
        charKey(21 + i, e + 4 * (s / 5) + i * p, e + 2 * p);
    // In the small layout this row starts at 6 + 3 * 18 = 60, just clear of the case key, which
    // ends at 56.
    for (int i = 0; i < 7; ++i)
        charKey(30 + i, e + 3 * (s / 2) + i * p, e + 3 * p);
    for (int i = 0; i < 11; ++i)
        keys[i]->setText(QString(QChar::fromLatin1(kRow0[i])));

    // The four function keys share the array but not the group, so their clicks don't reach
    // setContent().
    pageKey = keys[37] = new ColorButton(QString(), this, 3);
    pageKey->setGeometry(W - e - b, e + 2 * p, b, s);
    capsKey = keys[38] = new ColorButton(QString(), this, 3);
    capsKey->setGeometry(e, e + 3 * p, b, s);
    eraseKey = keys[39] = new ColorButton(LanStr(157), this, 3);
    eraseKey->setGeometry(W - 2 * e - 2 * b, e + 3 * p, b, s);
    confirmKey = keys[40] = new ColorButton(LanStr(121), this, 3);
    confirmKey->setGeometry(W - e - b, e + 3 * p, b, s);

    connect(keyGroup, &QButtonGroup::idClicked, this, &NumCharInput::setContent);
    connect(pageKey, &QPushButton::clicked, this, &NumCharInput::SlotChgChar_Punc);
    connect(capsKey, &QPushButton::clicked, this, &NumCharInput::SlotCap);
    connect(eraseKey, &QPushButton::clicked, this, &NumCharInput::eraseContent);
    connect(confirmKey, &QPushButton::clicked, this, &NumCharInput::HideUpdate);

    showCapitals();
    hide();
}

void NumCharInput::showPage(Page page)
{
    const char* chars = page == Page::Upper ? kUpper : page == Page::Lower ? kLower : kSymbols;
    for (int i = 0; i < 26; ++i)
        keys[11 + i]->setText(QString(QChar::fromLatin1(chars[i])));
}

void NumCharInput::showCapitals()
{
    showPage(Page::Upper);
    setPageCaption(true);
    setCapsCaption(true);
}

void NumCharInput::setPageCaption(bool offersSymbols)
{
    pageOffersSymbols = offersSymbols;
    pageKey->setText(LanStr(offersSymbols ? 441 : 442));
}

void NumCharInput::setCapsCaption(bool offersLower)
{
    capsOffersLower = offersLower;
    capsKey->setText(LanStr(offersLower ? 158 : 159));
}

// Leaving the symbols this way leads to the capitals, even when they were reached from lower case.
void NumCharInput::SlotChgChar_Punc()
{
    if (pageOffersSymbols) {
        showPage(Page::Symbols);
        setPageCaption(false);
        setCapsCaption(true);
    } else {
        showCapitals();
    }
}

void NumCharInput::SlotCap()
{
    // On the symbols page this flag is true as well, so the case key goes straight from there to
    // lower case.
    if (capsOffersLower) {
        showPage(Page::Lower);
        setCapsCaption(false);
        setPageCaption(true);
    } else {
        showCapitals();
    }
}

void NumCharInput::setContent(int id)
{
    Edit* edit = UiHost::currentEdit();
    if (!edit || id < 0 || id > 36)
        return;
    // The caption is the character to type, so the current page need not be known here.
    const QString caption = keys[id]->text();
    if (caption.isEmpty())
        return;
    edit->setText(edit->text() + caption.at(0));
    edit->setCursorPosition(edit->text().size());
}

void NumCharInput::eraseContent()
{
    Edit* edit = UiHost::currentEdit();
    if (!edit)
        return;
    QString t = edit->text();
    // Chopping an empty text leaves it empty.
    t.chop(1);
    edit->setText(t);
    edit->setCursorPosition(t.size());
}

// Closing neither checks a password nor takes the focus from the field, unlike the numeric
// keypad's method of this name.
void NumCharInput::HideUpdate()
{
    if (isVisible()) {
        hide();
        if (parentWidget())
            parentWidget()->update();
    }
}

void NumCharInput::paintEvent(QPaintEvent* event)
{
    PaintKeypadBackground(this, event);
}

void NumCharInput::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (!visible && isWindow() && testAttribute(Qt::WA_WState_Created))
        destroy(true, true);
}

void NumCharInput::showEvent(QShowEvent* event)
{
    showCapitals();
    QWidget::showEvent(event);
}

NumCharInput::~NumCharInput()
{
    if (gpNumCharPad == this) // the single instance can go with a parent it was lent to
        gpNumCharPad = nullptr;
}

/*
 * Lays out a keypad of twelve keys and turns their clicks into edits of the field that UiHost
 * names as current. Digits pass through the button group to setContent(), which writes the text
 * itself or hands the digit to the owner of a spin box's field. The replaceNext flag joins the
 * methods: a digit uses it up, and emptying the field sets it again.
 */
#include "ui/numberinput.h"

#include "base/texttable.h"
#include "ui/colorbutton.h"
#include "ui/editbox.h"
#include "ui/editparam.h"
#include "ui/passwordbox.h"
#include "ui/skin.h"
#include "ui/uihost.h"

#include <QButtonGroup>
#include <QPaintEvent>
#include <QPainter>

NumberInput* gpNumPad = nullptr;

NumberInput::NumberInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint)
{
    const bool large = Skin::isLarge();
    const int kw = large ? 100 : 80, kh = large ? 70 : 45;
    const int px = large ? 105 : 86, py = large ? 75 : 51;
    setFixedSize(large ? 427 : 345, large ? 230 : 155);
    setFocusPolicy(Qt::NoFocus);

    auto place = [&](ColorButton* b, int slot) {
        // Four keys to a row: slot 5 is column 1, row 1, so in the small layout it stands at x 5 +
        // 86 = 91, y 5 + 51 = 56.
        b->setGeometry(5 + (slot % 4) * px, 5 + (slot / 4) * py, kw, kh);
        b->setFocusPolicy(Qt::NoFocus);
    };
    keyGroup = new QButtonGroup(this);
    for (int id = 0; id < 10; ++id) {
        digitKeys[id] = new ColorButton(QString::number((id + 1) % 10), this, 3);
        place(digitKeys[id], id);
        keyGroup->addButton(digitKeys[id], id);
    }
    // Erase and confirm stay out of the group, so setContent() gets digit ids only.
    eraseKey = new ColorButton(LanStr(157), this, 3);
    place(eraseKey, 10);
    confirmKey = new ColorButton(LanStr(121), this, 3);
    place(confirmKey, 11);
    connect(keyGroup, &QButtonGroup::idClicked, this, &NumberInput::setContent);
    connect(eraseKey, &QPushButton::clicked, this, &NumberInput::eraseContent);
    connect(confirmKey, &QPushButton::clicked, this, &NumberInput::HideUpdate);
    hide();
}

void NumberInput::setContent(int id)
{
    Edit* edit = UiHost::currentEdit();
    if (!edit || id < 0 || id > 9)
        return;
    const int d = (id + 1) % 10;
    const bool replace = replaceNext;
    replaceNext = false;
    if (auto* param = qobject_cast<EditParam*>(edit); param && param->owner) {
        param->owner->typeDigit(d, replace);
    } else if (replace) {
        edit->setText(QString::number(d));
    } else {
        edit->setText(edit->text() + QString::number(d));
    }
    // The length is read back from the field, because the owner may have changed the text itself.
    edit->setCursorPosition(edit->text().size());
}

void NumberInput::eraseContent()
{
    Edit* edit = UiHost::currentEdit();
    if (!edit)
        return;
    if (auto* param = qobject_cast<EditParam*>(edit); param && param->owner) {
        param->owner->typeErase();
    } else {
        QString t = edit->text();
        t.chop(1);
        edit->setText(t);
    }
    edit->setCursorPosition(edit->text().size());
    if (edit->text().isEmpty())
        replaceNext = true;
}

void NumberInput::eraseAll()
{
    if (Edit* edit = UiHost::currentEdit()) {
        edit->clear();
        edit->setCursorPosition(0);
    }
    replaceNext = true;
}

void NumberInput::HideUpdate()
{
    // With the keypad already hidden the entry is still ended below.
    if (isVisible()) {
        hide();
        UiHost::instance().repaintMainWindow();
    }
    if (gpPasswordBox && gpPasswordBox->isVisible())
        emit chkpassword();
    else if (Edit* edit = UiHost::currentEdit())
        edit->clearFocus();
}

void NumberInput::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // The attribute is unset during the constructor's hide(), when there is no native window to
    // destroy yet.
    if (!visible && isWindow() && testAttribute(Qt::WA_WState_Created))
        destroy(true, true);
}

void NumberInput::paintEvent(QPaintEvent* event)
{
    PaintKeypadBackground(this, event);
}

void PaintKeypadBackground(QWidget* pad, QPaintEvent* event)
{
    QPainter p(pad);
    p.fillRect(event->rect(), QColor(255, 251, 240, 200));
    p.setPen(QColor(0x19, 0x15, 0x32));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the given size, so the -1 keeps the right and
    // bottom edges inside the pad.
    p.drawRect(0, 0, pad->width() - 1, pad->height() - 1);
}

NumberInput::~NumberInput()
{
    if (gpNumPad == this) // the single instance can go with a parent it was lent to
        gpNumPad = nullptr;
}

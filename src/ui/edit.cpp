#include "ui/edit.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "ui/c_type_com.h"
#include "ui/keypadplacement.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/skin.h"
#include "ui/uihost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

Edit::Edit(int type, QWidget* parent, int style) : QLineEdit(parent), editType(type)
{
    Skin::installFonts();
    if (style == 1)
        C_Type_COM::setTxtQss(this, C_Type_COM::Palette2);
}

void Edit::setValue(int v)
{
    setText(QString::number(v));
}

void Edit::setValue(double v)
{
    setText(QString::number(v, 'g', 6));
}

bool Edit::event(QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        UiHost::setCurrentEdit(this);
        if (echoMode() == QLineEdit::Password) {
            // A password is never typed on top of an old one: the field is
            // emptied and gives the focus back; the keypad types into it.
            clear();
            setPlaceholderText(LanStr(125));
            clearFocus();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease) {
        openPad();
    }
    return QLineEdit::event(e);
}

QVector<QRect> Edit::answerButtons(const QWidget* field)
{
    // The box: the field's window, or on a window that fills the screen the
    // screen (the window's child) that holds the field.
    const QWidget* box = field->window();
    const QRect screen(0, 0, gShowW, gShowH);
    if (box->width() >= screen.width() && box->height() >= screen.height()) {
        const QWidget* w = field;
        while (w->parentWidget() && !w->parentWidget()->isWindow())
            w = w->parentWidget();
        box = w;
    }
    const QStringList captions{LanStr(121), LanStr(124), LanStr(122), LanStr(123)};
    QVector<QRect> out;
    for (const QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        const QWidget* owner = b->parentWidget();
        if (owner == gpNumPad || owner == gpNumCharPad) // the keypad's own keys, while it is open
            continue;
        if (b->isVisible() && captions.contains(b->text()))
            out << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    }
    return out;
}

void Edit::openPad()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    if ((editType & Nested) && !host->parentWidget())
        return;
    if (editType & Nested)
        host = host->parentWidget();
    if (UiHost::currentEdit() != this)
        UiHost::setCurrentEdit(this);
    QWidget* pad = nullptr;
    if (editType & CharPad) {
        pad = gpNumCharPad;
    } else if (gpNumPad) {
        gpNumPad->eraseAll();
        pad = gpNumPad;
    }
    if (!pad)
        return;
    // A field on a box smaller than the screen gets the keypad as a window
    // of its own beside the box (a child would be cut at the box's edges);
    // otherwise the keypad is a child of the field's host. The place is
    // worked out in the screen's coordinates for a keypad window, else in
    // those of the field's window (which fills the screen).
    const QRect screen(0, 0, gShowW, gShowH);    const bool ownWindow = window()->width() < gShowW || window()->height() < gShowH;
    const QPoint shift = ownWindow ? QPoint(0, 0) : window()->mapToGlobal(QPoint(0, 0));
    const QPoint hostAt = host->mapToGlobal(QPoint(0, 0)) - shift;
    const QRect field(mapToGlobal(QPoint(0, 0)) - shift, size());
    QVector<QRect> keepClear = answerButtons(this);
    for (QRect& r : keepClear)
        r.translate(-shift);
    const QRect area = ownWindow ? screen : QRect(hostAt, host->size()).intersected(window()->rect());
    const QRect at = KeypadPlacement::place(field, pad->size(), area, keepClear).translated(ownWindow ? QPoint() : -hostAt);
    const Qt::WindowFlags flags = ownWindow ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                  Qt::WindowDoesNotAcceptFocus
                                            : Qt::Widget | Qt::CustomizeWindowHint;
    if (pad->parentWidget() != host || pad->isWindow() != ownWindow) {
        pad->hide();
        pad->setParent(host, flags);
    }
    pad->setAttribute(Qt::WA_ShowWithoutActivating, ownWindow);
    pad->move(at.topLeft());
    pad->show();
    pad->raise();
}

void Edit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Period || e->key() == 13) {
        emit sig_Dot();
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (gpNumCharPad && gpNumCharPad->isVisible()) {
            gpNumCharPad->HideUpdate();
        } else if (gpNumPad && gpNumPad->isVisible()) {
            gpNumPad->HideUpdate();
        } else {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(this, &release);
        }
    }
    QLineEdit::keyPressEvent(e);
}

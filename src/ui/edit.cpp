#include "ui/edit.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "ui/c_type_com.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/skin.h"
#include "ui/uihost.h"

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

QPoint Edit::padPosition(const QRect& field, const QSize& pad, const QSize& host, int screenH)
{
    int x = field.x();
    if (x + pad.width() > host.width())
        x = host.width() - pad.width();
    int y = field.y() + field.height() + 5;
    if (y + pad.height() >= screenH - 49)
        y = y - pad.height() - 45;
    if (y + pad.height() > host.height())
        y = host.height() - pad.height();
    return {x, y};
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

void Edit::openPad()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    QRect field = geometry();
    if (editType & Nested) {
        field.translate(host->pos());
        host = host->parentWidget();
        if (!host)
            return;
    }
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
    const QPoint at = padPosition(field, pad->size(), host->size(), gShowH);
    if (pad->parentWidget() != host)
        pad->setParent(host);
    pad->move(at);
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

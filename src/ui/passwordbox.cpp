/*
 * Asks for a password and turns the entry into a user level. exec() runs the box, and the Confirm
 * button and the keypad's signal both end in accept(), which builds the administrator form for the
 * present moment, lets levelFor() decide and stores the level. The prompt follows failState, which
 * accept() sets and SlotTextChanged() uses up. While the box shows, it also records where the
 * keypad's Confirm stood, so that hideEvent() can hand these places to TapGuard.
 */
#include "ui/passwordbox.h"

#include "base/devicesettings.h"
#include "base/texttable.h"
#include "base/types.h"
#include "ui/boxhook.h"
#include "ui/boxlook.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/numberinput.h"
#include "ui/skin.h"
#include "ui/tapguard.h"
#include "ui/uiclock.h"
#include "ui/uihost.h"

#include "store/wizardpara.h"

#include <QEvent>
#include <QPainter>

PasswordBox* gpPasswordBox = nullptr;

namespace {
// Before the parameters are loaded there is no user password and no
// password protection.
bool passwordProtection()
{
    return gpWPara && gpWPara->isPswUsed != 0;
}

bool userPasswordMatches(const QString& entry)
{
    return gpWPara && gpWPara->CheckUserPassword(entry);
}
} // namespace

PasswordBox::PasswordBox(QWidget* parent) : ModalBox(parent, Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    const bool large = Skin::isLarge();
    setGeometry(BoxLook::centred({750, 370}, {420, 180}));
    confirmButton = new ColorButton(LanStr(121), this, 3);
    confirmButton->setGeometry(large ? QRect(100, 220, 220, 100) : QRect(30, 125, 140, 60));
    cancelButton = new ColorButton(LanStr(124), this, 3);
    cancelButton->setGeometry(large ? QRect(430, 220, 220, 100) : QRect(240, 125, 140, 60));
    passwordEdit = new Edit(5, this, 1);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setFont(Skin::uiFont(large ? 27 : 14));
    passwordEdit->setGeometry(large ? QRect(245, 70, 350, 50) : QRect(140, 40, 160, 40));
    passwordEdit->setPlaceholderText(LanStr(125));
    connect(confirmButton, &QPushButton::clicked, this, &PasswordBox::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(passwordEdit, &QLineEdit::textChanged, this, &PasswordBox::SlotTextChanged);
    connectKeypad();
    hide();
}

void PasswordBox::connectKeypad()
{
    // Called by the constructor and again at each showing, so a keypad created after the box is
    // still joined. The unique connection keeps one press of Confirm from running accept() several
    // times.
    if (!gpNumPad)
        return;
    connect(gpNumPad, &NumberInput::chkpassword, this, &PasswordBox::accept, Qt::UniqueConnection);
    // Where the keypad opens over the box (installing twice keeps one filter).
    gpNumPad->installEventFilter(this);
}

bool PasswordBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == gpNumPad && event->type() == QEvent::Show && isVisible()) {
        const QWidget* pad = gpNumPad;
        // The geometry of a window is already in screen coordinates, while that of a child is
        // relative to its parent and has to be mapped.
        const QPoint origin = pad->isWindow() ? pad->geometry().topLeft() : pad->mapToGlobal(QPoint(0, 0));
        m_padConfirm << gpNumPad->confirmKey->geometry().translated(origin);
    }
    return ModalBox::eventFilter(watched, event);
}

QString PasswordBox::adminForm(const QString& masterCode, bool pswUsed, const QDateTime& now)
{
    // An empty result means that no entry can match. Without this return, an unset code with
    // protection on would leave the six clock digits alone as the accepted form.
    if (masterCode.isEmpty())
        return QString();
    if (!pswUsed)
        return masterCode;
    // At 14:05 on 9 March the code is followed by 140309. The minutes play no part, so the form
    // holds until the hour changes.
    return masterCode + QString::asprintf("%02d%02d%02d", now.time().hour(), now.date().month(), now.date().day());
}

int PasswordBox::levelFor(const QString& entry, const QString& admin,
                          const std::function<bool(const QString&)>& userMatches)
{
    // The administrator form is compared first, so an entry that fits both passwords gives the
    // higher level. An empty form is passed over, else an empty entry would match it.
    if (!admin.isEmpty() && entry == admin)
        return UserLevel::Advanced;
    if (userMatches && userMatches(entry))
        return UserLevel::Primary;
    return UserLevel::Unlogged;
}

void PasswordBox::accept()
{
    const QString entry = passwordEdit->text();
    const QString admin = adminForm(DeviceSettings::instance().masterCode, passwordProtection(), UiClock::now());
    const int level = levelFor(entry, admin, userPasswordMatches);
    // The level is stored for a wrong entry too, which ends a level held from before.
    UiHost::setUserLevel(level);
    if (level != UserLevel::Unlogged) {
        failState = 0;
        passwordEdit->clear(); // the entry is not kept once checked
        QDialog::accept();
        return;
    }
    // Has to be set before clear(): the change to an empty text calls SlotTextChanged(), which
    // shows the notice and puts failState back to 0.
    failState = 2;
    passwordEdit->clear();
    // Clearing a field that was already empty signals no change, so for an empty entry this line
    // alone shows the notice, and failState stays 2.
    passwordEdit->setPlaceholderText(LanStr(357));
}

void PasswordBox::SlotTextChanged(const QString& text)
{
    if (!text.isEmpty()) {
        passwordEdit->setPlaceholderText(QString());
    } else if (failState == 2) {
        passwordEdit->setPlaceholderText(LanStr(357));
        failState = 0;
    } else {
        passwordEdit->setPlaceholderText(LanStr(125));
    }
}

int PasswordBox::exec()
{
    // Two ways out come before the event loop: a refusal by notOpen() counts as Rejected, and a
    // result supplied by BoxHook is returned as it is.
    if (!notOpen(LanStr(356)))
        return QDialog::Rejected;
    int result = 0;
    if (BoxHook::answer(this, LanStr(356), &result))
        return result;
    return runLoop();
}

void PasswordBox::mouseReleaseEvent(QMouseEvent*)
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
}

void PasswordBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BoxLook::paintBackground(p, this, true);
    const QRect label = Skin::isLarge() ? QRect(145, 75, 200, 40) : QRect(90, 40, 160, 40);
    p.setPen(Qt::yellow);
    p.setFont(Skin::uiFont(Skin::isLarge() ? 40 : 20));
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, LanStr(356));
}

void PasswordBox::showEvent(QShowEvent* event)
{
    connectKeypad();
    setGeometry(BoxLook::centred({750, 370}, {420, 240}));
    {
        const QSignalBlocker block(passwordEdit); // showing leaves failState alone
        passwordEdit->clear();
    }
    // With the signals blocked SlotTextChanged() did not run, so the prompt is set here.
    passwordEdit->setPlaceholderText(LanStr(125));
    // The places belong to one showing; those of the last one would hold back taps in the wrong
    // spots.
    m_padConfirm.clear();
    QDialog::showEvent(event);
}

void PasswordBox::hideEvent(QHideEvent* event)
{
    // On a normal close the box no longer counts as visible here, so the keypad closes without
    // sending the entry to accept() once more.
    if (gpNumPad)
        gpNumPad->HideUpdate();
    // Where the taps that close the box were made.
    QVector<QRect> buttons = m_padConfirm;
    // The buttons' places are relative to the box; adding its corner gives screen coordinates, as
    // in m_padConfirm.
    for (const QWidget* b : {static_cast<QWidget*>(confirmButton), static_cast<QWidget*>(cancelButton)})
        buttons << b->geometry().translated(geometry().topLeft());
    TapGuard::hold(buttons, QStringLiteral("the password box"));
    QDialog::hideEvent(event);
}

PasswordBox::~PasswordBox()
{
    if (gpPasswordBox == this) // the single instance can go with a parent it was lent to
        gpPasswordBox = nullptr;
}

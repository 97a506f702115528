#pragma once
// The password box (single instance gpPasswordBox), the only place where the
// user level is raised. The administrator code (a device setting) gives
// level Advanced; while password protection is on it must be followed by the
// hour, month and day of the local clock, two digits each. The user password
// (compared against its stored hash) gives level Primary. A wrong entry drops
// the level to Unlogged and keeps the box open with "wrong password" as the
// field's prompt. The numeric keypad's Confirm and a touch on the box's
// background check the entry like the Confirm button. A tap that follows
// the box's closing where its buttons and its keypad's Confirm stood
// reaches nothing beneath them (TapGuard): it was meant for the box.

#include "ui/modalbox.h"
#include <QDateTime>
#include <QRect>
#include <QVector>
#include <functional>

class ColorButton;
class Edit;

class PasswordBox : public ModalBox
{
    Q_OBJECT
public:
    explicit PasswordBox(QWidget* parent = nullptr);
    ~PasswordBox() override;

    ColorButton* confirmButton;
    ColorButton* cancelButton;
    Edit* passwordEdit;
    int failState = 0; // 2 after a wrong entry until an emptied field has shown the notice

    int exec() override;

    // The accepted administrator form of `masterCode` at `now` (empty when
    // there is no administrator code).
    static QString adminForm(const QString& masterCode, bool pswUsed, const QDateTime& now);
    // The level an entry gives; `userMatches` compares with the user password.
    static int levelFor(const QString& entry, const QString& adminForm,
                        const std::function<bool(const QString&)>& userMatches);

public slots:
    void accept() override;
    void SlotTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void connectKeypad();

    QVector<QRect> m_padConfirm; // where the keypad's Confirm stood while the box showed (screen coordinates)
};

extern PasswordBox* gpPasswordBox;

/*
 * Gives the combo box its own list view as popup and reports presses through an event filter the
 * object installs on itself, which runs before QComboBox handles the press.
 */
#include "ui/combobox.h"

#include "ui/skin.h"

#include <QEvent>
#include <QListView>

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    Skin::installFonts();
    listView = new QListView(this);
    setView(listView);
    setFocusPolicy(Qt::NoFocus);
    installEventFilter(this);
}

void ComboBox::setItemHeight(int h)
{
    // Replaces the box's whole style sheet, not just the row height.
    setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item{height:%1px;}").arg(h)
                  + QStringLiteral("QComboBox::tab-bar{border-width:0px;}"));
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress)
        emit clicked();
    return QComboBox::eventFilter(watched, event);
}

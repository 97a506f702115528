/*
 * Turns the user's choices into signals that carry the row number, and shows the model's state
 * when sync() is called. IOWidget passes the choices to IoAssignment and syncs the rows
 * afterwards, so a row can change because of a choice made in another one.
 */
#include "settings/iocheckcombo.h"

#include "base/texttable.h"
#include "settings/ioassignment.h"
#include "settings/iowidget.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/skin.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

IOCheckComBO::IOCheckComBO(IOWidget* owner, int rowIndex, bool large)
    : QWidget(owner), m_row(rowIndex)
{
    const int h = large ? 40 : 30;
    const int comboW = large ? 150 : 100;
    const int boxW = large ? 155 : 84;
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(large ? 10 : 6);
    // The row is as wide as its visible parts: each hidden box moves the cut-mode combo left by a
    // box and a gap, 84 + 6 = 90 on a small screen.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    m_trigger = new ComboBox(this);
    m_trigger->setFixedSize(comboW, h);
    m_trigger->setFont(Skin::uiFont(large ? 28 : 16));
    m_trigger->setItemHeight(h);
    lay->addWidget(m_trigger);
    connect(m_trigger, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { emit changeTrigin(m_row, i); });

    for (int d = 0; d < 8; ++d) {
        m_boxes[d] = new CheckBox(this, QString());
        m_boxes[d]->setFixedSize(boxW, h);
        m_boxes[d]->setFont(Skin::uiFont(large ? 24 : 13));
        lay->addWidget(m_boxes[d]);
        connect(m_boxes[d], &QCheckBox::clicked, this,
                [this, d](bool on) { emit clickeCheckBox(m_row, d, on ? 2 : 0); });
    }

    m_cut = new ComboBox(this);
    m_cut->setFixedSize(large ? 155 : 100, h);
    m_cut->setFont(Skin::uiFont(large ? 28 : 16));
    m_cut->setItemHeight(h);
    lay->addWidget(m_cut);
    connect(m_cut, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { emit changeCutMode(m_row, i); });
}

void IOCheckComBO::sync(const IoAssignment& m, int lan)
{
    const int n = m.detectNum();
    {
        // Refilling the combo changes its current index; unblocked, that would be reported as the
        // user's choice, change the model and lead back into sync().
        const QSignalBlocker b(m_trigger);
        m_trigger->clear();
        m_trigger->addItems(m.triggerNames(m_row, lan));
        // Needed even for -1, since adding items to an empty combo selects the first one.
        m_trigger->setCurrentIndex(m.triggerItem(m_row));
    }
    {
        const QSignalBlocker b(m_cut);
        if (m_cut->count() == 0) {
            for (int k : {474, 475, 523})
                m_cut->addItem(gaLanStr[k][lan == 1 ? 1 : 0]);
        }
        const int cut = m.cutMode(m_row);
        m_cut->setCurrentIndex(cut >= 0 && cut < 3 ? cut : -1);
    }
    for (int d = 0; d < 8; ++d) {
        CheckBox* b = m_boxes[d];
        const QSignalBlocker block(b);
        b->setText(m.detectionName(d, lan));
        const bool on = m.enabled(m_row, d);
        // Qt ignores setChecked(true) on an uncheckable button and drops the tick of one that
        // becomes uncheckable. The box is therefore made checkable first, and afterwards stays so
        // while it is ticked.
        b->setCheckable(true);
        b->setChecked(m.ticked(m_row, d));
        b->setCheckable(on || m.ticked(m_row, d));
        QPalette pal = b->palette();
        pal.setColor(QPalette::All, QPalette::WindowText, on ? QColor(Qt::yellow) : QColor(Qt::gray));
        b->setPalette(pal);
        b->setVisible(d < n);
    }
}

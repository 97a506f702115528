/*
 * Joins the count combo and the eight rows to one IoAssignment. The slots for count, ticks and
 * trigger inputs change the model and then call ResetOutput(), which syncs all rows, because one
 * choice can change what other rows allow; a cut mode affects no other control and goes to the
 * model alone. The model is loaded from gpWPara at construction, and accept() writes it to
 * gpWParaBak.
 */
#include "settings/iowidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "settings/iocheckcombo.h"
#include "store/wizardpara.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QPainter>
#include <QSignalBlocker>

IOWidget::IOWidget(QWidget* parent) : QWidget(parent), m_large(Skin::isLarge())
{
    const bool L = m_large;
    m_count = new ComboBox(this);
    for (int k = 501; k <= 507; ++k)
        m_count->addItem(LanStr(k));
    // The seven items stand for 2 to 8 detections, so item 6 means 8, the model's own starting
    // count.
    m_count->setCurrentIndex(6);
    m_count->setFont(Skin::uiFont(L ? 32 : 18));
    m_count->setItemHeight(L ? 40 : 30);
    for (int r = 0; r < 8; ++r) {
        m_rows[r] = new IOCheckComBO(this, r, L);
        connect(m_rows[r], &IOCheckComBO::clickeCheckBox, this, &IOWidget::SlotClickCheckBox);
        connect(m_rows[r], &IOCheckComBO::changeTrigin, this, &IOWidget::SlotChangeTrigin);
        connect(m_rows[r], &IOCheckComBO::changeCutMode, this,
                [this](int row, int mode) { m_model.setCutMode(row, mode); });
    }
    m_confirm = new ColorButton(LanStr(121), this, 3);
    m_reset = new ColorButton(LanStr(497), this, 3);
    connect(m_confirm, &QPushButton::clicked, this, &IOWidget::accept);
    connect(m_reset, &QPushButton::clicked, this, &IOWidget::reset);
    // Connected only once the combo is filled and the rows exist, because the slot ends in
    // ResetOutput(), which uses every row.
    connect(m_count, qOverload<int>(&QComboBox::currentIndexChanged), this, &IOWidget::SlotChangeDetectNum);
    place();
    initIOWidget();
}

void IOWidget::place()
{
    // Large: 1800 x 950; small: the same plan shrunk to fit 1024 x 768.
    const bool L = m_large;
    const QSize size = L ? QSize(1800, 950) : QSize(1000, 720);
    resize(size);
    m_count->setGeometry(L ? 40 : 20, L ? 30 : 20, L ? 150 : 110, L ? 40 : 32);
    // On a small screen the last row starts at 80 + 66 * 7 = 542 and is 30 high, so it ends at
    // 572, above the buttons.
    for (int r = 0; r < 8; ++r)
        m_rows[r]->move(L ? 30 : 20, (L ? 100 : 80) + (L ? 70 : 66) * r);
    if (gShowW == 800) {
        m_confirm->setGeometry(30, 660, 150, 40);
        m_reset->setGeometry(200, 660, 150, 40);
    } else if (L) {
        m_confirm->setGeometry(1550, 855, 200, 75);
        m_reset->setGeometry(1320, 855, 200, 75);
    } else {
        m_confirm->setGeometry(840, 640, 140, 56);
        m_reset->setGeometry(680, 640, 140, 56);
    }
}

void IOWidget::initIOWidget()
{
    if (gpWPara)
        m_model.load(*gpWPara);
    {
        // Blocked because the model already holds this count; the slot would only lay it out a
        // second time.
        const QSignalBlocker b(m_count);
        m_count->setCurrentIndex(m_model.detectNum() - 2);
    }
    ResetOutput();
    hide();
}

void IOWidget::ResetOutput()
{
    const int lan = gLan == 1 ? 1 : 0;
    for (int r = 0; r < 8; ++r) {
        m_rows[r]->sync(m_model, lan);
        m_rows[r]->setVisible(m_model.rowVisible(r));
    }
    update();
}

void IOWidget::setFunctions(const int (&in)[8], const int (&out)[8])
{
    // This changes labels only: ticks and inputs stay, and accept() does not write these
    // functions.
    m_model.setFunctions(in, out);
    ResetOutput();
}

void IOWidget::SlotChangeDetectNum(int index)
{
    // Item 0 means two detections. An index of -1, no current item, gives 1, which setDetectNum()
    // ignores.
    m_model.setDetectNum(index + 2);
    ResetOutput();
}

void IOWidget::SlotClickCheckBox(int row, int detection, int state)
{
    m_model.setTicked(row, detection, state != 0);
    ResetOutput();
}

void IOWidget::SlotChangeTrigin(int row, int item)
{
    m_model.chooseTrigger(row, item);
    ResetOutput();
}

void IOWidget::reset()
{
    m_model.reset();
    ResetOutput();
}

void IOWidget::accept()
{
    if (!gpWParaBak)
        return;
    // On a refusal nothing has been written, and the dialog stays open with the user's choices so
    // that the last detection can be given a row.
    if (!m_model.store(*gpWParaBak)) {
        WarnBox::warn(LanStr(512));
        return;
    }
    hide();
    const int multi = MachineType::MultiDetect;
    // The count selects the inserted name, from text 478 for two detections to 484 for eight.
    if (gpWPara && gpWPara->machineType == multi && gpWParaBak->machineType == multi)
        emit reCheckTextChanged(LanStr(511).arg(LanStr(476 + m_model.detectNum())));
    emit pageRedrawRequested();
}

void IOWidget::showEvent(QShowEvent* event)
{
    // Centred again at each showing, so a changed parent size is followed: 1800 x 950 in a parent
    // of 1920 x 1080 goes to (60, 65).
    if (parentWidget())
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    raise();
    QWidget::showEvent(event);
}

void IOWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
    p.setPen(QColor(0, 255, 255));
    p.setFont(Skin::uiFont(m_large ? 35 : 22));
    const int boxW = m_large ? 700 : 440;
    const int left = gShowW == 800 ? 0 : (width() - boxW) / 2;
    p.drawText(QRect(left, m_large ? 20 : 16, boxW, m_large ? 50 : 40),
               Qt::AlignHCenter | Qt::AlignVCenter, LanStr(499));
}

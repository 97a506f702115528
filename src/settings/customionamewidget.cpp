/*
 * Shows eight input and eight output combo boxes under their captions and moves the chosen
 * function numbers between them and the IOWidget. The constructor fills the lists, init() selects
 * what the IOWidget's model holds, and accept() stores the choices, hides the widget and emits
 * closed(). A combo's index is the function number itself, so items must be added in numeric
 * order. Showing the widget does not reload the choices; only init() does.
 */
#include "settings/customionamewidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "settings/iowidget.h"
#include "store/ionames.h"
#include "store/wizardpara.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/skin.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

// The first index is the slot used by the model and the edit copy, not the printed number: slot 1
// reads "Input 3" here and "Output 2" in the table below.
const char* const gCustomInputName[8][2] = {
    {"输入 1", "Input 1"}, {"输入 3", "Input 3"}, {"输入 4", "Input 4"}, {"输入 5", "Input 5"},
    {"输入 6", "Input 6"}, {"输入 7", "Input 7"}, {"输入 8", "Input 8"}, {"输入 9", "Input 9"},
};
const char* const gCustomOutputName[8][2] = {
    {"输出 1", "Output 1"}, {"输出 2", "Output 2"}, {"输出 4", "Output 4"}, {"输出 5", "Output 5"},
    {"输出 6", "Output 6"}, {"输出 7", "Output 7"}, {"输出 8", "Output 8"}, {"输出 9", "Output 9"},
};

namespace {
QLabel* caption(QWidget* parent, const char* text, int w, int h, int size)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setFixedSize(w, h);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(Skin::uiFont(size));
    l->setStyleSheet(QStringLiteral("color: yellow; background: transparent;"));
    return l;
}
} // namespace

CustomIONameWidget::CustomIONameWidget(QWidget* parent, IOWidget* ioWidget) : QWidget(parent), m_io(ioWidget)
{
    // One plan for every screen: the large cells are narrowed on a small
    // screen so that eight columns fit.
    const bool L = Skin::isLarge();
    // Eight cells, seven gaps of 10 and two margins of 10 make the widget 986 pixels wide on a
    // small screen (8 * 112 + 90) and 1530 on a large one (8 * 180 + 90).
    const int w = L ? 180 : 112, h = L ? 60 : 40, font = L ? 30 : 16;
    // Every language but 1 falls back to column 0, which keeps the index inside the tables. The
    // texts are fetched once, so a later change of gLan does not relabel this widget.
    const int lan = gLan == 1 ? 1 : 0;
    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    for (int k = 0; k < 8; ++k) {
        grid->addWidget(caption(this, gCustomInputName[k][lan], w, h, font), 0, k);
        grid->addWidget(caption(this, gCustomOutputName[k][lan], w, h, font), 2, k);
        m_in[k] = new ComboBox(this);
        m_out[k] = new ComboBox(this);
        for (int f = 0; f < kInputFunctionCount; ++f)
            m_in[k]->addItem(IoNames::inputFunction(f, lan));
        for (int f = 0; f < kOutputFunctionCount; ++f)
            m_out[k]->addItem(IoNames::outputFunction(f, lan));
        for (ComboBox* c : {m_in[k], m_out[k]}) {
            c->setFixedSize(w, h);
            c->setFont(Skin::uiFont(font));
            c->setItemHeight(h);
        }
        grid->addWidget(m_in[k], 1, k);
        grid->addWidget(m_out[k], 3, k);
    }
    m_confirm = new ColorButton(LanStr(121), this, 3);
    m_confirm->setFixedSize(w, L ? 70 : 46);
    grid->addWidget(m_confirm, 4, 7);
    connect(m_confirm, &QPushButton::clicked, this, &CustomIONameWidget::accept);
    adjustSize();
}

void CustomIONameWidget::init()
{
    if (!m_io)
        return;
    // A stored function outside the table leaves its combo without a choice.
    for (int k = 0; k < 8; ++k) {
        const int in = m_io->model().inFunction(k), out = m_io->model().outFunction(k);
        m_in[k]->setCurrentIndex(in >= 0 && in < kInputFunctionCount ? in : -1);
        m_out[k]->setCurrentIndex(out >= 0 && out < kOutputFunctionCount ? out : -1);
    }
}

void CustomIONameWidget::accept()
{
    // Both arrays are filled completely before setFunctions() takes them in one call. A stored
    // number outside the table leaves its combo empty and is therefore written back as it was, not
    // clamped.
    int in[8], out[8];
    for (int k = 0; k < 8; ++k) {
        // A combo without a choice keeps the stored function.
        in[k] = m_in[k]->currentIndex() >= 0 ? m_in[k]->currentIndex()
                                             : (m_io ? m_io->model().inFunction(k) : 0);
        out[k] = m_out[k]->currentIndex() >= 0 ? m_out[k]->currentIndex()
                                               : (m_io ? m_io->model().outFunction(k) : 0);
        if (gpWParaBak) {
            gpWParaBak->inputFunction[k] = in[k];
            gpWParaBak->outputFunction[k] = out[k];
        }
    }
    // Without an IOWidget the edit copy is still written, with 0 for a combo that has no choice.
    if (m_io)
        m_io->setFunctions(in, out);
    hide();
    emit closed();
}

// Centres the widget at each show, since the parent's size may have changed: in a parent 1024
// wide, a width of 986 gives x = 19. raise() puts it above its sibling widgets.
void CustomIONameWidget::showEvent(QShowEvent* event)
{
    if (parentWidget())
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    raise();
    QWidget::showEvent(event);
}

void CustomIONameWidget::paintEvent(QPaintEvent*)
{
    // The background is stretched to the widget's size and shows through the transparent captions;
    // without a pixmap nothing is drawn here.
    QPainter p(this);
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
}

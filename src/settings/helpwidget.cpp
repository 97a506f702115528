/*
 * Loads the pages of the current language once, at construction, as pixmaps the widget owns; after
 * that the buttons only move the global index gHelpC and ask for a repaint. paintEvent() checks
 * the index before using it, because gHelpC can also be set from outside and may not fit the
 * number of pages found. Closing only hides the widget, so the pages and the position are still
 * there at the next opening.
 */
#include "settings/helpwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "settings/helppages.h"
#include "ui/colorbutton.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <glog/logging.h>

QString HelpWidget::folder(int lan)
{
    return lan == 1 ? QStringLiteral("./help-en/") : QStringLiteral("./help/");
}

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, gShowW, gShowH);
    const bool large = gShowW > 1024;
    // The grey bar in paintEvent() must hold these four buttons: on a large screen the last one
    // ends at 10 + 3 * 155 + 150 = 625, inside 630, and on a small one at 10 + 3 * 85 + 80 = 345,
    // inside 355.
    const int w = large ? 150 : 80, h = large ? 60 : 30, step = large ? 155 : 85;
    m_last = new ColorButton(LanStr(339), this, 3);
    m_next = new ColorButton(LanStr(340), this, 3);
    m_alarm = new ColorButton(LanStr(146), this, 3);
    m_return = new ColorButton(LanStr(58), this, 3);
    int x = 10;
    for (ColorButton* b : {m_last, m_next, m_alarm, m_return}) {
        b->setGeometry(x, 5, w, h);
        x += step;
    }
    connect(m_last, &QPushButton::clicked, this, &HelpWidget::SlotLast);
    connect(m_next, &QPushButton::clicked, this, &HelpWidget::SlotNext);
    connect(m_alarm, &QPushButton::clicked, this, &HelpWidget::SlotAlarm);
    connect(m_return, &QPushButton::clicked, this, &HelpWidget::SlotReturn);

    const QString dir = folder(gLan);
    const QFileInfoList files
        = QDir(dir).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
    const QSize screen(gShowW, gShowH);
    for (const QFileInfo& fi : files) {
        if (pageCount == kMaxPages)
            break;
        const QString file = dir + fi.fileName();
        // A page this program drew for another screen is drawn again for
        // this one (and kept so); a picture that does not decode is an
        // empty page.
        auto* page = new QPixmap(file);
        bool number = false;
        // The number comes from the file name, "06.png" giving 6, while gHelpC counts positions in
        // the sorted list; a missing file therefore moves the later pages up by one.
        const int drawn = fi.completeBaseName().toInt(&number);
        if (!page->isNull() && page->size() != screen && number && drawn >= 0 && drawn < HelpPages::kPageCount
            && HelpPages::isOwnPage(file)) {
            const QImage again = HelpPages::draw(drawn, gLan, screen);
            *page = QPixmap::fromImage(again);
            if (!again.save(file))
                LOG(WARNING) << "help page " << file.toStdString() << " drawn for this screen but not saved";
        }
        helpPages[pageCount++] = page;
    }
}

HelpWidget::~HelpWidget()
{
    for (int i = 0; i < pageCount; ++i)
        delete helpPages[i];
}

void HelpWidget::SlotNext()
{
    // The remainder wraps from the last page to the first and also brings back an index past the
    // end: 20 with 12 pages gives 21 % 12 = 9.
    if (pageCount > 0)
        gHelpC = (gHelpC + 1) % pageCount;
    update();
}

void HelpWidget::SlotLast()
{
    if (pageCount > 0) {
        // From page 0 this gives -1, which the check below turns into the last page.
        gHelpC = gHelpC - 1;
        if (gHelpC < 0 || gHelpC >= pageCount)
            gHelpC = pageCount - 1;
    }
    update();
}

void HelpWidget::SlotAlarm()
{
    // With fewer pages than that the viewer stays where it is.
    if (kAlarmPage < pageCount)
        gHelpC = kAlarmPage;
    update();
}

void HelpWidget::SlotReturn()
{
    hide();
}

void HelpWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A page smaller than the screen (a picture put there by hand) has the
    // skin around it.
    if (gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);
    else
        p.fillRect(rect(), Qt::black);
    if (gHelpC >= 0 && gHelpC < pageCount && !helpPages[gHelpC]->isNull())
        p.drawPixmap(0, 0, *helpPages[gHelpC]);
    p.fillRect(gShowW > 1024 ? QRect(0, 0, 630, 70) : QRect(0, 0, 355, 40), Qt::gray);
}

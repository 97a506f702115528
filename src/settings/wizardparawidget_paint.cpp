// The painting of the settings screen: background, title bar, page headings
// with their separators, the fixed captions of some widgets.

#include "settings/wizardparawidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "store/wizardpara.h"
#include "ui/captionfit.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/editbox.h"
#include "ui/skin.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#ifndef MM_VERSION
// Used when the build does not define a version. It must stay a string literal, because paintEvent
// puts it inside QStringLiteral.
#define MM_VERSION "1.0.0"
#endif

namespace {

const QColor kHeading(0, 255, 255);

// Measures shared by the painters: R is the height of a heading row, G the gap added between rows,
// y0 the top of the first heading and T the height of the title bar. The widgets are placed with
// numbers of their own, so a change here has to be matched there.
struct Metrics {
    int R, G, headingSize, headingW, y0, T;
};

Metrics metrics(bool large)
{
    return large ? Metrics{50, 10, 30, 300, 60, 50} : Metrics{30, 5, 18, 200, 35, 30};
}

// Draws `text` in `r` starting at `size`, fitted as every caption is, and
// notes what was drawn in `shown`.
void fittedText(QPainter& p, const QRect& r, const QString& text, int size,
                QList<WizardParaWidget::PaintedCaption>& shown)
{
    const CaptionFit::Fit c = CaptionFit::fit(text, Skin::uiFont(size), r.size());
    p.setFont(c.font);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, c.text);
    // Keeps the full text beside the fitted result, so what was asked for can be compared with
    // what was drawn.
    shown.append({text, c});
}

} // namespace

// Draws at a fixed size and clips at w, without fitting and without an entry in paintedCaptions.
// Where the room can run short, fittedText is used instead.
void WizardParaWidget::heading(QPainter& p, int entry, int x, int y, int w, bool large) const
{
    const Metrics m = metrics(large);
    p.setPen(kHeading);
    p.setFont(Skin::uiFont(m.headingSize));
    p.drawText(QRect(x, y, w, m.R), Qt::AlignLeft | Qt::AlignVCenter, LanStr(entry));
}

// Spans one column: from x = 30 it ends at the middle, and from W / 2 + 30 it ends at the right
// edge. Nothing is drawn without the pixmap.
void WizardParaWidget::separator(QPainter& p, int x, int y) const
{
    if (gpPixmapLine)
        p.drawPixmap(QRect(x, y, width() / 2 - 30, 5), *gpPixmapLine);
}

// Gives the text entry for a page's title, or -1 for an unknown page, for which paintEvent draws
// no title.
int WizardParaWidget::titleEntry(int page)
{
    switch (page) {
    case SettingsPage::Common:
        return 215;
    case SettingsPage::Camera:
        return 260;
    case SettingsPage::Network:
        return 328;
    case SettingsPage::InputOutput:
        return 259;
    case SettingsPage::Advanced:
        return 229;
    case SettingsPage::Record:
        return 206;
    default:
        return -1;
    }
}

void WizardParaWidget::paintEvent(QPaintEvent*)
{
    // Emptied at each paint, so the list describes the latest picture and does not grow.
    paintedCaptions.clear();
    QPainter p(this);
    const bool large = Skin::isLarge();
    const Metrics m = metrics(large);
    const int W = width();

    if (!simpleDisplay && gpPixmapBG)
        p.drawPixmap(rect(), *gpPixmapBG);

    // In simple display, pages other than Common get the camera heading alone, with no title bar,
    // serial or version. The Common page goes on through the normal path, just without the
    // background.
    if (simpleDisplay && curPage != SettingsPage::Common) {
        paintCamera(p, large);
        return;
    }
    switch (curPage) {
    case SettingsPage::Common:
        paintCommon(p, large);
        break;
    case SettingsPage::Camera:
        paintCamera(p, large);
        break;
    case SettingsPage::Network:
        paintNetwork(p, large);
        break;
    case SettingsPage::InputOutput:
        paintInputOutput(p, large);
        break;
    case SettingsPage::Advanced:
        paintAdvanced(p, large);
        break;
    // The Record page ends up here: its content is widgets alone, and it still gets its title
    // below.
    default:
        break;
    }
    const int title = titleEntry(curPage);

    if (gpPixmapTitle)
        p.drawPixmap(QRect(0, 0, W, m.T), *gpPixmapTitle);
    p.setPen(Qt::yellow);
    QFont serialFont = Skin::skinFont(QStringLiteral("times"), 14);
    serialFont.setWeight(QFont::Thin);
    p.setFont(serialFont);
    p.drawText(QRect(5, 0, W, m.T), Qt::AlignLeft | Qt::AlignVCenter, deviceSerial);
    if (title >= 0) {
        p.setPen(kHeading);
        p.setFont(Skin::uiFont(large ? 30 : 20));
        p.drawText(QRect(0, 0, W, m.T), Qt::AlignCenter, LanStr(title));
    }
    p.setPen(Qt::yellow);
    p.setFont(Skin::uiFont(large ? 32 : 20));
    // Example: with gisCut false and the fallback version the text is V1.0.0.
    const QString version = QStringLiteral("%1%2").arg(gisCut ? "Q" : "V", QStringLiteral(MM_VERSION));
    // The rectangle starts 230 or 115 from the right edge and runs past it; left alignment makes
    // the text begin at that start.
    p.drawText(QRect(W - (large ? 230 : 115), 0, W, m.T), Qt::AlignLeft | Qt::AlignVCenter, version);
}

void WizardParaWidget::paintCommon(QPainter& p, bool large)
{
    const Metrics m = metrics(large);
    const int W = width();
    const bool multi = gpWPara && gpWPara->machineType == MachineType::MultiDetect;
    // In large multi-detection the delay rows are 7 closer: 50 + 10 - 7 gives the pitch of 53 that
    // ResetEBoxTrigDelayPos uses for the boxes.
    const int k = (large && multi) ? 7 : 0;
    const int n
        = SettingsRules::delayRows(gpWPara ? gpWPara->machineType : 0, gpWParaBak ? gpWParaBak->multiDetectCount : 2);
    heading(p, 219, 30, m.y0, m.headingW, large);
    if (!large) {
        p.setPen(Qt::green);
        p.setFont(Skin::uiFont(12));
        p.drawText(QRect(110, m.y0, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, LanStr(220));
    }
    const int y1 = m.y0 + m.R - k;
    separator(p, 30, y1);
    // The heading moves down with the number of delay rows. In the small layout with n = 2, y1 is
    // 65 and y2 is 70 + 2 * 35 = 140; the next group's heading then falls at 140 + 30 + 35 + 5 =
    // 210.
    const int y2 = y1 + 5 + k + n * (m.R + m.G - k);
    heading(p, 222, 30, y2, m.headingW, large);
    separator(p, 30, y2 + m.R - k);
    if (!chkShowAllParams->isChecked()) {
        // The same test as in ResetEBoxTrigDelayPos, so the heading stands in the column that
        // holds the filter boxes.
        if (filterBoxesBeside(n)) {
            heading(p, 333, W / 2 + 30, kBesideY, W / 2 - 30, large);
            separator(p, W / 2 + 30, kBesideY + m.R);
        } else {
            const int y3 = y2 + (m.R - k) + (m.R + m.G) + 5;
            heading(p, 333, 30, y3, W / 2 - 30, large);
            separator(p, 30, y3 + m.R - k);
        }
    }
    if (large) {
        heading(p, 228, W / 2 + 30, m.y0 - k, m.headingW, large);
    } else {
        // The small layout puts the reset, language and shut-down buttons on
        // the heading's row: the heading takes the room left of them.
        const int room = btnShutDown->x() - 5 - (W / 2 + 30);
        p.setPen(kHeading);
        // Example with W = 800 and the button at 600: the room is 600 - 5 - 430 = 165, less than
        // the heading width of 200, so the caption is fitted into 165.
        fittedText(p, QRect(W / 2 + 30, m.y0, qMin(room, m.headingW), m.R), LanStr(228), m.headingSize, paintedCaptions);
    }
    separator(p, W / 2 + 30, y1);
}

void WizardParaWidget::paintCamera(QPainter& p, bool large)
{
    const Metrics m = metrics(large);
    p.setPen(kHeading);
    p.setFont(Skin::uiFont(m.headingSize));
    // The camera index counts from 0 and the caption from 1, so camera 0 is shown as 1.
    p.drawText(QRect(30, m.y0, m.headingW, m.R), Qt::AlignLeft | Qt::AlignVCenter, LanStr(221).arg(curCamera + 1));
    p.setPen(Qt::green);
    p.setFont(Skin::uiFont(large ? 25 : 12));
    const QRect unit = large ? QRect(460, m.y0, 300, 50) : QRect(130, m.y0, 200, 30);
    p.drawText(unit, Qt::AlignLeft | Qt::AlignVCenter, LanStr(214));
    separator(p, 30, m.y0 + m.R + (large ? 13 : 0));
}

void WizardParaWidget::paintNetwork(QPainter& p, bool large)
{
    const Metrics m = metrics(large);
    // A green dot marks a chosen card that is in the list of USB cards. It follows the combo's
    // current text, so a change of card needs a repaint, which SlotCmbCard asks for.
    if (usbNetCards.contains(cmbCard->currentText())) {
        p.setPen(QPen(Qt::green, 4, Qt::SolidLine));
        p.setBrush(Qt::green);
        p.drawEllipse(large ? QRect(700, 75, 20, 20) : QRect(400, 40, 20, 20));
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(Qt::yellow);
    p.setFont(Skin::uiFont(m.headingSize));
    p.drawText(large ? QRect(40, 130, 500, 50) : QRect(30, 70, 320, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("MAC:         %1").arg(macText));
    // The same flag by which SlotCBoxIsUseCntNet shows or hides the fields, so the captions go
    // away with them.
    if (cntNetShown) {
        // A caption ends before its field.
        const auto text = [&](const QRect& r, const QString& s, int end) {
            // The width of the rectangle passed in is not used: the caption runs to 4 before
            // `end`. Starting at 30 with a field at 150 it gets 116. A field left of the caption
            // gives width 0, not a negative one.
            fittedText(p, QRect(r.x(), r.y(), qMax(0, end - 4 - r.x()), r.height()), s, m.headingSize, paintedCaptions);
        };
        text(large ? QRect(40, 380, 300, 50) : QRect(30, 220, 120, 30), LanStr(363), editHostName->x());
        text(large ? QRect(340, 500, 550, 50) : QRect(145, 290, 370, 30), pingStatus, width());
        text(large ? QRect(40, 560, 300, 50) : QRect(30, 325, 120, 30), LanStr(416), cmbVideoType->x());
        text(large ? QRect(40, 620, 300, 50) : QRect(30, 360, 120, 30), LanStr(417), cmbVideoFps->x());
    }
}

void WizardParaWidget::paintInputOutput(QPainter& p, bool large)
{
    const bool multi = gpWPara && gpWPara->machineType == MachineType::MultiDetect;
    // Each caption on the row of its combo (the small multi-detection
    // layout has the combos at a pitch of 27).
    int y = large ? (multi ? 310 : 360) : (multi ? 193 : 210);
    const int step = large ? (multi ? 47 : 60) : (multi ? 27 : 35);
    const int h = large ? (multi ? 47 : 50) : (multi ? 27 : 30);
    const int w = large ? 300 : 200;
    p.setPen(Qt::yellow);
    const int size = large ? 28 : 14;
    // Each call draws one caption and moves y down a row, so the order of the calls below is the
    // order of the combos on the screen.
    const auto row = [&](const QString& s) {
        fittedText(p, QRect(30, y, w, h), s, size, paintedCaptions);
        y += step;
    };
    row(LanStr(203));
    row(LanStr(334));
    // Without the factory parameters only the two spare-function captions are drawn.
    if (!chkFactoryParams->isChecked())
        return;
    for (int e : {273, 274, 275, 281})
        row(LanStr(e));
    if (!multi)
        return;
    const int count = gpWParaBak ? gpWParaBak->multiDetectCount : 2;
    for (int out = 5; out <= 9; ++out) {
        // Output 5 needs a count of at least 4, and output 9 a count of 8. With 2 or 3 detections
        // none of these captions appears; with 6, outputs 5 to 7 do.
        if (count < out - 1)
            continue;
        // Column rows: the two spare functions, then outputs 1..9.
        const int columnRow = out + 1;
        // Rows count from 0, so output 5 is row 6. Rows that do not fit the first column of the
        // small layout continue in the second, and there the caption takes its place from the
        // combo's rectangle instead of from y.
        if (!large && columnRow >= kSmallFirstColumnRows) {
            const QRect combo = smallSecondColumnRow(columnRow - kSmallFirstColumnRows);
            fittedText(p, QRect(380, combo.y(), combo.x() - 380 - 5, combo.height()), LanStr(496).arg(out), size,
                       paintedCaptions);
        } else {
            row(LanStr(496).arg(out));
        }
    }
}

void WizardParaWidget::paintAdvanced(QPainter& p, bool large)
{
    const Metrics m = metrics(large);
    const int W = width();
    heading(p, 261, 30, m.y0, m.headingW, large);
    separator(p, 30, m.y0 + m.R);
    // Comes to 35 + 15 + 120 = 170 in the small layout and 60 + 30 + 200 + 20 = 310 in the large
    // one.
    separator(p, 30, m.y0 + 3 * m.G + 4 * m.R + (large ? 20 : 0));
    heading(p, 225, W / 2 + 30, m.y0, m.headingW, large);
    separator(p, W / 2 + 30, m.y0 + m.R);
    p.setPen(Qt::yellow);
    p.setFont(Skin::uiFont(large ? 25 : 14));
    const int y = m.y0 + m.R + 7;
    const int x2 = large ? W / 2 + 30 + W / 4 - 100 : W / 2 + 30 + 170;
    // Each caption ends before its field.
    const auto caption = [&](int x, int end, int entry) {
        // Both password captions share the row y. Each is fitted into the space up to its own edit
        // box, less 4, so a long translation shrinks or shortens instead of running under the box.
        fittedText(p, QRect(x, y, qMax(0, end - x - 4), m.R), LanStr(entry), large ? 25 : 14, paintedCaptions);
    };
    caption(W / 2 + 30, editNewPwd->x(), 226);
    caption(x2, editConfirmPwd->x(), 227);
    separator(p, W / 2 + 30, large ? 170 : 102);
}

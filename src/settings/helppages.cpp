#include "settings/helppages.h"

#include "base/texttable.h"
#include "ui/skin.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <vector>

namespace {

struct Page {
    int title;                 // text entry of the screen or action shown
    std::vector<int> buttons;  // its buttons' caption entries
};

// Which screen each page shows; page 6 is the alarm handling.
const Page kPages[HelpPages::kPageCount] = {
    {111, {339, 340, 146, 58}},                      // the help viewer itself
    {215, {130, 129, 131, 132, 111, 210}},           // the main screen's side panel
    {223, {223, 516, 17}},                           // templates and ignore areas
    {154, {172, 171, 326, 325, 458, 182, 183, 184, 206}},  // maintenance
    {163, {163, 526, 500, 396}},                     // camera tuning
    {411, {411, 424, 410}},                          // network
    {146, {47, 48, 54, 61, 45}},                     // alarm handling
    {473, {473, 498, 497, 121}},                     // IO assignment
};

QString text(int entry, int lan)
{
    if (entry < 0 || entry >= kTextCount)
        return {};
    return gaLanStr[entry][lan == 1 ? 1 : 0].simplified();
}

} // namespace

QImage HelpPages::draw(int page, int lan)
{
    QImage img(1024, 768, QImage::Format_RGB32);
    if (page < 0 || page >= kPageCount)
        return img;
    const Page& pg = kPages[page];
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawPixmap(img.rect(), Skin::loadPixmap(QStringLiteral("background.png")));
    // Below the viewer's own button bar.
    p.setPen(QColor(0, 255, 255));
    p.setFont(Skin::uiFont(34));
    p.drawText(QRect(40, 60, 944, 70), Qt::AlignLeft | Qt::AlignVCenter, text(pg.title, lan));
    p.setFont(Skin::uiFont(18));
    p.drawText(QRect(40, 60, 944, 70), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1 / %2").arg(page + 1).arg(kPageCount));
    const QPixmap button = Skin::loadPixmap(QStringLiteral("buttonu.png"));
    const int w = 280, h = 70, gapX = 40, gapY = 36, left = 60, top = 170;
    for (int i = 0; i < static_cast<int>(pg.buttons.size()); ++i) {
        const QRect r(left + (i % 3) * (w + gapX), top + (i / 3) * (h + gapY), w, h);
        p.drawPixmap(r, button);
        p.setPen(Qt::white);
        QFont f = Skin::uiFont(22);
        p.setFont(f);
        const QString caption = text(pg.buttons[i], lan);
        // Narrow the caption until it fits its button.
        while (QFontMetrics(f).horizontalAdvance(caption) > w - 16 && f.pixelSize() > 10) {
            f.setPixelSize(f.pixelSize() - 1);
            p.setFont(f);
        }
        p.drawText(r, Qt::AlignCenter, caption);
    }
    return img;
}

bool HelpPages::write(const QString& dir)
{
    bool ok = true;
    for (int lan : {0, 1}) {
        const QDir d(QDir(dir).filePath(lan == 1 ? QStringLiteral("help-en") : QStringLiteral("help")));
        ok = QDir().mkpath(d.path()) && ok;
        for (int page = 0; page < kPageCount; ++page) {
            const QString file = d.filePath(QStringLiteral("%1.png").arg(page, 2, 10, QChar('0')));
            if (!QFileInfo::exists(file))
                ok = draw(page, lan).save(file) && ok;
        }
    }
    return ok;
}

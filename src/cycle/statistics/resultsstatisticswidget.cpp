/*
 * Shows OK/NG counters and run-time minutes for the day picked in a list. Showing the widget
 * copies the live values, rebuilds the list and selects its first row; a click on another row
 * reads that day's files through two database connections owned by the widget. Both ways fill the
 * same shown values and request a repaint, which draws them as positioned texts. Since the values
 * are copies, the picture does not follow the live counters while it is open. Positions are given
 * in one fixed frame and mapped to the screen by a common scale and origin.
 */
#include "cycle/statistics/resultsstatisticswidget.h"

#include "base/globals.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/runtimestatistics.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kFrameW = 1920;
constexpr int kFrameH = 1080;
// Only the first four of the eight counted detections have a place in the layout.
constexpr int kShownDetections = 4;
// Qt keeps connections by name for the whole process, so only one instance of this widget can own
// these two at a time.
const QString kDayConnection = QStringLiteral("dbRSList");
const QString kMonthConnection = QStringLiteral("dbRunTime");

const QColor kCyan(0, 255, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

} // namespace

ResultsStatisticsWidget::ResultsStatisticsWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ResultsStatistics::initStuCountAllCamera(shownCounts);
    dayDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kDayConnection);
    monthDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kMonthConnection);

    const double s = layoutScale();
    // The window must get its size before any onScreen call, because frameOrigin uses width() and
    // height(). At full scale it is a frame-sized window centred on the screen: on 2560 x 1440 it
    // starts at 320, 180. Below that it fills the screen.
    if (s < 1.0)
        setGeometry(0, 0, gShowW, gShowH);
    else
        setGeometry(gShowW / 2 - kFrameW / 2, gShowH / 2 - kFrameH / 2, kFrameW, kFrameH);

    dayList = new QListWidget(this);
    dayList->setGeometry(onScreen(QRect(5, 50, 200, 925)));
    // Rows stay large enough for a finger on a scaled-down layout.
    dayList->setFont(Skin::uiFont(std::max(18, int(25 * s + 0.5))));
    connect(dayList, &QListWidget::itemClicked, this, &ResultsStatisticsWidget::UpdateRecord);

    closeButton = new ColorButton(QStringLiteral("确认"), this, 3);
    closeButton->setGeometry(onScreen(QRect(1670, 1000, 200, 60)));
    connect(closeButton, &QPushButton::clicked, this, &ResultsStatisticsWidget::accept);
}

ResultsStatisticsWidget::~ResultsStatisticsWidget()
{
    dayDb.close();
    monthDb.close();
    // The members must let go of their connections before removeDatabase, which otherwise finds
    // them still in use.
    dayDb = QSqlDatabase();
    monthDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(kDayConnection);
    QSqlDatabase::removeDatabase(kMonthConnection);
}

// Stores the pointers, not the values behind them, so the pointed-to objects must live as long as
// this widget reads them.
void ResultsStatisticsWidget::setLive(const Live& l)
{
    live = l;
}

// Never above 1, so a larger screen does not enlarge the layout. A screen size that is not set
// also gives 1, which avoids a zero or negative scale.
double ResultsStatisticsWidget::layoutScale()
{
    if (gShowW <= 0 || gShowH <= 0)
        return 1.0;
    return std::min({1.0, double(gShowW) / kFrameW, double(gShowH) / kFrameH});
}

// At full scale the window is the frame itself and needs no offset. Otherwise the space left over
// is split evenly between both sides.
QPoint ResultsStatisticsWidget::frameOrigin() const
{
    const double s = layoutScale();
    if (s >= 1.0)
        return QPoint(0, 0);
    return QPoint(int((width() - kFrameW * s) / 2), int((height() - kFrameH * s) / 2));
}

// On a 960 x 600 screen the scale is 0.5 and the origin 0, 30, so the button at 1670, 1000 with
// size 200 x 60 lands at 835, 530 with size 100 x 30. Adding 0.5 rounds to the nearest pixel.
QRect ResultsStatisticsWidget::onScreen(const QRect& r) const
{
    const double s = layoutScale();
    const QPoint o = frameOrigin();
    return QRect(o.x() + int(r.x() * s + 0.5), o.y() + int(r.y() * s + 0.5), int(r.width() * s + 0.5),
                 int(r.height() * s + 0.5));
}

void ResultsStatisticsWidget::showLive()
{
    if (live.countAll)
        shownCounts = *live.countAll;
    else
        ResultsStatistics::initStuCountAllCamera(shownCounts);
    shownMinutesToday = live.runMinutesToday ? *live.runMinutesToday : 0;
    shownMinutesMonth = live.runMinutesMonth ? *live.runMinutesMonth : 0;
}

void ResultsStatisticsWidget::showEvent(QShowEvent* event)
{
    showLive();
    ResultsStatisticsInit();
    QWidget::showEvent(event);
}

void ResultsStatisticsWidget::ResultsStatisticsInit()
{
    dayList->clear();
    dayList->addItem(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Names that start with year, month and day sort by date, so walking the sorted list backwards
    // puts the newest day first.
    const QStringList archived =
        QDir(live.resStatisticsDir)
            .entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = archived.crbegin(); it != archived.crend(); ++it)
        dayList->addItem(QString(*it).remove(QStringLiteral(".db")));
    // The row must be current before the call below, which looks at the current row. Setting it
    // does not emit itemClicked, so the values are loaded by calling the slot directly.
    dayList->setCurrentRow(0);
    UpdateRecord(dayList->item(0));
}

// Works from the list's current row and ignores `item`. Row 0, or no row at all, means today and
// takes the live values instead of a file.
void ResultsStatisticsWidget::UpdateRecord(QListWidgetItem* item)
{
    const int row = dayList->currentRow();
    if (row <= 0) {
        showLive();
        update();
        return;
    }
    const QString day = dayList->item(row)->text();

    // An archived day: its counter file, then its month's run-time file.
    const QString dayFile = QDir(live.resStatisticsDir).absoluteFilePath(day + QStringLiteral(".db"));
    // A new database name takes effect only when the connection is opened, so the one used for the
    // previous day is closed first.
    dayDb.close();
    dayDb.setDatabaseName(dayFile);
    // Only an existing file: opening a missing one would create it.
    if (!QFileInfo(dayFile).isFile() || !dayDb.open())
        return;
    ResultsStatistics::loadCount(shownCounts, QSqlQuery(dayDb));

    // A file name with a suffix such as "_1" is no valid date. Its counters are still shown, but
    // its minutes become zero below.
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    const QDate stored =
        live.storedDate ? QDate::fromString(*live.storedDate, QStringLiteral("yyyy-MM-dd")) : QDate::currentDate();
    // Minutes of the stored month are still in the live file, as it is archived only when the
    // month changes. An invalid stored date matches no valid day, so the archive is used then.
    const QString monthFile = date.isValid() && date.year() == stored.year() && date.month() == stored.month()
                                ? QStringLiteral("RunTime.db")
                                : QDir(live.runTimeDir).absoluteFilePath(date.toString(QStringLiteral("yyyy-MM"))
                                                                         + QStringLiteral(".db"));
    monthDb.close();
    // The existence check also keeps open() from creating an empty month file.
    if (!date.isValid() || !QFileInfo(monthFile).isFile()) {
        shownMinutesToday = shownMinutesMonth = 0;
        update();
        return;
    }
    monthDb.setDatabaseName(monthFile);
    monthDb.open();
    RunTimeStatistics::load(shownMinutesToday, shownMinutesMonth, date.day(), QSqlQuery(monthDb));
    update();
}

// Only hides the window; the widget and its connections stay for the next time it is shown.
void ResultsStatisticsWidget::accept()
{
    hide();
}

// All coordinates are frame pixels; scaling is left to paintEvent. Each detection block is 135
// below the previous one, so detection 2 has its title at 500, OK at 545 and NG at 590. Titles
// count from 1 while the indices start at 0.
QList<ResultsStatisticsWidget::Text> ResultsStatisticsWidget::texts() const
{
    QList<Text> out;
    auto add = [&](const QString& text, int size, const QColor& color, int x, int y, int w = 220) {
        out << Text{text, size, color, QRect(x, y, w, 40)};
    };
    const auto ok = [](int n) { return QStringLiteral("OK : %1").arg(n); };
    const auto ng = [](int n) { return QStringLiteral("NG : %1").arg(n); };
    const auto detectTitle = [](int d) { return QStringLiteral("%1# Detect").arg(d + 1); };
    // A list shorter than the layout yields a default entry instead of an index past its end.
    const auto entry = [](const QList<CountDetect>& list, int d) { return d < list.size() ? list[d] : CountDetect(); };

    add(QStringLiteral("All Camera"), 37, kCyan, 230, 50);
    add(QStringLiteral("All Detect"), 32, kGreen, 240, 95);
    add(ok(shownCounts.ok), 28, kGreen, 255, 140);
    add(ng(shownCounts.ng), 28, kRed, 255, 185);
    for (int d = 0; d < kShownDetections; ++d) {
        const CountDetect c = entry(shownCounts.detect, d);
        add(detectTitle(d), 32, kGreen, 240, 230 + 135 * d);
        add(ok(c.ok), 28, kGreen, 255, 275 + 135 * d);
        add(QStringLiteral("NG  :%1").arg(c.ng), 28, kRed, 255, 320 + 135 * d);
    }

    const int cameras = std::min({numCamera, 8, int(shownCounts.camera.size())});
    for (int c = 0; c < cameras; ++c) {
        const CountCamera& camera = shownCounts.camera[c];
        // Camera columns are 270 apart, to the right of the totals: camera 0 starts at 500, camera
        // 2 at 1040.
        const int x0 = 500 + 270 * c;
        add(QStringLiteral("%1# Camera").arg(c + 1), 37, kCyan, x0, 50);
        add(QStringLiteral("All Detect"), 32, kGreen, x0 + 10, 95);
        add(ok(camera.ok), 28, kGreen, x0 + 25, 140);
        add(ng(camera.ng), 28, kRed, x0 + 25, 185);
        for (int d = 0; d < kShownDetections; ++d) {
            const CountDetect e = entry(camera.detect, d);
            add(detectTitle(d), 32, kGreen, x0 + 10, 230 + 135 * d);
            add(ok(e.ok), 28, kGreen, x0 + 25, 275 + 135 * d);
            add(ng(e.ng), 28, kRed, x0 + 25, 320 + 135 * d);
        }
    }

    // Starts below the last detection block, whose NG line ends at 765.
    add(QStringLiteral("运行时间(分钟)"), 37, kGreen, 230, 790, kFrameW);
    add(QStringLiteral("当天 : %1").arg(shownMinutesToday), 32, kGreen, 230, 845);
    add(QStringLiteral("当月 : %1").arg(shownMinutesMonth), 32, kGreen, 530, 845);
    return out;
}

void ResultsStatisticsWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background is drawn before the transformation, so it covers the whole widget including
    // the margins around a scaled frame.
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG);
    else
        p.fillRect(rect(), Qt::black);
    const double s = layoutScale();
    // The translation comes before the scaling because the origin is in screen pixels; in the
    // other order it would be scaled too. The clip and font sizes set afterwards are in frame
    // units.
    p.translate(frameOrigin());
    p.scale(s, s);
    p.setClipRect(QRect(0, 0, kFrameW, kFrameH));
    for (const Text& t : texts()) {
        p.setFont(Skin::uiFont(t.size));
        p.setPen(t.color);
        p.drawText(t.box, Qt::AlignLeft | Qt::AlignVCenter, t.text);
    }
}

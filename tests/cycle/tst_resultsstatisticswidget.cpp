/*
 * Builds small SQLite day and month files in a test folder, points a statistics screen at counters
 * owned by the test object, and compares what the screen lists, holds, draws and writes back. Day
 * counters are read from "ResStatistics", running minutes from "RunTime" or "RunTime.db". The
 * helpers write these files before the widget is initialised or shown, because that is when its
 * day list gets filled. Live values reach the widget as pointers, so a test can change them after
 * setLive().
 */
#include "base/globals.h"
#include "common/testfolder.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/resultsstatisticswidget.h"
#include "cycle/statistics/runtimestatistics.h"
#include "runtimerows.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"

#include <QDate>
#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Gives each whole-column detection its own numbers: the pair is ng, then ok, so detection 3 has
// ng 3 and ok 30. Of the cameras only index 1 gets a value; the rest keep what
// initStuCountAllCamera() set.
CountAllCamera counts(int wholeOk, int wholeNg, int camera1Ok)
{
    CountAllCamera all;
    ResultsStatistics::initStuCountAllCamera(all);
    all.ok = wholeOk;
    all.ng = wholeNg;
    all.camera[1].ok = camera1Ok;
    for (int d = 0; d < 8; ++d)
        all.detect[d] = {d, 10 * d};
    return all;
}

// Runs `work` on a private connection to `file`.
void withDatabase(const QString& file, const std::function<void(QSqlDatabase&)>& work)
{
    {
        // The inner block destroys the connection object before removeDatabase() runs; Qt warns
        // about a connection still in use if a copy is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        work(db);
    }
    QSqlDatabase::removeDatabase("fixture");
}

// SQLite creates a missing file but not a missing folder, so the folder comes first. The template
// must exist before saveCount() writes into it.
void writeDay(const QString& file, const CountAllCamera& all)
{
    QDir().mkpath(QFileInfo(file).path());
    QVERIFY(ResultsStatistics::writeTemplate(file));
    withDatabase(file, [&](QSqlDatabase& db) { ResultsStatistics::saveCount(all, QSqlQuery(db)); });
}

// `rows` as "day=minutes".
void writeMonth(const QString& file, const QStringList& rows)
{
    QDir().mkpath(QFileInfo(file).path());
    QVERIFY(RunTimeStatistics::writeTemplate(file));
    withDatabase(file, [&](QSqlDatabase& db) { QVERIFY(InsertRunTimeRows(db, rows)); });
}

QStringList monthRows(const QString& file)
{
    QStringList out;
    withDatabase(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // Names are stored day numbers; the cast sorts them by value, so "16" comes after "3" and
        // not before "2" as it would as text.
        QVERIFY(q.exec("select name, value1 from runTime order by cast(name as integer)"));
        while (q.next())
            out << q.value(0).toString() + "=" + q.value(1).toString();
    });
    return out;
}

QStringList rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Read once at program start, so the stored date set in init() and the expected lists use the same
// text.
const QString kToday = QDate::currentDate().toString("yyyy-MM-dd");

} // namespace

// Each test builds its own widget, while the live values belong to this object and so outlive
// every widget that points at them.
class TestResultsStatisticsWidget : public QObject
{
    Q_OBJECT

    CountAllCamera liveCounts;
    int liveToday = 0;
    int liveMonth = 0;
    // Its year and month decide which month counts as live: with "2024-05-20", days in May 2024
    // take their minutes from "RunTime.db".
    QString storedDate;

    // Hands out addresses, not values. hideAndShowAgain() relies on this when it changes the
    // counters without a second setLive().
    ResultsStatisticsWidget::Live live()
    {
        ResultsStatisticsWidget::Live l;
        l.countAll = &liveCounts;
        l.runMinutesToday = &liveToday;
        l.runMinutesMonth = &liveMonth;
        l.storedDate = &storedDate;
        return l;
    }

    // Needs exactly one row with this text, then calls UpdateRecord() directly, so the window need
    // not be shown. The path through a real click is covered by hideAndShowAgain().
    void choose(ResultsStatisticsWidget& w, const QString& day)
    {
        const QList<QListWidgetItem*> found = w.dayList->findItems(day, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        w.dayList->setCurrentItem(found[0]);
        w.UpdateRecord(found[0]);
    }

private slots:
    void initTestCase()
    {
        Skin::loadSkin();
    }

    // Qt Test runs this before every data row, which undoes the screen size, camera count and
    // stored date that other tests change.
    void init()
    {
        gShowW = 1920;
        gShowH = 1080;
        numCamera = 2;
        liveCounts = counts(40, 4, 21);
        liveToday = 75;
        liveMonth = 900;
        storedDate = kToday;
    }

    void dayList_data()
    {
        QTest::addColumn<QStringList>("archive");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no archived day") << QStringList() << QStringList{kToday};
        // The journal file carries a valid date but does not end in ".db", so 2024-05-02 must be
        // missing from the list. Today leads although it has no file.
        QTest::newRow("newest first, other files left out")
            << QStringList{"2024-05-01.db", "2024-05-03.db", "notes.txt", "2024-05-02.db-journal"}
            << QStringList{kToday, "2024-05-03", "2024-05-01"};
        QTest::newRow("across a year")
            << QStringList{"2023-12-31.db", "2024-01-01.db"} << QStringList{kToday, "2024-01-01", "2023-12-31"};
    }

    void dayList()
    {
        QFETCH(QStringList, archive);
        QFETCH(QStringList, expected);
        TestFolder folder;
        QDir().mkpath("ResStatistics");
        // The content is no database, so the list has to come from file names alone.
        for (const QString& f : archive)
            QVERIFY(folder.write("ResStatistics/" + f, "x"));
        ResultsStatisticsWidget w;
        w.setLive(live());
        w.ResultsStatisticsInit();
        QCOMPARE(rows(w.dayList), expected);
        QCOMPARE(w.dayList->currentRow(), 0);
        QCOMPARE(w.shownCounts.ok, 40);
        QCOMPARE(w.shownMinutesToday, 75);
    }

    // An archived day shows its counters and the minutes from its month's
    // file: the live "RunTime.db" for the live month, else "./RunTime".
    void chooseArchivedDay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("monthFile");
        QTest::addColumn<QStringList>("monthAfter");
        // The month value sums only up to the chosen day: 5 + 9 = 14 for day 28, leaving out the 4
        // minutes of day 30.
        QTest::newRow("earlier month from its archive")
            << "2024-05-20" << "2024-04-28" << 9 << 14 << "RunTime/2024-04.db" << QStringList{"1=5", "28=9", "30=4"};
        QTest::newRow("live month from RunTime.db")
            << "2024-05-20" << "2024-05-03" << 12 << 23 << "RunTime.db" << QStringList{"2=11", "3=12"};
        // Day 16 has no row, so it shows 0 and the month stays 11 + 12 = 23, but the file gains
        // "16=0".
        QTest::newRow("day without a row gets one")
            << "2024-05-20" << "2024-05-16" << 0 << 23 << "RunTime.db" << QStringList{"2=11", "3=12", "16=0"};
        QTest::newRow("month file missing") << "2024-07-02" << "2024-06-30" << 0 << 0 << "" << QStringList();
    }

    void chooseArchivedDay()
    {
        QFETCH(QString, stored);
        QFETCH(QString, day);
        QFETCH(int, today);
        QFETCH(int, month);
        QFETCH(QString, monthFile);
        QFETCH(QStringList, monthAfter);
        TestFolder folder;
        for (const char* d : {"2024-04-28", "2024-05-03", "2024-05-16", "2024-06-30"})
            writeDay(folder.file(QString("ResStatistics/%1.db").arg(d)), counts(7, 2, 3));
        writeMonth(folder.file("RunTime/2024-04.db"), {"1=5", "28=9", "30=4"});
        // A decoy: reading this archive for 2024-05-03 would show 99 minutes instead of 12. The
        // last check of the test proves it was not written to either.
        writeMonth(folder.file("RunTime/2024-05.db"), {"3=99"});  // not the live month's file
        writeMonth(folder.file("RunTime.db"), {"2=11", "3=12"});
        storedDate = stored;

        ResultsStatisticsWidget w;
        w.setLive(live());
        w.ResultsStatisticsInit();
        choose(w, day);
        QCOMPARE(w.shownCounts.ok, 7);
        QCOMPARE(w.shownCounts.ng, 2);
        QCOMPARE(w.shownCounts.camera[1].ok, 3);
        QCOMPARE(w.shownCounts.detect[3].ok, 30);
        QCOMPARE(w.shownMinutesToday, today);
        QCOMPARE(w.shownMinutesMonth, month);
        if (!monthFile.isEmpty())
            QCOMPARE(monthRows(folder.file(monthFile)), monthAfter);
        // Opening a missing SQLite file for writing would create it, so its absence shows that
        // looking up June left nothing behind.
        QVERIFY(!QFile::exists("RunTime/2024-06.db"));
        QCOMPARE(monthRows(folder.file("RunTime/2024-05.db")), QStringList{"3=99"});
    }

    // An archive entry that does not open as a database leaves the screen
    // as it was, and no file is made for it.
    void unreadableDayKeepsValues()
    {
        TestFolder folder;
        // A folder with a database's name gets listed like a day but cannot be opened by SQLite.
        QVERIFY(QDir().mkpath("ResStatistics/2024-05-02.db"));
        ResultsStatisticsWidget w;
        w.setLive(live());
        w.ResultsStatisticsInit();
        choose(w, "2024-05-02");
        QCOMPARE(w.shownCounts.ok, 40);
        QCOMPARE(w.shownMinutesToday, 75);
        QCOMPARE(QDir("ResStatistics/2024-05-02.db").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // Confirm hides the screen; showing it again starts at today with the
    // live values of that moment.
    void hideAndShowAgain()
    {
        TestFolder folder;
        writeDay(folder.file("ResStatistics/2024-05-03.db"), counts(7, 2, 3));
        ResultsStatisticsWidget w;
        w.setLive(live());
        // No ResultsStatisticsInit() call here: showing the widget has to fill the list by itself.
        // Row 0 is today, so the archived day is row 1.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QListWidgetItem* archived = w.dayList->item(1);
        QTest::mouseClick(w.dayList->viewport(), Qt::LeftButton, {}, w.dayList->visualItemRect(archived).center());
        QCOMPARE(w.shownCounts.ok, 7);
        QTest::mouseClick(w.closeButton, Qt::LeftButton);
        QVERIFY(!w.isVisible());

        liveCounts.ok = 41;
        liveToday = 76;
        w.show();
        QCOMPARE(w.dayList->currentRow(), 0);
        QCOMPARE(w.shownCounts.ok, 41);
        QCOMPARE(w.shownMinutesToday, 76);
        QCOMPARE(w.shownMinutesMonth, 900);
    }

    // The whole column, one column per camera in use, four detections each.
    void shownTexts_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("columns");
        QTest::newRow("two cameras") << 2 << 2;
        QTest::newRow("no camera") << 0 << 0;
        QTest::newRow("eight cameras") << 8 << 8;
        QTest::newRow("more than eight") << 11 << 8;
    }

    void shownTexts()
    {
        QFETCH(int, cameras);
        QFETCH(int, columns);
        TestFolder folder;
        numCamera = cameras;
        ResultsStatisticsWidget w;
        w.setLive(live());
        w.ResultsStatisticsInit();
        QStringList all;
        // Texts that occur twice keep only the last box, so positions are looked up only for texts
        // that occur once.
        QMap<QString, QRect> at;
        for (const ResultsStatisticsWidget::Text& t : w.texts()) {
            all << t.text;
            at.insert(t.text, t.box);
        }
        // Two cameras give 3 + 16 + 32 = 51 texts, none gives 19, and eleven are cut to eight
        // columns, giving 147.
        QCOMPARE(all.size(), 3 + 16 + 16 * columns);
        QCOMPARE(all.count("All Detect"), 1 + columns);
        // Camera labels count from 1, so with no columns there is no "0# Camera" to find.
        QVERIFY(all.contains(QString("%1# Camera").arg(columns)) || columns == 0);
        QVERIFY(!all.contains(QString("%1# Camera").arg(columns + 1)));
        QCOMPARE(all.count("4# Detect"), 1 + columns);
        QVERIFY(!all.contains("5# Detect"));
        // The whole column's detection lines, then the first camera's.
        QVERIFY(all.contains("NG  :3") && all.contains("OK : 30"));
        // Detection index 4 also has ok 40, so a single match confirms that only the whole count
        // is drawn and the fifth detection is not.
        QCOMPARE(all.count("OK : 40"), 1);
        QCOMPARE(at.value("OK : 40"), QRect(255, 140, 220, 40));
        QCOMPARE(at.value("运行时间(分钟)"), QRect(230, 790, 1920, 40));
        QCOMPARE(at.value("当天 : 75"), QRect(230, 845, 220, 40));
        QCOMPARE(at.value("当月 : 900"), QRect(530, 845, 220, 40));
        // Camera index 1 sits in the second camera column, one step of 270 to the right of the
        // first, which puts its text at x = 795.
        if (columns >= 2)
            QCOMPARE(at.value("OK : 21"), QRect(500 + 270 + 25, 140, 220, 40));
    }

    // Pictures at both screen sizes with archived days, for a person to look at.
    void screenshots_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("cameras");
        QTest::newRow("1920x1080") << 1920 << 1080 << 5;
        QTest::newRow("1024x768") << 1024 << 768 << 4;
    }

    void screenshots()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, cameras);
        TestFolder folder;
        gShowW = w;
        gShowH = h;
        numCamera = cameras;
        for (const char* d : {"2024-05-01", "2024-05-02", "2024-05-03"})
            writeDay(folder.file(QString("ResStatistics/%1.db").arg(d)), counts(7, 2, 3));
        liveCounts = counts(12345, 67, 6789);
        // Gives the cameras differing numbers so a swapped column can be seen: camera index 2 has
        // ok 3002, and its detection 3 has ng 5 and ok 1503.
        for (int c = 0; c < 8; ++c) {
            liveCounts.camera[c].ok = 1000 * (c + 1) + c;
            liveCounts.camera[c].ng = c * 3;
            for (int d = 0; d < 8; ++d)
                liveCounts.camera[c].detect[d] = {c + d, 500 * (c + 1) + d};
        }

        ResultsStatisticsWidget screen;
        screen.setLive(live());
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        // Everything a person touches lies on the screen.
        const QRect visible = QRect(QPoint(0, 0), QSize(w, h)).translated(-screen.pos());
        // The screen rectangle was shifted by the negative window position, so it is compared in
        // the widget's own coordinates.
        QVERIFY(visible.contains(screen.dayList->geometry()));
        QVERIFY(visible.contains(screen.closeButton->geometry()));
        // Exact positions are fixed only for the full size; the smaller screen just has to keep
        // both controls visible.
        if (w == 1920) {
            QCOMPARE(screen.geometry(), QRect(0, 0, 1920, 1080));
            QCOMPARE(screen.dayList->geometry(), QRect(5, 50, 200, 925));
            QCOMPARE(screen.closeButton->geometry(), QRect(1670, 1000, 200, 60));
        }

        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        {
            // The block ends the painter before the picture is saved. Areas the widget does not
            // cover stay dark gray.
            QPainter p(&picture);
            p.drawPixmap(screen.pos(), screen.grab());
        }
        // Pictures go to the build folder, or to the temporary folder if the variable is unset,
        // and not into the test folder.
        const QString dir = QDir(qEnvironmentVariable("MM_BUILD_DIR", QDir::tempPath())).filePath("screenshots");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(picture.save(QDir(dir).filePath(QString("statistics_%1x%2.png").arg(w).arg(h))));
    }
};

QTEST_MAIN(TestResultsStatisticsWidget)
#include "tst_resultsstatisticswidget.moc"

/*
 * Tests how the ROI store of one camera is read from and written to its table in PARAM.db. A
 * typical test fills the table with row texts, loads them into a fresh store through a fake view
 * that receives the masks, checks fields, masks and warnings, then saves and compares the rows
 * read back. Loading clamps, zero-fills or replaces bad data by fixed rules, and the expected rows
 * show which of these changes a later save makes permanent. The picture size and view scale are
 * globals that must be set before a load, since the masks are computed from them.
 */
#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/logcapture.h"
#include "common/recordlines.h"
#include "common/roitables.h"
#include "common/testfolder.h"
#include "store/cammersingleton.h"
#include "store/roimasks.h"
#include "store/wizardpara.h"

#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// A camera view as the program builds it: the masks are not its first base,
// so a view passing `this` must reach the ROI store as a RoiMasks*.
class FakeView : public QObject, public RoiMasks
{
public:
    // Passing `this` to a RoiMasks* moves the address past the QObject part. Handed over as a
    // void* it would keep the address of the whole object, and the masks would be written over the
    // wrong memory.
    int load(CammerSingleton* s) { return s->LoadDatafromFile(this); }
};


} // namespace

// Qt calls init and cleanup around every test and every data row, so each row starts with an empty
// folder and no open connection.
class TestCammerSingleton : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    int m_fileErrors = 0; // warnings the last load asked its caller to show

    // Loads camera 0 into a new store and keeps the warning count in m_fileErrors. Without a view
    // the masks go to a local one and are dropped on return, so tests that look at masks must pass
    // their own.
    std::unique_ptr<CammerSingleton> load(FakeView* view = nullptr)
    {
        auto s = std::make_unique<CammerSingleton>(0);
        FakeView local;
        m_fileErrors = (view ? view : &local)->load(s.get());
        return s;
    }

private slots:
    void initTestCase()
    {
        // The text table is filled for language 1 before any test runs, as newTableAndMissingFile
        // compares the exact wording of a record line.
        gLan = 1;
        FillTextTable();
    }
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        // 1280 x 1024 camera on a 1024 x 768 screen.
        gImageW = 1280;
        gImageH = 1024;
        // View pixels are camera pixels times these factors: 1280 x 0.8 = 1024 and 1024 x 0.75 =
        // 768. Rows hold view pixels, so loading divides by them to get the masks and boxes.
        gShowAW = 0.8f;
        gShowAH = 0.75f;
        m_fileErrors = 0;
    }
    void cleanup()
    {
        // The connection goes before the folder, because it holds PARAM.db in that folder open.
        QSqlDatabase::removeDatabase(QStringLiteral("tst"));
        m_folder.reset();
    }

    void rowsRoundTripByteExact()
    {
        // Rows as an older device wrote them, every kind, limits included.
        Rows rows = emptyDetections();
        // The region count comes first, then the eight detection parameters: here 7 is parameter 0
        // and 9 is parameter 7.
        rows[QStringLiteral("detect0")] = QStringLiteral("4 7 -1 0 0 0 0 0 9");
        rows[QStringLiteral("ROI0-0")] = QStringLiteral("3 25 100 0 1 1 0 50 50 100 100");
        // A circle row ends with both radii in one number, inner times 65536 plus outer: 100 x
        // 65536 + 300 = 6553900.
        rows[QStringLiteral("ROI0-1")] = QStringLiteral("12800 80 500 1 4 2 0 500 400 6553900");
        // The seventh number is the point count, 4, followed by that many x y pairs. The blank at
        // the end belongs to the format and is compared too.
        rows[QStringLiteral("ROI0-2")] = QStringLiteral("10 10 10 3 2 8 4 100 100 200 100 200 200 100 200 ");
        // Parameters at both 32-bit limits, and a rectangle whose second corner lies above and
        // left of the first: neither may be altered by a load and save.
        rows[QStringLiteral("ROI0-3")] = QStringLiteral("-5 2147483647 -2147483648 7 1 1 0 1023 767 0 0");
        rows[QStringLiteral("detect1")] = QStringLiteral("2 0 2 2 0 0 0 0 0");
        rows[QStringLiteral("ROI1-0")] = QStringLiteral("3 25 100 0 3 1 "); // a kind without shape
        rows[QStringLiteral("ROI1-1")] = QStringLiteral("3 25 100 6 2 2 1 1023 0 ");
        rows[QStringLiteral("detect7")] = QStringLiteral("1 0 0 0 0 0 0 0 0");
        // Groups are held once per region index, so this row must carry group 1 like ROI0-0 and
        // ROI1-0. With differing groups the rows could not all come back unchanged.
        rows[QStringLiteral("ROI7-0")] = QStringLiteral("1 128 100 7 4 1 0 383 383 65636");
        writeTable(rows);

        FakeView view;
        auto s = load(&view);
        QCOMPARE(m_fileErrors, 0);
        QCOMPARE(s->roiCount[0], 4);
        QCOMPARE(s->detectParam[0][0], 7);
        QCOMPARE(s->detectParam[0][7], 9);
        QCOMPARE(s->detectParam[1][1], 2);
        const Circle& c = s->roiCircle[0][1];
        QCOMPARE(QList<int>({c.cx, c.cy, c.outerR, c.innerR}), QList<int>({500, 400, 300, 100}));
        QCOMPARE(s->roiPolygon[0][2].count, 4);
        QCOMPARE(s->roiPolygon[0][2].points[3], QPoint(100, 200));
        QCOMPARE(s->roiPolygon[1][1].count, 1);
        // One output group per index, as the rows of every detection carry it.
        QCOMPARE(s->roiCavity[0], 1);
        QCOMPARE(s->roiCavity[1], 2);
        QCOMPARE(s->roiCavity[2], 8);
        QCOMPARE(s->roiCircle[7][0].outerR, 100);
        QCOMPARE(s->roiCircle[7][0].innerR, 1);
        for (int j : {0, 1, 2, 3})
            QVERIFY2(!view.roiMask[0][j].empty(), qPrintable(QString::number(j)));
        QVERIFY(view.roiMask[1][0].empty()); // no shape, no mask
        QVERIFY(s->RoiBox(1, 0).empty());
        QVERIFY(!view.roiMask[1][1].empty());

        s->SaveDatatoFile();
        // Compares the whole table, so an added, lost or reformatted row fails as well.
        QCOMPARE(readTable(), rows);
    }

    void circleRadiiAsStored_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QList<int>>("circle"); // cx, cy, outer, inner after loading
        QTest::addColumn<QString>("saved");     // the row the next save writes; empty: unchanged
        QTest::newRow("300 and 100") << "3 25 100 0 4 0 0 500 400 6553900" << QList<int>{500, 400, 300, 100} << QString();
        // A ring near the edge keeps its radii: the engine limits its box to the frame.
        QTest::newRow("near the bottom") << "3 25 100 0 4 0 0 100 700 6553900" << QList<int>{100, 700, 300, 100}
                                         << QString();
        // The centre is clamped to the 1024 x 768 view, giving 1023 and 0, and the next save keeps
        // the clamped centre. The radii stay as stored.
        QTest::newRow("centre off the picture") << "3 25 100 0 4 0 0 5000 -3 6553900"
                                                << QList<int>{1023, 0, 300, 100}
                                                << "3 25 100 0 4 0 0 1023 0 6553900";
        // The upper half is read as unsigned: -2147155968 has the same bits as 32773 x 65536 + 0,
        // so the inner radius is 32773 and the outer 0.
        QTest::newRow("packed with the top bit set") << "3 25 100 0 4 0 0 383 383 -2147155968"
                                                     << QList<int>{383, 383, 0, 32773} << QString();
        // 500 x 65536 + 50 = 32768050. The radii are not swapped or limited, although the inner
        // one is the larger.
        QTest::newRow("inner beyond outer") << "3 25 100 0 4 0 0 500 400 32768050" << QList<int>{500, 400, 50, 500}
                                            << QString();
    }
    void circleRadiiAsStored()
    {
        QFETCH(QString, row);
        QFETCH(QList<int>, circle);
        QFETCH(QString, saved);
        Rows rows = emptyDetections();
        rows[QStringLiteral("detect0")] = QStringLiteral("1 0 0 0 0 0 0 0 0");
        rows[QStringLiteral("ROI0-0")] = row;
        writeTable(rows);
        FakeView view;
        auto s = load(&view);
        const Circle& c = s->roiCircle[0][0];
        QCOMPARE(QList<int>({c.cx, c.cy, c.outerR, c.innerR}), circle);
        // Only a circle with outer radius 0 may go without a mask.
        QVERIFY(!view.roiMask[0][0].empty() || c.outerR == 0);
        // The user's region is written back as it was.
        s->SaveDatatoFile();
        QCOMPARE(readTable().value(QStringLiteral("ROI0-0")), saved.isEmpty() ? row : saved);
    }

    void shortRowsReadMissingAsZero_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("saved"); // the row the next save writes
        // The last y is missing, is read as 0 and is then written out, so the saved row is
        // complete.
        QTest::newRow("rectangle cut short") << "4 20 90 0 1 2 0 60 60 120" << int(RoiKind::Rect)
                                             << "4 20 90 0 1 2 0 60 60 120 0";
        QTest::newRow("circle without radii") << "4 20 90 0 4 2 0 500 400" << int(RoiKind::Circle)
                                              << "4 20 90 0 4 2 0 500 400 0";
        QTest::newRow("polygon short of its last y") << "4 20 90 0 2 2 3 10 10 20 20 30" << int(RoiKind::Polygon)
                                                     << "4 20 90 0 2 2 3 10 10 20 20 30 0 ";
        // Kind 7 has no shape, so its row is saved as six numbers and a blank. The unknown kind
        // itself is kept.
        QTest::newRow("no shape text after the kind") << "4 20 90 0 7 2" << 7 << "4 20 90 0 7 2 ";
        QTest::newRow("ends after the parameters") << "4 20 90" << 0 << "4 20 90 0 0 0 ";
        QTest::newRow("empty") << "" << 0 << "0 0 0 0 0 0 ";
    }
    // A row that merely ends too early keeps the numbers it has, unlike one with unreadable text,
    // which corruptRowsGiveDefaultRoi covers.
    void shortRowsReadMissingAsZero()
    {
        QFETCH(QString, row);
        QFETCH(int, kind);
        QFETCH(QString, saved);
        Rows rows = emptyDetections();
        rows[QStringLiteral("detect4")] = QStringLiteral("1 0 0 0 0 0 0 0 0");
        rows[QStringLiteral("ROI4-0")] = row;
        writeTable(rows);
        FakeView view;
        auto s = load(&view);
        QCOMPARE(s->roiCount[4], 1);
        QCOMPARE(s->roiKind[4][0], kind);
        // Not the default ROI, and the next save does not make it one.
        s->SaveDatatoFile();
        QCOMPARE(readTable().value(QStringLiteral("ROI4-0")), saved);
    }

    void corruptRowsGiveDefaultRoi_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("garbage") << "abc";
        QTest::newRow("text among numbers") << "3 25 x 0 1 0 0 50 50 100 100";
        QTest::newRow("number beyond 32 bits") << "3 25 100 0 1 0 0 50 50 100 99999999999";
        QTest::newRow("polygon of 0 points") << "4 20 90 0 2 2 0 ";
        // Refused for its point count and not for the missing coordinates, since those alone would
        // be read as 0.
        QTest::newRow("polygon of 8097 points") << "4 20 90 0 2 2 8097 10 10 20 20 30 30 ";
    }
    void corruptRowsGiveDefaultRoi()
    {
        QFETCH(QString, row);
        Rows rows = emptyDetections();
        rows[QStringLiteral("detect0")] = QStringLiteral("1 0 0 0 0 0 0 0 0");
        // Loaded before detection 4 and sets group 3 for index 0. The default ROI put in for
        // ROI4-0 then resets that shared group to 0, which the check of roiCavity below relies on.
        rows[QStringLiteral("ROI0-0")] = QStringLiteral("5 5 5 1 1 3 0 200 200 300 300"); // group 3 for index 0
        rows[QStringLiteral("detect4")] = QStringLiteral("2 0 0 0 0 0 0 0 0");
        rows[QStringLiteral("ROI4-0")] = row;
        rows[QStringLiteral("ROI4-1")] = QStringLiteral("4 20 90 0 2 2 2 10 10 20 20 "); // 2 points: still a polygon
        writeTable(rows);
        FakeView view;
        auto s = load(&view);

        QCOMPARE(s->roiCount[4], 2);
        QCOMPARE(s->roiKind[4][0], int(RoiKind::Rect));
        QCOMPARE(s->roiRect[4][0].rect, QRect(QPoint(50, 50), QPoint(100, 100)));
        QCOMPARE(QList<int>({s->roiParam1[4][0], s->roiParam2[4][0], s->roiParam3[4][0], s->roiFunction[4][0]}),
                 QList<int>({3, 25, 100, int(RoiFunc::Defect)}));
        QCOMPARE(s->roiCavity[0], 0); // for every detection
        const cv::Mat& m = view.roiMask[4][0];
        QVERIFY(!m.empty());
        // The mask covers just the box of the region, so for a rectangle every pixel of it is set.
        QCOMPARE(cv::countNonZero(m), int(m.total()));
        const cv::Rect b = s->RoiBox(4, 0);
        // (50, 50)-(100, 100) in view pixels at 0.8 x 0.75; x = 62.5 may round either way
        QVERIFY(b.x == 62 || b.x == 63);
        // View pixels divided by the scale, corners included: 100 / 0.8 = 125, 50 / 0.75 = 66.7
        // gives 67, and 100 / 0.75 = 133.3 gives 133.
        QCOMPARE(b.x + b.width - 1, 125);
        QCOMPARE(b.y, 67);
        QCOMPARE(b.y + b.height - 1, 133);
        QCOMPARE(s->roiKind[4][1], int(RoiKind::Polygon));
        QCOMPARE(s->roiPolygon[4][1].count, 2);

        // The stand-in is written by the next save; the missing row is not inserted by loading.
        QVERIFY(!readTable().contains(QStringLiteral("ROI9-0")));
        s->SaveDatatoFile();
        QCOMPARE(readTable().value(QStringLiteral("ROI4-0")), kDefaultRow);
    }

    void countsOutOfRange_data()
    {
        QTest::addColumn<QString>("detectRow"); // empty: no row at all
        QTest::addColumn<int>("rows");          // ROI rows ROI2-0.. in the table
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("log"); // the warning written; empty: none
        QTest::newRow("50 accepted") << "50 0 0 0 0 0 0 0 0" << 50 << 50 << 0 << QString();
        QTest::newRow("50 with one row") << "50 0 0 0 0 0 0 0 0" << 1 << 50 << 1
                                         << "ROI store: cammer0 detect2 counts 50 ROIs, 49 of their rows missing: "
                                            "default ROIs put in";
        // The -1 asks for a gap: the filling loop does not run, and only ROI2-0 and ROI2-2 are
        // written. Row 1 is then the one missing below the count of 2.
        QTest::newRow("2 with rows 0 and 2") << "2 0 0 0 0 0 0 0 0" << -1 << 2 << 1
                                             << "ROI store: cammer0 detect2 counts 2 ROIs, 1 of their rows missing: "
                                                "default ROIs put in";
        // One more than the 50 slots: the count is refused as a whole and not cut to 50, so even
        // the existing row 0 is not loaded.
        QTest::newRow("51") << "51 0 0 0 0 0 0 0 0" << 1 << 0 << 1
                            << "ROI store: cammer0 detect2 with a bad ROI count (\"51\"): no ROIs loaded";
        QTest::newRow("-1") << "-1 0 0 0 0 0 0 0 0" << 1 << 0 << 1
                            << "ROI store: cammer0 detect2 with a bad ROI count (\"-1\"): no ROIs loaded";
        QTest::newRow("not a number") << "many 0 2 2" << 1 << 0 << 1
                                      << "ROI store: cammer0 detect2 with a bad ROI count (\"many\"): no ROIs loaded";
        // The short row that loading itself adds for a missing detection must be accepted later
        // without a warning.
        QTest::newRow("written by loading") << "0" << 1 << 0 << 0 << QString();
        QTest::newRow("missing row") << "" << 1 << 0 << 0 << QString();
    }
    void countsOutOfRange()
    {
        QFETCH(QString, detectRow);
        QFETCH(int, rows);
        QFETCH(int, count);
        QFETCH(int, warnings);
        QFETCH(QString, log);
        Rows table = emptyDetections();
        table.remove(QStringLiteral("detect2"));
        if (!detectRow.isEmpty())
            table[QStringLiteral("detect2")] = detectRow;
        // Row 0 is a circle while a default ROI is a rectangle, so the kind check below proves the
        // row was really read.
        table[QStringLiteral("ROI2-0")] = QStringLiteral("3 25 100 0 4 0 0 500 400 6553900");
        for (int j = 1; j < rows; ++j)
            table[QStringLiteral("ROI2-%1").arg(j)] = kDefaultRow;
        if (rows < 0) // a gap: row 1 missing, row 2 past the count
            table[QStringLiteral("ROI2-2")] = kDefaultRow;
        writeTable(table);
        FakeView view;
        LogCapture capture;
        auto s = load(&view);
        QCOMPARE(s->roiCount[2], count);
        QCOMPARE(m_fileErrors, warnings);
        QCOMPARE(capture.matching(QStringLiteral("ROI store")), log.isEmpty() ? QStringList() : QStringList{log});
        // ROIs past the count are not read; missing rows below it stand in as defaults.
        QCOMPARE(view.roiMask[2][0].empty(), count == 0);
        for (int j = 1; j < count; ++j) {
            // Rows written as kDefaultRow and defaults put in for missing rows look the same here;
            // the warning and log checks tell them apart.
            QCOMPARE(s->roiRect[2][j].rect, QRect(QPoint(50, 50), QPoint(100, 100)));
            QVERIFY(!view.roiMask[2][j].empty());
        }
        if (count > 0)
            QCOMPARE(s->roiKind[2][0], int(RoiKind::Circle));
        // The table stays as it was, but for a missing detection row, which is added as "0".
        Rows expected = table;
        if (detectRow.isEmpty())
            expected[QStringLiteral("detect2")] = QStringLiteral("0");
        // Default ROIs put in by a load stay in memory; the table does not receive them until a
        // save.
        QCOMPARE(readTable(), expected);
    }

    void coordinatesAndGroupsOnLoad()
    {
        Rows rows = emptyDetections();
        rows[QStringLiteral("detect0")] = QStringLiteral("3 0 0 0 0 0 0 0 0");
        // Both corners leave the view and are clamped to 0 and 1023 by 767. Group 9 here and -1 in
        // the next row become 0, while 8 is still accepted.
        rows[QStringLiteral("ROI0-0")] = QStringLiteral("3 25 100 0 1 9 0 -20 50 2000 900");
        rows[QStringLiteral("ROI0-1")] = QStringLiteral("3 25 100 0 2 -1 3 -5 10 1500 20 30 800 ");
        rows[QStringLiteral("ROI0-2")] = QStringLiteral("3   25\t100 0 1 8 0 1 2 3 4"); // any white space
        writeTable(rows);
        auto s = load();
        QCOMPARE(s->roiRect[0][0].rect, QRect(QPoint(0, 50), QPoint(1023, 767)));
        QCOMPARE(s->roiPolygon[0][1].points[0], QPoint(0, 10));
        QCOMPARE(s->roiPolygon[0][1].points[1], QPoint(1023, 20));
        QCOMPARE(s->roiPolygon[0][1].points[2], QPoint(30, 767));
        QCOMPARE(s->roiCavity[0], 0);
        QCOMPARE(s->roiCavity[1], 0);
        QCOMPARE(s->roiCavity[2], 8);
        QCOMPARE(s->roiRect[0][2].rect, QRect(QPoint(1, 2), QPoint(3, 4)));
        const cv::Rect b = s->RoiBox(0, 0);
        // The clamped corner still reaches the picture's edge: 1023 / 0.8 = 1278.75 rounds to
        // column 1279, the last of 1280, and 767 / 0.75 rounds to row 1023.
        QCOMPARE(b.x + b.width, gImageW);
        QCOMPARE(b.y + b.height, gImageH);
    }

    void saveDeletesSurplusRows()
    {
        Rows rows = emptyDetections();
        rows[QStringLiteral("detect0")] = QStringLiteral("5 0 0 0 0 0 0 0 0");
        rows[QStringLiteral("detect3")] = QStringLiteral("2 0 0 0 0 0 0 0 0");
        for (int j = 0; j < 5; ++j)
            rows[QStringLiteral("ROI0-%1").arg(j)] = QStringLiteral("3 25 100 0 1 0 0 %1 50 %2 100").arg(10 * j).arg(10 * j + 40);
        rows[QStringLiteral("ROI3-0")] = kDefaultRow;
        rows[QStringLiteral("ROI3-1")] = kDefaultRow;
        // The load never sees this row, so the save can remove it only by clearing everything past
        // the new count, not just the regions it once loaded.
        rows[QStringLiteral("ROI3-2")] = QStringLiteral("left over"); // past the count: never read
        writeTable(rows);
        auto s = load();
        QCOMPARE(s->roiCount[3], 2);
        // Lowering the count is all it takes to drop regions; their old data stays in the arrays
        // and must not be saved.
        s->roiCount[0] = 2;
        s->roiCount[3] = 0;
        s->SaveDatatoFile();

        Rows expected = rows;
        expected[QStringLiteral("detect0")] = QStringLiteral("2 0 0 0 0 0 0 0 0");
        expected[QStringLiteral("detect3")] = QStringLiteral("0 0 0 0 0 0 0 0 0");
        for (const char* gone : {"ROI0-2", "ROI0-3", "ROI0-4", "ROI3-0", "ROI3-1", "ROI3-2"})
            expected.remove(gone);
        QCOMPARE(readTable(), expected);
    }

    void newTableAndMissingFile()
    {
        // A database without the camera's table: loading makes it, empty,
        // and says so: one warning for the view to show, a record line.
        writeTable(emptyDetections(), 1);
        auto s = std::make_unique<CammerSingleton>(0);
        RecordLines records;
        LogCapture capture;
        // A null RoiMasks* loads the store without building masks. The result is the number of
        // warnings to show, 1 for the table made anew.
        QCOMPARE(s->LoadDatafromFile(static_cast<RoiMasks*>(nullptr)), 1);
        QCOMPARE(records.lines, QStringList{"Camera 1: ROI table cammer0 was missing, made anew without regions"});
        QCOMPARE(capture.matching("ROI store"),
                 QStringList{"ROI store: table cammer0 missing, made anew: camera 1 has no regions"});
        for (int d = 0; d < 8; ++d)
            QCOMPARE(s->roiCount[d], 0);
        // Once made, the table loads without a word.
        records.lines.clear();
        // A second store loads the same table, so the silence comes from the table now existing
        // and not from anything remembered in the first store.
        QCOMPARE(std::make_unique<CammerSingleton>(0)->LoadDatafromFile(static_cast<RoiMasks*>(nullptr)), 0);
        QVERIFY(records.lines.isEmpty());
        QCOMPARE(readTable(0).value(QStringLiteral("detect5")), QStringLiteral("0"));
        // Saving into it writes every detection row and the ROIs.
        s->roiCount[6] = 1;
        s->SetDefaultRoi(6, 0);
        s->SaveDatatoFile();
        QCOMPARE(readTable(0).value(QStringLiteral("detect6")), QStringLiteral("1 0 0 0 0 0 0 0 0"));
        QCOMPARE(readTable(0).value(QStringLiteral("ROI6-0")), kDefaultRow);
        QCOMPARE(readTable(1), emptyDetections()); // other cameras untouched

        // No "PARAM.db" at all: nothing loads, and no file is made.
        QSqlDatabase::database(QStringLiteral("tst")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("tst"));
        QVERIFY(QFile::remove(QStringLiteral("PARAM.db")));
        auto t = std::make_unique<CammerSingleton>(1);
        // A count left from earlier use must be reset to 0 even when there is nothing to load
        // from.
        t->roiCount[0] = 4;
        t->LoadDatafromFile(static_cast<void*>(nullptr));
        QCOMPARE(t->roiCount[0], 0);
        t->SaveDatatoFile();
        // SQLite creates a missing file when it opens one, so this fails if a load or save opens
        // the database without looking for it first.
        QVERIFY(!QFile::exists(QStringLiteral("PARAM.db")));
    }

    void copiesCompareWhole()
    {
        Rows rows = emptyDetections();
        rows[QStringLiteral("detect1")] = QStringLiteral("1 0 2 0 0 0 0 0 0");
        rows[QStringLiteral("ROI1-0")] = QStringLiteral("3 25 100 0 2 0 3 100 100 200 100 150 200 ");
        writeTable(rows);
        auto applied = load();
        auto edit = std::make_unique<CammerSingleton>(0);
        // A fresh store must differ from the loaded one, or the equality check after the copy
        // would prove nothing.
        QVERIFY(*edit != *applied);
        *edit = *applied;
        QVERIFY(*edit == *applied);
        // Points past the count and slots past the count take part.
        edit->roiPolygon[1][0].points[3] = QPoint(1, 0);
        // The polygon has 3 points, so index 3 is unused, yet a change there must count as a
        // difference.
        QVERIFY(*edit != *applied);
        *edit = *applied;
        // Detection 5 has no regions and 49 is the last of its 50 slots, so the comparison has to
        // run over the full arrays.
        edit->roiParam2[5][49] = 1;
        QVERIFY(*edit != *applied);
    }
};

QTEST_MAIN(TestCammerSingleton)
#include "tst_cammersingleton.moc"

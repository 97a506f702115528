// Result pictures without the view: folder and file names, the suffix that
// keeps two pictures of one second, which old pictures a folder gives up,
// the clear-method stamp and the overlay drawn in image pixels.

#include "base/types.h"
#include "vision/resultimages.h"

#include <QSet>
#include <QtTest>

using namespace ResultImages;

// Checks the rules for result pictures one function at a time, mostly as tables of input and
// expected output. Naming, clearing and stamping are tested as plain calculations that touch no
// disk; the overlay is drawn into an in-memory image and judged by single pixels. The tests share
// no state, so they can run in any order.
class TestResultImages : public QObject
{
    Q_OBJECT
private slots:
    // Camera and detection indexes count from 0 but the folder names count from 1: (7, 2, 1) gives
    // camera8/detect3. The last argument picks the folder, 0 for NG and 1 for OK.
    void folderAndStem()
    {
        QCOMPARE(Folder(0, 0, 0), QStringLiteral("./alarmimage/camera1/detect1/NG"));
        QCOMPARE(Folder(7, 2, 1), QStringLiteral("./alarmimage/camera8/detect3/OK"));
        QCOMPARE(Stem(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), QStringLiteral("2026-03-04_05.06.07"));
    }

    // The plain name is tried first, then _1, _2 and so on until one is free.
    void freePathSuffix_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << QStringLiteral("F/s.jpg");
        QTest::newRow("taken once") << QStringList{"F/s.jpg"} << QStringLiteral("F/s_1.jpg");
        QTest::newRow("taken twice") << QStringList{"F/s.jpg", "F/s_1.jpg"} << QStringLiteral("F/s_2.jpg");
        // A suffixed file alone does not block the plain name, so the search must not start from
        // the highest suffix in use.
        QTest::newRow("only a suffix taken") << QStringList{"F/s_1.jpg"} << QStringLiteral("F/s.jpg");
    }
    void freePathSuffix()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        // Stands in for the disk: FreePath() asks the callable it is given whether a path exists,
        // so the test needs no files.
        const QSet<QString> taken(existing.begin(), existing.end());
        QCOMPARE(FreePath("F", "s", [&](const QString& p) { return taken.contains(p); }), expected);
    }

    // The result is the index of the first picture to remove, counted from the newest, and equals
    // the smaller of count and limit - 1. With 5 pictures and limit 3, indexes 2, 3 and 4 go and
    // two stay, which leaves room for the picture about to be written. A result equal to count
    // removes nothing.
    void firstVictim_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("first");
        QTest::newRow("room left") << 2 << 3 << 2;
        QTest::newRow("full: the oldest goes") << 3 << 3 << 2;
        QTest::newRow("over: down to limit - 1") << 5 << 3 << 2;
        QTest::newRow("limit 1 empties the folder") << 2 << 1 << 0;
        QTest::newRow("empty folder") << 0 << 1 << 0;
    }
    void firstVictim()
    {
        QFETCH(int, count);
        QFETCH(int, limit);
        QFETCH(int, first);
        QCOMPARE(FirstVictim(count, limit), first);
    }

    // Folder numbers are those of Folder(): 0 is NG, 1 is OK. An OK picture goes to the NG folder
    // when ngToo is set, so the pair stays together.
    void targetFolder_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("ngToo");
        QTest::addColumn<int>("folder");
        QTest::newRow("NG") << 0 << true << 0;
        QTest::newRow("OK alone") << 1 << false << 1;
        QTest::newRow("OK re-detection beside its NG") << 1 << true << 0;
    }
    void targetFolder()
    {
        QFETCH(int, which);
        QFETCH(bool, ngToo);
        QFETCH(int, folder);
        QCOMPARE(TargetFolder(which, ngToo), folder);
    }

    // A stamp also carries the state that follows it. State 7 leads to 8, which has a stamp of its
    // own and leads to 10, so such a picture can be stamped twice. States 4 and 5 lead to 9, which
    // gives no stamp, so the same mark is not drawn again.
    void stamps_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("stamped");
        QTest::addColumn<int>("heading");
        QTest::addColumn<int>("decision");
        QTest::addColumn<int>("next");
        QTest::newRow("don't detect") << 4 << true << 120 << 47 << 9;
        QTest::newRow("add as template") << 5 << true << 120 << 48 << 9;
        QTest::newRow("switched to mould") << 6 << false << 0 << 0 << 0;
        QTest::newRow("re-detected") << 7 << true << 120 << 61 << 8;
        QTest::newRow("OK re-detection") << 8 << true << 143 << 0 << 10;
        QTest::newRow("waiting") << 3 << false << 0 << 0 << 0;
        QTest::newRow("stamped already") << 9 << false << 0 << 0 << 0;
    }
    void stamps()
    {
        QFETCH(int, state);
        QFETCH(bool, stamped);
        QFETCH(int, heading);
        QFETCH(int, decision);
        QFETCH(int, next);
        Stamp s;
        QCOMPARE(StampFor(state, &s), stamped);
        // Without a stamp the fields of s carry no meaning, so the zeros in those rows are
        // placeholders and are not compared.
        if (!stamped)
            return;
        QCOMPARE(s.heading, heading);
        QCOMPARE(s.decision, decision);
        QCOMPARE(s.next, next);
    }

    // A rectangle is labelled at its top-left corner and a polygon at its first point, here (50,
    // 60), not at the corner (5, 6) of its bounds. The second argument matters just for a region
    // without a shape: it becomes the y of the label, with x fixed at 5.
    void anchors()
    {
        Region rect;
        rect.kind = RoiKind::Rect;
        rect.box = QRectF(10, 20, 30, 40);
        QCOMPARE(LabelAnchor(rect, 70), QPointF(10, 20));
        Region poly;
        poly.kind = RoiKind::Polygon;
        poly.polygon << QPointF(50, 60) << QPointF(5, 6) << QPointF(90, 9);
        QCOMPARE(LabelAnchor(poly, 70), QPointF(50, 60));
        Region none;
        QCOMPARE(LabelAnchor(none, 80), QPointF(5, 80));
    }

    // Outlines land where the region is in the picture: the passed region
    // green, the failed one and its defect box red.
    void overlayColoursAndPlaces()
    {
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(Qt::black);
        Region passed;
        passed.kind = RoiKind::Polygon;
        passed.ok = true;
        passed.polygon << QPointF(100, 150) << QPointF(180, 150) << QPointF(180, 190);
        Region failed;
        failed.kind = RoiKind::Rect;
        failed.ok = false;
        failed.box = QRectF(120, 20, 60, 60);
        failed.defects.push_back(QRect(140, 40, 10, 10));
        DrawResult(picture, false, QString(), {passed, failed}, 70);
        // Thresholds instead of exact colours let the shade of the pen change without breaking the
        // test, while red and green still cannot be confused.
        const auto green = [&](int x, int y) { return qGreen(picture.pixel(x, y)) > 150 && qRed(picture.pixel(x, y)) < 80; };
        const auto red = [&](int x, int y) { return qRed(picture.pixel(x, y)) > 150 && qGreen(picture.pixel(x, y)) < 80; };
        QVERIFY(green(140, 150)); // polygon edge
        QVERIFY(red(150, 20));    // rectangle edge
        QVERIFY(red(140, 45));    // defect box
        // The point lies inside the failed rectangle (x 120 to 180, y 20 to 80) but outside its
        // defect box, so a filled outline would show here.
        QCOMPARE(picture.pixel(160, 60), qRgb(0, 0, 0)); // inside: untouched
    }
};

QTEST_MAIN(TestResultImages)
#include "tst_resultimages.moc"

// The writer's listing of a result-picture folder: which files it takes as
// pictures and as leftovers of an interrupted write, and the newest-first
// order it gives them, equal and out-of-order times included.

#include "vision/picturefolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Makes real files with chosen modification times in a temporary folder, has PictureFolder list
// that folder, and compares the names it returns. Both tests use touch() to create a file and set
// its time, so the order depends on no clock and no waiting. One PictureFolder object can list
// again: a new list() replaces the result of the one before, also when it fails.
class TestPictureFolder : public QObject
{
    Q_OBJECT

    static bool touch(const QString& path, qint64 msSinceEpoch)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
            return false;
        // QFile buffers the byte. Left for the close, the write would come after the time is set
        // and could replace it with the current time.
        f.flush();
        return f.setFileTime(QDateTime::fromMSecsSinceEpoch(msSinceEpoch), QFileDevice::FileModificationTime);
    }

private slots:
    // Each row lists its files in an order that differs from the expected one, so a listing that
    // just kept the order of making would fail.
    void order_data()
    {
        // name:ms after a fixed second, in the order the files are made.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("newestFirst");
        QTest::newRow("by time, not by name or making") << QStringList{"b.jpg:0", "c.jpg:2000", "a.jpg:1000"}
                                                        << QStringList{"c.jpg", "a.jpg", "b.jpg"};
        // The names decide between equal times: '.' sorts before '_', so the picture without a
        // suffix comes before its "_1". z.jpg is last by name but a second newer, so it leads.
        QTest::newRow("equal times: names ascending")
            << QStringList{"2026-01-01_00.00.01.jpg:5000", "2026-01-01_00.00.00_1.jpg:5000",
                           "2026-01-01_00.00.00.jpg:5000", "z.jpg:6000"}
            << QStringList{"z.jpg", "2026-01-01_00.00.00.jpg", "2026-01-01_00.00.00_1.jpg",
                           "2026-01-01_00.00.01.jpg"};
        // Fails if times are compared in whole seconds: both files would then be equal and the
        // name order would put a.jpg first.
        QTest::newRow("a millisecond apart") << QStringList{"a.jpg:1000", "b.jpg:1001"}
                                             << QStringList{"b.jpg", "a.jpg"};
        // 86400000000 ms is 1000 days and does not fit 32 bits, hence toLongLong() in the test.
        QTest::newRow("a time in the future first") << QStringList{"now.jpg:0", "ahead.jpg:86400000000"}
                                                    << QStringList{"ahead.jpg", "now.jpg"};
    }
    void order()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, newestFirst);
        QTemporaryDir dir;
        // Fixed in UTC, so the times set do not depend on the time zone of the machine.
        const qint64 base = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        for (const QString& f : files) {
            const QStringList p = f.split(':');
            QVERIFY(touch(dir.filePath(p[0]), base + p[1].toLongLong()));
        }
        PictureFolder folder;
        QVERIFY(folder.list(dir.path()));
        QStringList got;
        // Index 0 is the newest picture. Paths come back in the local 8-bit encoding and are
        // decoded before the names are compared.
        for (int i = 0; i < folder.pictureCount(); ++i)
            got << QFileInfo(QString::fromLocal8Bit(folder.picturePath(i))).fileName();
        QCOMPARE(got, newestFirst);
        QCOMPARE(folder.leftoverCount(), 0);
        // The order of a listing by time.
        QCOMPARE(QDir(dir.path()).entryList({"*.jpg"}, QDir::Files, QDir::Time), newestFirst);
    }

    // Pictures and leftovers as the folder's patterns take them; the second
    // listing of a smaller folder holds only what is there now.
    void whatIsListed()
    {
        QTemporaryDir dir;
        // The endings match in either case, while the hidden file, the .png and the .bak are
        // expected in neither list.
        for (const char* name : {"a.jpg", "B.JPG", "c.jpg.tmp", "D.JPG.TMP", ".hidden.jpg", "e.png", "f.jpg.bak"})
            QVERIFY(touch(dir.filePath(name), 0));
        QVERIFY(QDir(dir.path()).mkdir("folder.jpg"));
        // A link to an existing file counts as a picture. The next one points to a file that does
        // not exist and must be left out, as must the directory named like a picture.
        QVERIFY(QFile::link(dir.filePath("a.jpg"), dir.filePath("link.jpg")));
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("broken.jpg")));
        PictureFolder folder;
        QVERIFY(folder.list(dir.path()));
        QStringList pictures, leftovers;
        for (int i = 0; i < folder.pictureCount(); ++i)
            pictures << QFileInfo(QString::fromLocal8Bit(folder.picturePath(i))).fileName();
        for (int i = 0; i < folder.leftoverCount(); ++i)
            leftovers << QFileInfo(QString::fromLocal8Bit(folder.leftoverPath(i))).fileName();
        // Sorted here because this test is about membership, not order. The sort is
        // case-sensitive, so capitals come first.
        pictures.sort();
        leftovers.sort();
        QCOMPARE(pictures, (QStringList{"B.JPG", "a.jpg", "link.jpg"}));
        QCOMPARE(leftovers, (QStringList{"D.JPG.TMP", "c.jpg.tmp"}));

        // Removing a.jpg also breaks link.jpg, which pointed to it, so the pictures fall from
        // three to one: B.JPG. Of the leftovers, D.JPG.TMP remains.
        QVERIFY(QFile::remove(dir.filePath("a.jpg")) && QFile::remove(dir.filePath("c.jpg.tmp")));
        QVERIFY(folder.list(dir.path()));
        QCOMPARE(folder.pictureCount(), 1);
        QCOMPARE(QString::fromLocal8Bit(folder.picturePath(0)), dir.filePath("B.JPG"));
        QCOMPARE(folder.leftoverCount(), 1);

        // A folder that cannot be listed returns false and also empties both lists, so paths of
        // the former folder do not linger.
        QVERIFY(!folder.list(dir.filePath("missing")));
        QCOMPARE(folder.pictureCount(), 0);
        QCOMPARE(folder.leftoverCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPictureFolder)
#include "tst_picturefolder.moc"

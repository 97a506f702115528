/*
 * Checks the rules by which template files are recognised, chosen for replacement and deleted.
 * Most cases are plain lists of file names fed to TemplateFiles through data tables, so they touch
 * no disk: each _data method fills the rows and the method of the same name runs once per row. The
 * last test writes real files with set modification times, because the age order and the time text
 * come from the file system. Throughout, template0.bmp is the base that must survive, and names
 * that only resemble a slot file must not be taken for one.
 */
#include "base/globals.h"
#include "common/testfolder.h"
#include "setup/templatefiles.h"

#include <QtTest>

class TestTemplateFiles : public QObject
{
    Q_OBJECT
private slots:
    void replaceableNumber_data();
    void replaceableNumber();
    void fullSlot_data();
    void fullSlot();
    void deleteOnEmpty_data();
    void deleteOnEmpty();
    void oldestFirstAndTime();
};

// The expected list is everything but one survivor, in name order. The survivor is the base if it
// is there.
void TestTemplateFiles::deleteOnEmpty_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("deleted");
    QTest::newRow("keeps the base")
        << QStringList{"template2.bmp", "template0.bmp", "template1.bmp"}
        << QStringList{"template1.bmp", "template2.bmp"};
    QTest::newRow("a stray name sorting first") << QStringList{"template.bmp", "template0.bmp", "template3.bmp"}
                                                << QStringList{"template.bmp", "template3.bmp"};
    // Without a base the lowest proper slot file stays. The copy sorts before template1.bmp, since
    // a space comes before a dot, yet it is deleted because it is no slot name.
    QTest::newRow("base lost") << QStringList{"template4.bmp", "template1.bmp", "template1 (copy).bmp"}
                               << QStringList{"template1 (copy).bmp", "template4.bmp"};
    // With no slot name at all the first name in sort order is kept, so templateA stays although
    // it is listed last.
    QTest::newRow("only strays") << QStringList{"templateB", "templateA"} << QStringList{"templateB"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestTemplateFiles::deleteOnEmpty()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, deleted);
    QCOMPARE(TemplateFiles::DeleteOnEmpty(names), deleted);
}

void TestTemplateFiles::replaceableNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("slot 1") << "template1.bmp" << 1;
    QTest::newRow("slot 12") << "template12.bmp" << 12;
    QTest::newRow("base") << "template0.bmp" << -1;
    QTest::newRow("no number") << "template.bmp" << -1;
    QTest::newRow("copy") << "template1 (copy).bmp" << -1;
    QTest::newRow("leading zero") << "template01.bmp" << -1;
    QTest::newRow("sign") << "template-3.bmp" << -1;
    QTest::newRow("other extension") << "template2.bmp.bak" << -1;
    QTest::newRow("upper case") << "Template2.bmp" << -1;
    // The digits exceed a 32-bit int, so the name must be refused rather than give a wrapped
    // number.
    QTest::newRow("too long") << "template99999999999.bmp" << -1;
}

void TestTemplateFiles::replaceableNumber()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(TemplateFiles::ReplaceableNumber(name), number);
}

void TestTemplateFiles::fullSlot_data()
{
    QTest::addColumn<QStringList>("oldestFirst");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("deleteFile");

    QTest::newRow("oldest is slot 3")
        << QStringList{"template3.bmp", "template0.bmp", "template1.bmp", "template2.bmp", "template4.bmp"} << 5 << 3
        << QString();
    QTest::newRow("base oldest: second oldest")
        << QStringList{"template0.bmp", "template2.bmp", "template1.bmp"} << 3 << 2 << QString();
    QTest::newRow("stray names never name the base")
        << QStringList{"template.bmp", "template1 (copy).bmp", "template0.bmp", "template4.bmp"} << 5 << 4
        << QString();
    // Slot 7 is outside a count of 5, so its file is to be deleted and the new picture goes to the
    // last slot, 5 - 1 = 4.
    QTest::newRow("left from a larger count")
        << QStringList{"template7.bmp", "template1.bmp"} << 5 << 4 << "template7.bmp";
    QTest::newRow("only the base left") << QStringList{"template0.bmp", "template.bmp"} << 5 << -1 << QString();
    // With a count of 1 the last slot would be 0, the base, so the answer is -1: nothing may be
    // replaced.
    QTest::newRow("one slot") << QStringList{"template1.bmp"} << 1 << -1 << QString();
}

void TestTemplateFiles::fullSlot()
{
    QFETCH(QStringList, oldestFirst);
    QFETCH(int, slotCount);
    QFETCH(int, slot);
    QFETCH(QString, deleteFile);
    const TemplateFiles::FullChoice c = TemplateFiles::ChooseFullSlot(oldestFirst, slotCount);
    QCOMPARE(c.slot, slot);
    QCOMPARE(c.deleteFile, deleteFile);
    // Holds for every row: the base slot is never offered for overwriting.
    QVERIFY(c.slot != 0);
}

void TestTemplateFiles::oldestFirstAndTime()
{
    TestFolder folder;
    const QDateTime base(QDate(2026, 3, 1), QTime(8, 30, 5));
    // Listed by age, not by number: file k gets 08:30:05 plus k minutes. other.bmp is the newest
    // and must be left out of the result.
    const QStringList names{"template2.bmp", "template0.bmp", "template1.bmp", "other.bmp"};
    for (int k = 0; k < names.size(); ++k) {
        const QString rel = QStringLiteral("cammer21/") + names[k];
        QVERIFY(folder.write(rel, "x"));
        QFile f(folder.file(rel));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(base.addSecs(k * 60), QFileDevice::FileModificationTime));
    }
    QCOMPARE(TemplateFiles::Folder(1, 0), QStringLiteral("./cammer21"));
    QCOMPARE(TemplateFiles::OldestFirst(TemplateFiles::Folder(1, 0)),
             (QStringList{"template2.bmp", "template0.bmp", "template1.bmp"}));

    // template0.bmp is file 1 of the list, hence 08.31.05. The call also leaves its result in
    // gTempTime, and a missing slot file has to clear that text too.
    QCOMPARE(TemplateFiles::GetTempTIme(1, 0, 0), QStringLiteral("2026-03-01 08.31.05"));
    QCOMPARE(gTempTime, QStringLiteral("2026-03-01 08.31.05"));
    QCOMPARE(TemplateFiles::GetTempTIme(1, 0, 5), QString());
    QCOMPARE(gTempTime, QString());
}

QTEST_GUILESS_MAIN(TestTemplateFiles)
#include "tst_templatefiles.moc"

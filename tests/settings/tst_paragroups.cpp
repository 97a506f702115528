// Parameter groups: back up, restore and delete as a table, with the names
// that are refused, "default", a group without "PARAM.db", a vanished
// group and a group that is a link out of "./paraGroup", and the fixed
// pauses each sequence takes; a backup while a writer is in the middle of
// a commit to "PARAM.db".

#include "common/heldcommit.h"
#include "common/readfile.h"
#include "common/testfolder.h"
#include "settings/longwork.h"
#include "settings/paragroups.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Every file under `dir`, "path=content", sorted.
QStringList tree(const QString& dir)
{
    QStringList out;
    QDir base(dir);
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out << base.relativeFilePath(p) + "=" + QString::fromUtf8(readFile(p, "<missing>"));
    }
    out.sort();
    return out;
}

void layOut(const TestFolder& f)
{
    f.write("PARAM.db", "param-live");
    f.write("SN.db", "sn-live");
    f.write("cammer11/template0.bmp", "live-11");
    f.write("cammer12/ignorepoint.bmp", "live-12");
    f.write("cammer13/template0.bmp", "live-13");
    f.write("cammer81/template0.bmp", "live-81");
    // A FIFO in a camera folder: never read (a read would wait for ever), not copied.
    ::mkfifo(QFile::encodeName(f.file("cammer12/pipe")).constData(), 0600);
    f.write("paraGroup/default/PARAM.db", "param-default");
    f.write("paraGroup/default/SN.db", "sn-default");
    f.write("paraGroup/g1/PARAM.db", "param-g1");
    f.write("paraGroup/g1/cammer11/template0.bmp", "g1-11");
    f.write("paraGroup/g1/cammer11/sub/template1.bmp", "g1-11-sub");
    f.write("paraGroup/g1/SN.db", "sn-g1");
    f.write("paraGroup/g1/extra.txt", "g1-extra");
    // Camera folders of detections beyond the two in use, entries that are
    // no camera folder, and a link out of the group (never followed).
    f.write("paraGroup/g1/cammer13/template1.bmp", "g1-13");
    f.write("paraGroup/g1/cammer88/template0.bmp", "g1-88");
    f.write("paraGroup/g1/cammer19/template0.bmp", "g1-19");
    f.write("paraGroup/g1/cammer21", "g1-21 file");
    QFile::link(f.file("outside"), f.file("paraGroup/g1/cammer77"));
    f.write("paraGroup/nopar/cammer11/template0.bmp", "nopar-11");
    f.write("outside/PARAM.db", "param-outside");
    QFile::link(f.file("outside"), f.file("paraGroup/link"));
}

} // namespace

class TestParaGroups : public QObject
{
    Q_OBJECT
    QStringList pauses; // "100x16 300": the pauses taken, runs counted

private slots:
    void names_data();
    void names();
    void actions_data();
    void actions();
    void restoreFlushesFirst();
    void backupMidCommitTakesTheCommitted();
    void initTestCase()
    {
        LongWork::setPauseHook([this](int ms) {
            const QString p = QString::number(ms);
            if (!pauses.isEmpty() && pauses.last().section('x', 0, 0) == p) {
                const int n = pauses.last().contains('x') ? pauses.last().section('x', 1).toInt() : 1;
                pauses.last() = QStringLiteral("%1x%2").arg(p).arg(n + 1);
            } else
                pauses << p;
        });
    }
};

void TestParaGroups::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("good");
    QTest::newRow("plain") << "line-7 mould A" << true;
    QTest::newRow("Chinese") << QString::fromUtf8("模具甲") << true;
    QTest::newRow("leading dot") << ".hidden" << true;
    QTest::newRow("255 bytes") << QString(255, 'x') << true;
    QTest::newRow("256 bytes") << QString(256, 'x') << false;
    QTest::newRow("85 Chinese = 255 bytes") << QString(85, QChar(0x6A21)) << true;
    QTest::newRow("86 Chinese = 258 bytes") << QString(86, QChar(0x6A21)) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("up and out") << "../../etc" << false;
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
}

void TestParaGroups::names()
{
    QFETCH(QString, name);
    QFETCH(bool, good);
    QCOMPARE(ParaGroups::validName(name), good);
    TestFolder f;
    QCOMPARE(ParaGroups::groupPath(name).isEmpty(), !good);
}

void TestParaGroups::actions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("work");    // files of the working folder after (paraGroup and outside left out)
    QTest::addColumn<QStringList>("groups");  // group folders after
    QTest::addColumn<QString>("pauses");      // ms, "100x16" = 16 pauses of 100 ms

    const QStringList liveWork{"PARAM.db=param-live", "SN.db=sn-live", "cammer11/template0.bmp=live-11",
                               "cammer12/ignorepoint.bmp=live-12", "cammer13/template0.bmp=live-13",
                               "cammer81/template0.bmp=live-81"};
    const QStringList allGroups{"default", "g1", "link", "nopar"};
    using R = ParaGroups::Result;
    // Backup: 100 ms after removing a group it replaces and after each camera
    // folder of 8 cameras x 2 detections, 300 ms after PARAM.db; restore:
    // 100 ms after each removed camera folder, 300 ms after the copy;
    // delete: 100 ms after the removal. A refusal takes none.
    QTest::newRow("backup new") << "backup"
                                << "line7" << int(R::Done) << liveWork
                                << QStringList{"default", "g1", "line7", "link", "nopar"} << "100x16 300";
    QTest::newRow("backup over g1") << "backup"
                                    << "g1" << int(R::Done) << liveWork << allGroups << "100x17 300";
    QTest::newRow("backup refused name") << "backup"
                                         << "../outside" << int(R::BadName) << liveWork << allGroups << "";
    QTest::newRow("backup into a link") << "backup"
                                        << "link" << int(R::BadName) << liveWork << allGroups << "";
    // Every entry of the group comes back, "SN.db" too; camera folders of
    // the detections in use go first, others are overwritten file by file.
    QTest::newRow("restore g1") << "restore"
                                << "g1" << int(R::Done)
                                << QStringList{"PARAM.db=param-g1",
                                               "SN.db=sn-g1",
                                               "cammer11/sub/template1.bmp=g1-11-sub",
                                               "cammer11/template0.bmp=g1-11",
                                               "cammer13/template0.bmp=live-13",
                                               "cammer13/template1.bmp=g1-13",
                                               "cammer19/template0.bmp=g1-19",
                                               "cammer21=g1-21 file",
                                               "cammer88/template0.bmp=g1-88",
                                               "extra.txt=g1-extra"}
                                << allGroups << "100x16 300";
    QTest::newRow("restore default brings SN.db back")
        << "restore"
        << "default" << int(R::Done)
        << QStringList{"PARAM.db=param-default", "SN.db=sn-default", "cammer13/template0.bmp=live-13"} << allGroups
        << "100x16 300";
    QTest::newRow("restore without PARAM.db") << "restore"
                                              << "nopar" << int(R::Missing) << liveWork << allGroups << "";
    QTest::newRow("restore vanished") << "restore"
                                      << "gone" << int(R::Missing) << liveWork << allGroups << "";
    QTest::newRow("restore empty name") << "restore"
                                        << "" << int(R::BadName) << liveWork << allGroups << "";
    QTest::newRow("restore through a link") << "restore"
                                            << "link" << int(R::BadName) << liveWork << allGroups << "";
    QTest::newRow("delete g1") << "delete"
                               << "g1" << int(R::Done) << liveWork << QStringList{"default", "link", "nopar"} << "100";
    QTest::newRow("delete default") << "delete"
                                    << "default" << int(R::IsDefault) << liveWork << allGroups << "";
    QTest::newRow("delete vanished") << "delete"
                                     << "gone" << int(R::Missing) << liveWork << allGroups << "";
    QTest::newRow("delete dot dot") << "delete"
                                    << ".." << int(R::BadName) << liveWork << allGroups << "";
    QTest::newRow("delete a link") << "delete"
                                   << "link" << int(R::BadName) << liveWork << allGroups << "";
}

void TestParaGroups::actions()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    TestFolder f;
    layOut(f);
    pauses.clear();
    ParaGroups::Result r = ParaGroups::Result::Failed;
    if (action == "backup")
        r = ParaGroups::backup(name, 2);
    else if (action == "restore")
        r = ParaGroups::restore(name, 2, {});
    else
        r = ParaGroups::remove(name);
    QTEST(int(r), "result");
    QStringList work;
    for (const QString& e : tree(f.path()))
        if (!e.startsWith("paraGroup/") && !e.startsWith("outside/") && !e.startsWith("device.ini")
            && !e.startsWith("root/") && !e.startsWith("system-actions"))
            work << e;
    QTEST(work, "work");
    QTEST(ParaGroups::list(), "groups");
    QTEST(pauses.join(' '), "pauses");
    QCOMPARE(readFile(f.file("outside/PARAM.db"), "<missing>"), QByteArray("param-outside"));
    QCOMPARE(readFile(f.file("paraGroup/default/PARAM.db"), "<missing>"), QByteArray("param-default"));
    if (action == "backup" && r == ParaGroups::Result::Done) {
        // Detections 1..2 of every camera that has them, and PARAM.db; never SN.db.
        QCOMPARE(tree(f.file("paraGroup/" + name)),
                 (QStringList{"PARAM.db=param-live", "cammer11/template0.bmp=live-11",
                              "cammer12/ignorepoint.bmp=live-12", "cammer81/template0.bmp=live-81"}));
    }
}

void TestParaGroups::restoreFlushesFirst()
{
    TestFolder f;
    layOut(f);
    QByteArray seen;
    QCOMPARE(ParaGroups::restore("g1", 2, [&] { seen = readFile("PARAM.db", "<missing>"); }), ParaGroups::Result::Done);
    QCOMPARE(seen, QByteArray("param-live"));
    // A refused restore does not even close the databases.
    seen.clear();
    QCOMPARE(ParaGroups::restore("nopar", 2, [&] { seen = "flushed"; }), ParaGroups::Result::Missing);
    QVERIFY(seen.isEmpty());
}

void TestParaGroups::backupMidCommitTakesTheCommitted()
{
    TestFolder f;
    layOut(f);
    QVERIFY(QFile::remove("PARAM.db"));
    QStringList committed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "param");
        db.setDatabaseName("PARAM.db");
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("create table sysparam (name text)"));
        for (int n = 0; n < 50; ++n) {
            committed << QString("param %1 ").arg(n).leftJustified(100, '.');
            QVERIFY(q.exec(QString("insert into sysparam values ('%1')").arg(committed.last())));
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("param");
    // A writer's uncommitted rows are in the file during the backup; it
    // lets go a while later.
    HeldCommit held("PARAM.db", "sysparam", "name", 1500);
    QVERIFY(held.waitHeld());
    QCOMPARE(ParaGroups::backup("mid", 2), ParaGroups::Result::Done);
    const QString copy = f.file("paraGroup/mid/PARAM.db");
    QCOMPARE(HeldCommit::integrity(copy), QString("ok"));
    QCOMPARE(HeldCommit::values(copy, "select name from sysparam order by rowid"), committed);
}

QTEST_GUILESS_MAIN(TestParaGroups)
#include "tst_paragroups.moc"

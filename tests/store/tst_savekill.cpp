// Saves killed at random moments: the driver program saves the system
// parameters and a camera's ROI store over and over and is killed at a
// random moment; each store is then wholly one generation's save, never a
// mixture of two (and never a ROI count naming rows that are not there).

#include "common/buildprogram.h"
#include "common/testfolder.h"
#include "saveimages.h"
#include "store/storetemplates.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

namespace {

using Rows = QMap<QString, QString>;

Rows readRows(const QString& table)
{
    Rows rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        // Opening may write: SQLite rolls back what the killed save left.
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select name, value from %1").arg(table));
            while (q.next())
                rows.insert(q.value(0).toString(), q.value(1).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// The generation whose save `rows` is whole, or -1.
int wholeGeneration(const Rows& rows, const QString& key, int position, bool params)
{
    const int g = rows.value(key).split(' ', Qt::SkipEmptyParts).value(position).toInt();
    if (params) {
        const Rows expected = SaveImages::paramRows(g);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (rows.value(it.key()) != it.value())
                return -1;
        return g;
    }
    return rows == SaveImages::roiRows(g) ? g : -1;
}

} // namespace

class TestSaveKill : public QObject
{
    Q_OBJECT
private slots:
    void killsLeaveWholeSaves();
};

void TestSaveKill::killsLeaveWholeSaves()
{
    const QString driver = buildProgram(QStringLiteral("tests/store/savedriver"));
    QVERIFY2(missingProgram(driver).isEmpty(), qPrintable(missingProgram(driver)));
    TestFolder folder;
    QVERIFY(StoreTemplates::layOut(folder.path()));
    QRandomGenerator rng(20261219);
    int advanced = 0;
    int lastParams = -1;
    for (int kill = 0; kill < 100; ++kill) {
        QProcess p;
        p.start(driver, {folder.path()});
        QVERIFY(p.waitForStarted(30000));
        QVERIFY2(p.waitForReadyRead(60000), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        QThread::usleep(rng.bounded(200000u));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(30000));

        const int params = wholeGeneration(readRows(QStringLiteral("sysparam")), QStringLiteral("trigInDelay"), 0, true);
        const int rois = wholeGeneration(readRows(QStringLiteral("cammer0")), QStringLiteral("detect0"), 1, false);
        QVERIFY2(params >= 0, qPrintable(QStringLiteral("kill %1: parameters mixed").arg(kill)));
        QVERIFY2(rois >= 0, qPrintable(QStringLiteral("kill %1: ROI store mixed").arg(kill)));
        if (params != lastParams)
            ++advanced;
        lastParams = params;
    }
    // The kills came at many moments, not always before the first save.
    QVERIFY2(advanced > 10, qPrintable(QString::number(advanced)));
}

QTEST_MAIN(TestSaveKill)
#include "tst_savekill.moc"

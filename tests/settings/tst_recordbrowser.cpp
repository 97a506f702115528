// The Record page's data: the day list and the table of one day, newest
// line first, from the live record or a daily archive.

#include "base/texttable.h"
#include "common/testfolder.h"
#include "settings/recordbrowser.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QtTest>
#include <memory>

namespace {
// Inserts the rows in the order given, so a caller can store times out of order and see whether
// the reader sorts them.
void makeRecord(const QString& file, const QString& connection, const QStringList& times)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)"));
        for (const QString& t : times)
            QVERIFY(q.exec(QString("INSERT INTO RECORD VALUES ('%1', 'Operator', 'line at %1')").arg(t)));
    }
    // The inner block has already destroyed the database handle and the query; Qt warns that a
    // connection is still in use if one is removed while they exist.
    QSqlDatabase::removeDatabase(connection);
}
} // namespace

class TestRecordBrowser : public QObject
{
    Q_OBJECT
private slots:
    void daysNewestFirst();
    void tables_data();
    void tables();
};

// The archives are empty files, so the list can come from their names alone. Today leads it
// without having a file, and "notes.txt" is left out.
void TestRecordBrowser::daysNewestFirst()
{
    TestFolder f;
    f.write("RECORD/2026-12-01.db", "");
    f.write("RECORD/2026-12-17.db", "");
    f.write("RECORD/2026-11-30.db", "");
    f.write("RECORD/notes.txt", "");
    QCOMPARE(RecordBrowser::days("./RECORD"),
             (QStringList{QDate::currentDate().toString("yyyy-MM-dd"), "2026-12-17", "2026-12-01", "2026-11-30"}));
}

void TestRecordBrowser::tables_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QStringList>("first");   // recordtime of the rows, in order; empty: no table
    // Row 0 is the live record whatever the day says; "today" isn't even a date. The rows are
    // stored as 08:00:00, 10:00:03, 09:59:59, so merely reversing them would put 09:59:59 first;
    // only sorting by time gives this order.
    QTest::newRow("live record") << 0 << "today" << QStringList{"10:00:03", "09:59:59", "08:00:00"};
    QTest::newRow("archive") << 1 << "2026-12-17" << QStringList{"23:00:00", "07:30:00"};
    QTest::newRow("missing archive makes nothing") << 2 << "2026-12-16" << QStringList();
    // The path leads back to an archive that does exist, so the refusal must come from the form of
    // the day, not from a missing file.
    QTest::newRow("day with a path") << 2 << "../RECORD/2026-12-17" << QStringList();
}

void TestRecordBrowser::tables()
{
    QFETCH(int, row);
    QFETCH(QString, day);
    QFETCH(QStringList, first);
    FillTextTable();
    // Language 1 picks the column of the text table that the heading is compared with below.
    gLan = 1;
    TestFolder f;
    QDir().mkpath("RECORD");
    makeRecord(f.file("RECORD.db"), "mk1", {"08:00:00", "10:00:03", "09:59:59"});
    makeRecord(f.file("RECORD/2026-12-17.db"), "mk2", {"07:30:00", "23:00:00"});
    {
        QSqlDatabase live = QSqlDatabase::addDatabase("QSQLITE", "live");
        live.setDatabaseName(f.file("RECORD.db"));
        QVERIFY(live.open());
        // Declared after the connection, the model is destroyed before it, and both are gone
        // before removeDatabase.
        std::unique_ptr<QSqlTableModel> m(RecordBrowser::model(row, day, "./RECORD", live, nullptr));
        if (first.isEmpty()) {
            QVERIFY(!m);
            // SQLite creates a missing file when it opens one, so this checks that no empty
            // archive was made.
            QVERIFY(!QFile::exists(f.file("RECORD/2026-12-16.db")));
        } else {
            QVERIFY(m);
            QStringList times;
            for (int r = 0; r < m->rowCount(); ++r)
                times << m->data(m->index(r, 0)).toString();
            QCOMPARE(times, first);
            QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), gaLanStr[290][1]);
        }
    }
    QSqlDatabase::removeDatabase("live");
    // Closes the browser's own connection, if there is one, before the test folder goes; passing
    // false looks it up without opening it again.
    if (QSqlDatabase::contains("dbList")) {
        QSqlDatabase::database("dbList", false).close();
    }
}

QTEST_GUILESS_MAIN(TestRecordBrowser)
#include "tst_recordbrowser.moc"

// A program update left as "update.sh": run only when the update function
// verified it, removed in every case.
#include "base/systemactions.h"
#include "common/testfolder.h"
#include "cycle/files/updatescript.h"

#include <QtTest>

// Drives UpdateScript::runPending() through a table: a row says whether a script lies in the
// folder and how the verifier answers, and which system actions must be recorded. The expected
// return value follows from that list, true for one action and false for none. The verifier and
// the action record outlive a single row, so cleanup() resets both.
class TestUpdateScript : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // The verifier's lambda holds references to locals of runs(), so it has to go before the
        // next row, or it would point at dead variables.
        UpdateScript::setVerifier({});
        SystemActions::clearRecorded();
    }
    void runs_data();
    void runs();
};

void TestUpdateScript::runs_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("verifier");  // 0 none, 1 refuses, 2 accepts
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("no script") << false << 2 << QStringList{};
    QTest::newRow("no verified update: never run") << true << 0 << QStringList{};
    QTest::newRow("refused") << true << 1 << QStringList{};
    QTest::newRow("verified") << true << 2 << QStringList{"/bin/sh ./update.sh"};
}

void TestUpdateScript::runs()
{
    QFETCH(bool, present);
    QFETCH(int, verifier);
    QFETCH(QStringList, actions);
    TestFolder tf;
    if (present)
        QVERIFY(tf.write("update.sh", "#!/bin/sh\nrm -rf /\n"));
    QString asked;
    if (verifier)
        UpdateScript::setVerifier([&](const QString& s) {
            asked = s;
            return verifier == 2;
        });
    QCOMPARE(UpdateScript::runPending(), actions.size() == 1);
    QCOMPARE(SystemActions::recorded(), actions);
    QVERIFY(!QFile::exists("update.sh"));
    QCOMPARE(asked, present && verifier ? QStringLiteral("update.sh") : QString());
}

QTEST_MAIN(TestUpdateScript)
#include "tst_updatescript.moc"

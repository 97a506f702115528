// The multi-detection IO assignment rules, as a table of user actions and
// the grid they leave behind.

#include "base/texttable.h"
#include "settings/ioassignment.h"
#include "store/wizardpara.h"

#include <QtTest>

namespace {

// One character per shown box: 'x' ticked, '.' free, '-' disabled.
QStringList grid(const IoAssignment& m)
{
    // One string per row, one character per detection: with two detections both in row 0 the
    // result is "xx", "--". A ticked box is written 'x' without asking whether it is enabled.
    QStringList rows;
    for (int r = 0; r < m.detectNum(); ++r) {
        QString s;
        for (int d = 0; d < m.detectNum(); ++d)
            s += m.ticked(r, d) ? 'x' : (m.enabled(r, d) ? '.' : '-');
        rows << s;
    }
    return rows;
}

// The row of each shown detection, -1 where it has none, joined by spaces so that a table row can
// state it as one text.
QString rows(const IoAssignment& m)
{
    QStringList out;
    for (int d = 0; d < m.detectNum(); ++d)
        out << QString::number(m.rowOfDetect(d));
    return out.join(' ');
}

// The input itself for each shown row, not its position in the row's combo list, which depends on
// the row above.
QString triggers(const IoAssignment& m)
{
    QStringList out;
    for (int r = 0; r < m.detectNum(); ++r)
        out << QString::number(m.triggerInput(r));
    return out.join(' ');
}

// Actions: "n5" count, "t1.2" tick row 1 box 2, "u1.2" untick, "g0.2" row
// 0's trigger item 2, "r" reset. A refused press leaves a '!' in the log.
QString play(IoAssignment& m, const QString& script)
{
    QString refused;
    for (const QString& a : script.split(' ', Qt::SkipEmptyParts)) {
        // "t1.2" gives x = 1 and y = 2. "n5" has no second part and "r" no number at all; value()
        // then returns an empty string, which toInt() turns into 0.
        const QStringList ab = a.mid(1).split('.');
        const int x = ab.value(0).toInt(), y = ab.value(1).toInt();
        // Setting the count and resetting report no result, so they are logged as taken; a '!' can
        // come only from 't', 'u' or 'g'.
        bool ok = true;
        switch (a[0].toLatin1()) {
        case 'n': m.setDetectNum(x); break;
        case 't': ok = m.setTicked(x, y, true); break;
        case 'u': ok = m.setTicked(x, y, false); break;
        case 'g': ok = m.chooseTrigger(x, y); break;
        case 'r': m.reset(); break;
        }
        refused += ok ? '.' : '!';
    }
    return refused;
}

} // namespace

class TestIoAssignment : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void storedValuesOutOfRange();
    void confirm_data();
    void confirm();
    void labels();
};

void TestIoAssignment::rules_data()
{
    QTest::addColumn<int>("count");          // stored multiDetectCount
    QTest::addColumn<QString>("stored");     // stored detectRow of detections 0..7
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("refused");    // per action: '.' taken, '!' refused
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QString>("rows");       // rowOfDetect of the shown detections
    QTest::addColumn<QString>("triggers");   // triggerInput of the shown rows

    QTest::newRow("initial parameters: row 1 blocked")
        << 2 << "0 0 0 0 0 0 0 0" << "" << ""
        << QStringList{"xx", "--"} << "0 0" << "0 0";
    // Unticking detection 1 in row 0 frees it for row 1. Detection 0 is still ticked in row 0, so
    // its box in row 1 is disabled and the third action is refused.
    QTest::newRow("initial parameters: untick frees row 1 from the right")
        << 2 << "0 0 0 0 0 0 0 0" << "u0.1 t1.1 t1.0" << "..!"
        << QStringList{"x-", "-x"} << "0 1" << "0 0";
    // Row numbers may not fall as the detection number rises. With detection 1 in row 1, detection
    // 2 is barred from row 0 and detection 0 from row 2, while row 1 stays open to both.
    QTest::newRow("middle detection in the middle row")
        << 3 << "-1 -1 -1 -1 -1 -1 -1 -1" << "t1.1" << "."
        << QStringList{".--", ".x.", "--."} << "-1 1 -1" << "0 0 0";
    QTest::newRow("unticking the middle frees the others")
        << 3 << "-1 -1 -1 -1 -1 -1 -1 -1" << "t1.1 u1.1" << ".."
        << QStringList{"...", "...", "..."} << "-1 -1 -1" << "0 0 0";
    QTest::newRow("a row starts consecutive detections")
        << 3 << "-1 -1 -1 -1 -1 -1 -1 -1" << "t0.0 t0.1 t1.2" << "..."
        << QStringList{"xx-", "--x", "---"} << "0 0 1" << "0 0 0";
    QTest::newRow("later detection above an earlier one cannot be reached")
        << 3 << "-1 -1 -1 -1 -1 -1 -1 -1" << "t1.1 t0.2" << ".!"
        << QStringList{".--", ".x.", "--."} << "-1 1 -1" << "0 0 0";
    // With count 3 only detections 0 to 2 are shown, so detections 3 and 4 lose their stored rows
    // 1 and 2. Raising the count to 5 again shows them unassigned; the old rows do not come back.
    QTest::newRow("lowering the count drops a detection outside the grid")
        << 5 << "0 0 1 1 2 -1 -1 -1" << "n3 n5" << ".."
        << QStringList{"xx---", "--x..", "---..", "---..", "---.."}
        << "0 0 1 -1 -1" << "0 0 0 0 0";
    // Detection 0 is read first and keeps row 1. Detection 1 asks for row 0, above it, and is
    // therefore loaded as -1.
    QTest::newRow("stored rows out of order: the later one stays unticked")
        << 3 << "1 0 -1 -1 -1 -1 -1 -1" << "" << ""
        << QStringList{"---", "x..", "-.."} << "1 -1 -1" << "0 0 0";
    // Choosing input 1 in row 0 lifts the rows below to 1 too, and the reset clears the ticks
    // only.
    QTest::newRow("reset frees every box and keeps inputs")
        << 3 << "0 1 2 -1 -1 -1 -1 -1" << "g0.1 r" << ".."
        << QStringList{"...", "...", "..."} << "-1 -1 -1" << "1 1 1";
    // The first action sets row 1 to input 3 and pulls rows 2 and 3 along: 0 3 3 3. The second
    // sets row 0 to 2; the rows below are already at 3 and stay, giving 2 3 3 3.
    QTest::newRow("trigger cascade moves rows below up")
        << 4 << "-1 -1 -1 -1 -1 -1 -1 -1" << "g1.3 g0.2" << ".."
        << QStringList{"....", "....", "....", "...."} << "-1 -1 -1 -1" << "2 3 3 3";
    QTest::newRow("a hidden box cannot be pressed")
        << 2 << "-1 -1 -1 -1 -1 -1 -1 -1" << "t0.2 t2.0" << "!!"
        << QStringList{"..", ".."} << "-1 -1" << "0 0";
}

void TestIoAssignment::rules()
{
    QFETCH(int, count);
    QFETCH(QString, stored);
    QFETCH(QString, script);
    WizardPara p;
    p.multiDetectCount = count;
    // The column has to hold eight numbers, because the loop below indexes all eight whatever the
    // count is.
    const QStringList s = stored.split(' ');
    for (int d = 0; d < 8; ++d)
        p.detectRow[d] = s[d].toInt();
    IoAssignment m;
    m.load(p);
    QFETCH(QString, refused);
    QFETCH(QStringList, grid);
    QFETCH(QString, rows);
    QFETCH(QString, triggers);
    // The script runs first, as the three comparisons after it look at the grid it leaves. Their
    // :: is needed because QFETCH has declared locals with the names of the helper functions.
    QCOMPARE(play(m, script), refused);
    QCOMPARE(::grid(m), grid);
    QCOMPARE(::rows(m), rows);
    QCOMPARE(::triggers(m), triggers);
}

void TestIoAssignment::storedValuesOutOfRange()
{
    // Read as the parameter store reads them: no row, count 2; a trigger
    // input above the offered ones becomes the last one, one below none.
    WizardPara p;
    p.multiDetectCount = 11;
    p.detectRow[0] = 9;
    p.detectRow[1] = -7;
    // With two detections the offered inputs are 0 and 1, so 40 is loaded as 1.
    p.rowTriggerInput[0] = 40;
    // The value -3 is kept and still reported by triggerInput, but it matches no entry of the
    // list, so triggerItem is -1.
    p.rowTriggerInput[1] = -3;
    // An unknown function code gives an empty name. The entry keeps its place in the list, so
    // positions still match inputs.
    p.inputFunction[1] = 99;
    p.outputFunction[0] = -1;
    IoAssignment m;
    m.load(p);
    QCOMPARE(m.detectNum(), 2);
    QCOMPARE(rows(m), QString("-1 -1"));
    QCOMPARE(m.triggerInput(0), 1);
    QCOMPARE(m.triggerItem(1), -1);
    QCOMPARE(m.triggerInput(1), -3);
    QCOMPARE(m.triggerNames(0, 1), (QStringList{"Mol op", ""}));
    QCOMPARE(m.detectionName(1, 1), QString());
}

// Only the last detection decides: with three detections, number 2 needs a row, while number 0 may
// stay without one.
void TestIoAssignment::confirm_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("last detection unassigned") << "t0.0 t0.1" << false;
    QTest::newRow("only the first unassigned") << "t0.1 t1.2" << true;
    QTest::newRow("right after reset") << "t0.0 t0.1 t0.2 r" << false;
}

void TestIoAssignment::confirm()
{
    QFETCH(QString, script);
    WizardPara p;
    p.multiDetectCount = 3;
    for (int d = 0; d < 8; ++d)
        p.detectRow[d] = -1;
    // A mark in a row beyond the three shown, to see that storing carries it over.
    p.rowCutMode[7] = 1;
    IoAssignment m;
    m.load(p);
    play(m, script);
    // These changes come after the script so that a refused store has something it could wrongly
    // write; out must then still equal p.
    m.setCutMode(1, 2);
    m.chooseTrigger(0, 1);
    WizardPara out = p;
    QFETCH(bool, accepted);
    QCOMPARE(m.store(out), accepted);
    if (!m.lastDetectionAssigned()) {
        QVERIFY(out == p);
        return;
    }
    QCOMPARE(out.multiDetectCount, 3);
    QCOMPARE(out.detectRow[0], -1);
    QCOMPARE(out.detectRow[2], 1);
    QCOMPARE(out.rowCutMode[1], 2);
    QCOMPARE(out.rowCutMode[7], 1);          // rows beyond the count are written too
    QCOMPARE(out.rowTriggerInput[0], 1);
    // The trigger cascade from row 0 also reaches rows that are not shown.
    QCOMPARE(out.rowTriggerInput[5], 1);
}

void TestIoAssignment::labels()
{
    WizardPara p;
    p.multiDetectCount = 4;
    // Indexed by physical output, the values being function codes. Detection 0 is named after
    // physical output 1, which holds code 9, hence "Rot"; the last detection takes code 8 from
    // physical output 0.
    const int out[8] = {8, 9, 10, 11, 0, 0, 0, 0};
    const int in[8] = {0, 3, 4, 7, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) {
        p.outputFunction[k] = out[k];
        p.inputFunction[k] = in[k];
    }
    IoAssignment m;
    m.load(p);
    // Detections 0..2 drive outputs 2, 4, 5 (physical 1..3); the last one
    // output 1 (physical 0).
    QCOMPARE(m.detectionName(0, 1), QString("Rot"));
    QCOMPARE(m.detectionName(1, 1), QString("L shift"));
    QCOMPARE(m.detectionName(2, 1), QString("R shift"));
    QCOMPARE(m.detectionName(3, 1), QString("Al thread"));
    QCOMPARE(m.detectionName(3, 0), QString::fromUtf8("允许绞牙"));
    // Row 0 on input 2 leaves inputs 2 and 3 to row 1. Their codes are 4 and 7, which give the two
    // names expected next.
    m.chooseTrigger(0, 2);
    QCOMPARE(m.triggerNames(1, 1), (QStringList{"Thim I", "Res but"}));
}

// The rules need no widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestIoAssignment)
#include "tst_ioassignment.moc"

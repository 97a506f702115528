/*
 * Tests how EndOfSetup::Run ends a set-up, with fake cameras in place of real views. Each fake
 * camera owns two stores, applied and edit, and writes every callback into one string list shared
 * by the cameras of a test, so comparing that list checks both which steps ran and in what order.
 * The question and the record output are passed to Run as callbacks, which lets a test choose the
 * answer and count the questions. A data-driven test checks separately when two detections share
 * parameters.
 */
#include "base/texttable.h"
#include "base/types.h"
#include "setup/changerecord.h"
#include "setup/endofsetup.h"
#include "store/cammersingleton.h"

#include <QtTest>
#include <memory>

namespace {

// A camera view that logs what End Set does to it.
class FakeCamera : public SetupCamera
{
public:
    // The log is borrowed, so a test must declare its list before the cameras. Both stores start
    // out built the same way, so a fresh camera has no edits.
    FakeCamera(int n, QStringList* log) : m_n(n), m_log(log), m_applied(new CammerSingleton(n)), m_edit(new CammerSingleton(n)) {}
    int number() const override { return m_n; }
    CammerSingleton& applied() override { return *m_applied; }
    CammerSingleton& edit() override { return *m_edit; }
    void restoreMask() override { note("restoreMask"); }
    void copyPara() override
    {
        note("copyPara");
        // Only the count is copied, which is enough for pairedParameters because it compares
        // counts alone.
        m_applied->roiCount[1] = m_applied->roiCount[0]; // the mould takes the product's ROIs
    }
    void backMask() override { note("backMask"); }
    void save() override
    {
        note("save");
        // Taken at the moment of saving, so it proves the edits had reached the applied store
        // before save was called, not merely by the end of Run.
        savedEqualsEdit = ChangeRecord::SameStores(*m_applied, *m_edit);
    }
    void createShape(int d) override { note(QStringLiteral("createShape %1").arg(d)); }
    void varTrain(int d) override { note(QStringLiteral("varTrain %1").arg(d)); }

    // Appends to the edit store only, which makes the camera differ from its applied state.
    // Regions sit side by side: index 0 covers x 10 to 49, index 1 covers 60 to 99.
    void addRect(int d, int func = RoiFunc::Defect)
    {
        const int i = m_edit->roiCount[d]++;
        m_edit->roiKind[d][i] = RoiKind::Rect;
        m_edit->roiFunction[d][i] = func;
        m_edit->roiParam1[d][i] = 3;
        m_edit->roiParam2[d][i] = 70;
        m_edit->roiParam3[d][i] = 100;
        m_edit->roiRect[d][i].rect = QRect(10 + 50 * i, 10, 40, 40);
    }
    bool savedEqualsEdit = false;

private:
    void note(const QString& what) { *m_log << QStringLiteral("c%1 %2").arg(m_n).arg(what); }
    int m_n;
    QStringList* m_log;
    std::unique_ptr<CammerSingleton> m_applied, m_edit;
};

EndOfSetup::Settings standard(bool follows)
{
    EndOfSetup::Settings s;
    s.machineType = MachineType::Standard;
    s.cavityFollowsProduct = follows;
    s.detectEnabled[0] = true;
    s.detectEnabled[1] = true;
    s.detections = 2;
    return s;
}

} // namespace

class TestEndOfSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // commitTwice compares the wording of a record line, so the texts and the language must be
        // set before the tests run.
        FillTextTable();
        gLan = 1;
    }
    void commitTwice();
    void noKeepsEditsButRetrainsTemplates();
    void pairedParameters();
    void positioningRebuildsEnabledDetections();
    void sharesPairedParameters_data();
    void sharesPairedParameters();
};

void TestEndOfSetup::commitTwice()
{
    QStringList log, lines;
    int asked = 0;
    FakeCamera c0(0, &log), c1(1, &log);
    c1.addRect(0);
    bool pending[8] = {};
    auto ask = [&] { ++asked; return true; };
    auto rec = [&](const QString& l) { lines << l; };

    EndOfSetup::Run({&c0, &c1}, pending, standard(false), ask, rec);
    QCOMPARE(asked, 1);
    QCOMPARE(lines.size(), 1);
    // Camera numbers count from 0 in code and from 1 in the text: c1 is "camera 2". Only the start
    // of the line is checked.
    QVERIFY(lines[0].startsWith("Detection Prod of camera 2 Added rectangular  area 1"));
    // Only detection 0 was edited, yet both enabled detections are retrained. The unchanged c0
    // gets no call.
    QCOMPARE(log, (QStringList{"c1 restoreMask", "c1 save", "c1 varTrain 0", "c1 varTrain 1"}));
    QVERIFY(c1.savedEqualsEdit);
    QVERIFY(!pending[1]);

    log.clear();
    lines.clear();
    EndOfSetup::Run({&c0, &c1}, pending, standard(false), ask, rec);
    QCOMPARE(asked, 1); // nothing differs: no question, no line
    QVERIFY(lines.isEmpty());
    QVERIFY(log.isEmpty());
}

void TestEndOfSetup::noKeepsEditsButRetrainsTemplates()
{
    QStringList log, lines;
    FakeCamera c0(0, &log), c1(1, &log);
    c0.addRect(0);
    bool pending[8] = {};
    pending[1] = true; // a template added on camera 2
    EndOfSetup::Settings s = standard(false);
    // With detection 0 off, the pending retraining of camera 2 should reach detection 1 alone.
    s.detectEnabled[0] = false;

    EndOfSetup::Run({&c0, &c1}, pending, s, [] { return false; }, [&](const QString& l) { lines << l; });
    QVERIFY(lines.isEmpty());
    // Answering NO neither applies nor discards the edit: the stores still differ afterwards.
    QVERIFY(!ChangeRecord::SameStores(c0.applied(), c0.edit()));
    QCOMPARE(log, QStringList{"c1 varTrain 1"});
    // The flag is cleared even though the answer was NO, since retraining for a new template does
    // not depend on it.
    QVERIFY(!pending[1]);
}

void TestEndOfSetup::pairedParameters()
{
    QStringList log;
    FakeCamera c0(0, &log);
    c0.addRect(0);
    c0.edit().roiCavity[0] = 1;
    bool pending[8] = {};
    EndOfSetup::Run({&c0}, pending, standard(true), [] { return true; }, [](const QString&) {});
    // copyPara must come before save, otherwise the saved parameters would lack the mould's
    // regions.
    QCOMPARE(log, (QStringList{"c0 restoreMask", "c0 copyPara", "c0 backMask", "c0 save", "c0 varTrain 0",
                               "c0 varTrain 1"}));
    QCOMPARE(c0.applied().roiCount[1], 1);
    // The fake copyPara writes only to the applied store, so a count of 1 here shows that Run
    // carried the result back. Left at 0, the two stores would differ again straight after the
    // commit.
    QCOMPARE(c0.edit().roiCount[1], 1); // the shared ROIs are in the edit copy too
}

void TestEndOfSetup::positioningRebuildsEnabledDetections()
{
    QStringList log;
    FakeCamera c0(0, &log);
    c0.addRect(0, RoiFunc::Position);
    c0.addRect(0);
    // addRect filled only the edit store; copying it across gives an equal baseline, so the next
    // line is the sole difference (70 becomes 60).
    c0.applied() = c0.edit();
    c0.edit().roiParam2[0][1] = 60; // only the defect ROI changes
    EndOfSetup::Settings s = standard(false);
    s.detectEnabled[1] = false;
    bool pending[8] = {};
    EndOfSetup::Run({&c0}, pending, s, [] { return true; }, [](const QString&) {});
    // createShape runs although the position region itself did not change, and it precedes
    // varTrain. Detection 1 is off and gets neither.
    QCOMPARE(log, (QStringList{"c0 restoreMask", "c0 save", "c0 createShape 0", "c0 varTrain 0"}));
}

void TestEndOfSetup::sharesPairedParameters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<bool>("productEnabled");
    QTest::addColumn<bool>("shares");
    QTest::newRow("standard") << int(MachineType::Standard) << true << true << true;
    QTest::newRow("standard, product off") << int(MachineType::Standard) << true << false << false;
    QTest::newRow("auto parts") << int(MachineType::AutoParts) << true << true << true;
    // Unlike the standard type, this one shares even when the product detection is off.
    QTest::newRow("two-colour, product off") << int(MachineType::TwoColor) << true << false << true;
    QTest::newRow("turntable") << int(MachineType::Turntable) << true << true << true;
    QTest::newRow("not following") << int(MachineType::TwoColor) << false << true << false;
    // Following and an enabled product are not enough here: the machine type alone rules sharing
    // out.
    QTest::newRow("multi") << int(MachineType::MultiDetect) << true << true << false;
}

void TestEndOfSetup::sharesPairedParameters()
{
    QFETCH(int, type);
    QFETCH(bool, follows);
    QFETCH(bool, productEnabled);
    QFETCH(bool, shares);
    EndOfSetup::Settings s;
    s.machineType = type;
    s.cavityFollowsProduct = follows;
    s.detectEnabled[0] = productEnabled;
    QCOMPARE(EndOfSetup::SharesPairedParameters(s), shares);
}

// No GUI application is created, so nothing in these tests may need a widget.
QTEST_GUILESS_MAIN(TestEndOfSetup)
#include "tst_endofsetup.moc"

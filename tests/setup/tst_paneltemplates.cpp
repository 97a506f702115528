// The template library and the picture browser of the set-up panel in the
// real main window, with the template files on disk: adding from the recent
// NG frames and from the live view of an alarm stop, a full library giving
// up its oldest file (never the base), deleting the shown template and all,
// and stepping through stored result pictures.
#include "setup/panelrig.h"

#include "cycle/window/indexbutton.h"
#include "setup/templatefiles.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <vector>

using PanelRig::Window;
using WindowRig::records;

namespace {

QString file(int c, int d, int slot)
{
    return TemplateFiles::FilePath(c, d, slot);
}

// A template file of the frame's size and depth, `age` seconds old.
void writeTemplate(int c, int d, int slot, int age, int gray = 80)
{
    QImage img(gImageW, gImageH, QImage::Format_Indexed8);
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    img.setColorTable(table);
    img.fill(gray);
    QDir().mkpath(TemplateFiles::Folder(c, d));
    QVERIFY(img.save(file(c, d, slot), "BMP"));
    QFile f(file(c, d, slot));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
}

int firstByteOf(int c, int d, int slot)
{
    const QImage img(file(c, d, slot));
    return img.isNull() ? -1 : img.constScanLine(0)[0];
}

} // namespace

class TestPanelTemplates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
    }
    void addFromRecentNg();
    void fullLibraryGivesUpOldest_data();
    void fullLibraryGivesUpOldest();
    void addFromLiveLiftsAlarm();
    void oneSlotRefused();
    void deleteCurrentAndAll();
    void resampleKeepsBaseTemplates();
    void browseRecordPictures();
    void browseRecentNg();
};

void TestPanelTemplates::addFromRecentNg()
{
    Window w(1);
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    const int d = win.editDetect;
    CammerWidget& v = w.view(0);
    std::vector<unsigned char> frame(size_t(gColorLen), 200);
    v.PutRecentNg(d, frame.data());
    p.sourceCombo->setCurrentIndex(ImageSource::RecentNg);
    const int before = v.validTemplates[d];

    w.answer = 0; // the question refused: nothing is added
    p.addTempButton->click();
    QCOMPARE(v.validTemplates[d], before);
    QVERIFY(!QFile::exists(file(0, d, 1)));

    w.answer = 1;
    p.addTempButton->click();
    QCOMPARE(v.validTemplates[d], before + 1);
    QCOMPARE(v.templateValid[d][1], 1);
    QCOMPARE(firstByteOf(0, d, 1), 200);
    QVERIFY(p.retrainPending[0]);
    QCOMPARE(records().last(), LanStr(109).arg(1));
}

void TestPanelTemplates::fullLibraryGivesUpOldest_data()
{
    QTest::addColumn<int>("count");         // template slots (after start)
    QTest::addColumn<QList<int>>("ages");   // seconds per file template0..n
    QTest::addColumn<int>("slot");          // slot that takes the frame
    QTest::addColumn<int>("removed");       // file deleted, -1 none

    // Five slots, template3.bmp the oldest.
    QTest::newRow("oldest file") << 5 << QList<int>{50, 40, 30, 90, 20} << 3 << -1;
    // The base template is the oldest: the second oldest goes.
    QTest::newRow("base oldest") << 5 << QList<int>{99, 40, 70, 30, 20} << 2 << -1;
    // Lowered from 8 to 5 slots: template7.bmp is left over and the oldest.
    QTest::newRow("left over file") << 5 << QList<int>{50, 40, 30, 20, 10, 5, 5, 90} << 4 << 7;
}

void TestPanelTemplates::fullLibraryGivesUpOldest()
{
    QFETCH(int, count);
    QFETCH(QList<int>, ages);
    QFETCH(int, slot);
    QFETCH(int, removed);

    Window w(1);
    w.parameters([&](WizardPara& p) { p.templateCount = count; });
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    const int d = win.editDetect;
    for (int s = 0; s < ages.size(); ++s)
        writeTemplate(0, d, s, ages[s]);
    CammerWidget& v = w.view(0);
    v.LoadTemplates(d);
    QCOMPARE(v.validTemplates[d], count);

    std::vector<unsigned char> frame(size_t(gColorLen), 222);
    v.PutRecentNg(d, frame.data());
    p.sourceCombo->setCurrentIndex(ImageSource::RecentNg);
    p.addTempButton->click();
    QCOMPARE(v.validTemplates[d], count);
    QCOMPARE(firstByteOf(0, d, slot), 222);
    QCOMPARE(firstByteOf(0, d, 0), 80); // never the base
    if (removed >= 0)
        QVERIFY(!QFile::exists(file(0, d, removed)));
    QCOMPARE(records().last(), LanStr(109).arg(1));
}

void TestPanelTemplates::addFromLiveLiftsAlarm()
{
    Window w(1);
    MoJuWizard& win = w.run();
    w.commit([&] { w.ngSpots(0, 1); });
    QVERIFY(w.alarm(1));
    DrawROIWidget& p = w.panel();
    CammerWidget& v = w.view(0);
    QCOMPARE(gSource, int(ImageSource::Live));
    const int before = v.validTemplates[1];

    p.addTempButton->click();
    QVERIFY(w.reDetected());
    QCOMPARE(w.boxes().last(), LanStr(108));
    QCOMPARE(v.validTemplates[1], before + 1);
    QVERIFY(QFile::exists(file(0, 1, 1)));
    QVERIFY(records().contains(LanStr(109).arg(1)));
    // The camera is left out of this mould and the re-detection lifts the alarm.
    QVERIFY(v.noDetect[1]);
    QVERIFY(win.cycle().state().showState != ShowState::AlarmStop);
    QVERIFY(p.isHidden());
    QVERIFY(!p.retrainPending[0]); // trained at once
}

void TestPanelTemplates::oneSlotRefused()
{
    Window w(1);
    w.parameters([](WizardPara& p) { p.templateCount = 1; });
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    p.sourceCombo->setCurrentIndex(ImageSource::RecentNg);
    const int boxes = w.boxes().size();
    p.addTempButton->click();
    QCOMPARE(w.boxes().mid(boxes), QStringList{LanStr(258)});
}

void TestPanelTemplates::deleteCurrentAndAll()
{
    Window w(1);
    w.parameters([](WizardPara& p) { p.templateCount = 5; });
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    const int d = win.editDetect;
    for (int s : {0, 2, 4})
        writeTemplate(0, d, s, 10 * s, 10 + s);
    CammerWidget& v = w.view(0);
    v.LoadTemplates(d);
    p.SlotChangeSource(ImageSource::Template);
    QCOMPARE(v.shownTemplate, 0);

    // The base template cannot be deleted.
    p.deleteTempButton->click();
    QCOMPARE(w.boxes().last(), LanStr(68));

    // Slot 2 of {0, 2, 4}: the view moves on to slot 4, the record names 3.
    p.nextPictureButton->click();
    QCOMPARE(v.shownTemplate, 2);
    QCOMPARE(gTempTime, QFileInfo(file(0, d, 2)).lastModified().toString("yyyy-MM-dd hh.mm.ss"));
    p.deleteTempButton->click();
    QCOMPARE(w.boxes().last(), LanStr(69));
    QVERIFY(!QFile::exists(file(0, d, 2)));
    QCOMPARE(v.validTemplates[d], 2);
    QCOMPARE(v.shownTemplate, 4);
    QCOMPARE(records().last(), LanStr(70).arg(1).arg(3));
    QVERIFY(p.retrainPending[0]);

    // Emptying keeps only the base file; a stray name never replaces it.
    QFile stray(TemplateFiles::Folder(0, d) + "/template.bmp");
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    p.SlotTempDeleteAll();
    QCOMPARE(QDir(TemplateFiles::Folder(0, d)).entryList({"template*"}, QDir::Files), QStringList{"template0.bmp"});
    QCOMPARE(v.validTemplates[d], 1);
    QCOMPARE(records().last(), LanStr(71));
}

void TestPanelTemplates::resampleKeepsBaseTemplates()
{
    Window w(1);
    MoJuWizard& win = w.run();
    for (int s : {0, 1, 3})
        writeTemplate(0, 1, s, 10);
    w.view(0).LoadTemplates(1);
    win.indexButton->btnReTrain->click();
    QCOMPARE(w.boxes().last(), LanStr(137));
    QCOMPARE(win.cycle().state().runState, int(RunState::Resampling));
    QCOMPARE(QDir(TemplateFiles::Folder(0, 1)).entryList({"template*"}, QDir::Files), QStringList{"template0.bmp"});
    QCOMPARE(w.view(0).validTemplates[1], 1);
    QVERIFY(w.view(0).resamplePending[1]);
    const QStringList lines = records();
    QVERIFY(lines.contains(LanStr(71)));
    QVERIFY(lines.lastIndexOf(LanStr(71)) < lines.lastIndexOf(LanStr(139)));
}

void TestPanelTemplates::browseRecordPictures()
{
    Window w(1);
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    const int d = win.editDetect;

    // No pictures yet: stepping does nothing and the name is empty.
    p.sourceCombo->setCurrentIndex(ImageSource::OkRecord);
    QCOMPARE(p.recordCount, 0);
    p.nextPictureButton->click();
    QCOMPARE(p.recordIndex, 0);
    QVERIFY(p.recordName.isEmpty());

    const QDir dir = win.alarmDir[0][d][1];
    for (int k = 0; k < 3; ++k) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::gray);
        const QString name = dir.filePath(QStringLiteral("pic%1.jpg").arg(k));
        QVERIFY(img.save(name, "JPG"));
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-100 * (k + 1)), QFileDevice::FileModificationTime);
    }
    p.sourceCombo->setCurrentIndex(ImageSource::NgRecord);
    QCOMPARE(p.recordCount, 0); // the NG folder is empty
    p.sourceCombo->setCurrentIndex(ImageSource::OkRecord);
    QCOMPARE(p.recordCount, 3);
    QCOMPARE(p.recordName, QStringLiteral("pic0")); // newest first
    QCOMPARE(p.recordPicture.size(), QSize(40, 30));
    p.prevPictureButton->click();
    QCOMPARE(p.recordName, QStringLiteral("pic2"));
    p.nextPictureButton->click();
    p.nextPictureButton->click();
    QCOMPARE(p.recordName, QStringLiteral("pic1"));
    QCOMPARE(p.browsedPicture().name, QStringLiteral("pic1"));
}

void TestPanelTemplates::browseRecentNg()
{
    Window w(1);
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    const int d = win.editDetect;
    CammerWidget& v = w.view(0);
    // None yet: the view shows slot 0 of the ring, black.
    p.sourceCombo->setCurrentIndex(ImageSource::RecentNg);
    p.nextPictureButton->click();
    QCOMPARE(v.shownRecentNg, 0);
    QCOMPARE(int(v.pViewBuf[0]), 0);
    for (int k : {30, 60}) {
        std::vector<unsigned char> frame(size_t(gColorLen), static_cast<unsigned char>(k));
        v.PutRecentNg(d, frame.data());
    }
    QList<int> shown;
    for (int k = 0; k < 3; ++k) {
        p.nextPictureButton->click();
        shown << v.shownRecentNg << v.pViewBuf[0];
    }
    QCOMPARE(shown, (QList<int>{1, 60, 0, 30, 1, 60}));
}

QTEST_MAIN(TestPanelTemplates)
#include "tst_paneltemplates.moc"

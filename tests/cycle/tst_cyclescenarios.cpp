// Machine cycles end to end: the main window with the program's set-up panel
// in a fresh working folder with stored regions and templates, simulated
// cameras serving OK or flawed pictures, the simulated IO board on a
// pseudo-terminal driving the inputs, and the test relay on the link. Each
// row is a machine set-up and a timetable of inputs and pictures; the oracle
// is the board's log of driven output words, with the record lines, the
// counters, the result pictures on disk and the messages the relay received.
//
// Output words below are hexadecimal, bit n = logical output n withheld (or
// on): 1 clamp, 2 ejector, 4 alarm, 10..80 the four group outputs; passing
// words (inside one pass of the cycle, or inside one operator action) are
// left out.

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/statistics/countfile.h"
#include "cycle/cyclerig.h"
#include "cycle/windowrig.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/window/windowcycleenv.h"
#include "io/controlport.h"
#include "io/iothread.h"
#include "cycle/window/screenfactory.h"
#include "link/linkprotocol.h"
#include "platform/simcamera.h"
#include "setup/drawroiwidget.h"
#include "ui/colorbutton.h"
#include "store/wizardpara.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cstring>
#include <functional>

using Edit = std::function<void(WizardPara&)>;
Q_DECLARE_METATYPE(Edit)

namespace {

// The link messages a row checks.
const QList<int> kTypes = {SendAlarmPic, SendTempPic, SendStatistics, SendStatisticsOnce, SendCancle};

// The pictures the relay was told of, sorted: "5:c1d2NG" for an alarm
// picture (an absolute path of a picture on disk), "7:c1d2NG" for the
// statistics' "ng_image" (the same path from the working folder, "./..."),
// "7:null" for statistics of no picture; anything else as it came.
QString linkPictures(CycleRig& rig)
{
    static const QRegularExpression re(QStringLiteral("alarmimage/camera(\\d)/detect(\\d)/(NG|OK)/[^/]+\\.jpg$"));
    const QString root = QDir(rig.folder()).canonicalPath();
    QStringList out;
    for (const TestRelay::Frame& f : rig.relay().frames) {
        QString path;
        if (f.type == SendAlarmPic)
            path = QString::fromUtf8(f.body);
        else if (f.type == SendStatistics)
            path = QJsonDocument::fromJson(f.body).object().value(QStringLiteral("ng_image")).toString();
        else
            continue;
        const QRegularExpressionMatch m = re.match(path);
        const bool whole = f.type == SendAlarmPic
            ? path.startsWith(root + QLatin1Char('/')) && QFileInfo::exists(path)
            : path.startsWith(QLatin1String("./alarmimage/")) && QFileInfo::exists(root + path.mid(1));
        QString tag = path;
        if (m.hasMatch() && whole)
            tag = QStringLiteral("c%1d%2%3").arg(m.captured(1), m.captured(2), m.captured(3));
        else if (f.type == SendStatistics && path == QLatin1String("null"))
            tag = path;
        out << QStringLiteral("%1:%2").arg(f.type).arg(tag);
    }
    out.sort();
    return out.join(QLatin1Char(' '));
}

void standard(WizardPara& p, int first, int productDelay, int cavityDelay)
{
    p.machineType = MachineType::Standard;
    p.enableFirstDetect = first;
    p.trigInDelay[0] = productDelay;
    p.trigInDelay[1] = cavityDelay;
}

// Multi-detection, three slots on rows 0..2: row r started by physical
// input r (board inputs 1, 3, 4: indices 0, 2, 3), every row cut by `mode`.
void multi(WizardPara& p, int mode)
{
    p.machineType = MachineType::MultiDetect;
    p.multiDetectCount = 3;
    p.enableFirstDetect = 1;
    for (int d = 0; d < 8; ++d) {
        p.detectRow[d] = d < 3 ? d : -1;
        p.rowTriggerInput[d] = d;
        p.rowCutMode[d] = mode;
        p.trigInDelay[d] = 3;
    }
}

// The program's set-up panel above the window: the alarm stop opens it, the
// door clicks its re-detection, its buttons lift the alarm.
class PanelScreens : public ScreenFactory
{
public:
    QWidget* setupPanel(MoJuWizard* window) override { return new DrawROIWidget(window); }
    void resetSetupPanel(QWidget* panel, bool page) override
    {
        if (auto* p = qobject_cast<DrawROIWidget*>(panel))
            p->Reset(page);
    }
};

DrawROIWidget* panel(MoJuWizard& w)
{
    return qobject_cast<DrawROIWidget*>(w.drawROIWidget);
}

// The expected words with each "[w]" resolved as the board saw it. A word in
// brackets stands between two outputs that one decision and the step after
// it change one after the other: the board sees it only when the program was
// interrupted between the two (a loaded computer), else both changes arrive
// in one word. `words` is the first variant equal to `seen`, or the one
// without the bracketed words; at[i] is the place of the pattern's word i in
// it (-1: left out).
struct SeenWords {
    QString words;
    QVector<int> at;
};

SeenWords wordsAsSeen(const QString& pattern, const QString& seen)
{
    const QStringList parts = pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<int> optional;
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i].startsWith(QLatin1Char('[')))
            optional << i;
    SeenWords without;
    for (unsigned pick = 0; pick < (1u << optional.size()); ++pick) {
        QStringList variant;
        SeenWords v;
        for (int i = 0; i < parts.size(); ++i) {
            const int o = int(optional.indexOf(i));
            if (o >= 0 && !(pick & (1u << o))) {
                v.at << -1;
                continue;
            }
            v.at << int(variant.size());
            variant << (o < 0 ? parts[i] : parts[i].mid(1, parts[i].size() - 2));
        }
        v.words = variant.join(QLatin1Char(' '));
        if (pick == 0)
            without = v;
        if (v.words == seen)
            return v;
    }
    return without;
}

// The regions the relay's last per-region report (type 18) carries:
// "c<camera>d<detection>:<region><+ OK | - NG>..." per camera and detection,
// blank-separated; "none" without a report.
QString lastRegionReport(CycleRig& rig)
{
    const TestRelay::Frame* last = nullptr;
    for (const TestRelay::Frame& f : rig.relay().frames)
        if (f.type == SendStatisticsOnce)
            last = &f;
    if (!last)
        return QStringLiteral("none");
    QStringList out;
    for (const QJsonValue& cam : QJsonDocument::fromJson(last->body).object().value(QStringLiteral("array")).toArray())
        for (const QJsonValue& det : cam.toObject().value(QStringLiteral("detect_array")).toArray()) {
            QString regions;
            for (const QJsonValue& roi : det.toObject().value(QStringLiteral("roi_array")).toArray())
                regions += QString::number(roi.toObject().value(QStringLiteral("roi_id")).toInt())
                           + (roi.toObject().value(QStringLiteral("is_alarm")).toInt() ? QLatin1Char('+')
                                                                                       : QLatin1Char('-'));
            out << QStringLiteral("c%1d%2:%3")
                       .arg(cam.toObject().value(QStringLiteral("camera_id")).toInt())
                       .arg(det.toObject().value(QStringLiteral("detect_id")).toInt())
                       .arg(regions);
        }
    return out.join(QLatin1Char(' '));
}

// Runs one timetable step; false (with a message) when a wait ran out.
bool step(CycleRig& rig, const QString& s, QString* why)
{
    MoJuWizard& w = rig.win();
    auto need = [&](bool ok, const char* what) {
        if (!ok)
            *why = QStringLiteral("%1: %2").arg(s, QLatin1String(what));
        return ok;
    };
    const QStringList a = s.split(QLatin1Char(':'));
    const QString& op = a.first();
    const int arg = a.size() > 1 ? a[1].toInt() : 0;
    if (op == QLatin1String("ok") || op == QLatin1String("ng")) {
        rig.serve(op == QLatin1String("ng"));
    } else if (op.startsWith(QLatin1String("in"))) {
        rig.pulse(op.mid(2).toInt(), arg ? arg : 120);
    } else if (op.startsWith(QLatin1Char('+')) || op.startsWith(QLatin1Char('-'))) {
        rig.setInput(op.mid(3).toInt(), op.startsWith(QLatin1Char('+')));
    } else if (op == QLatin1String("flap")) {
        // Input 0 on and off every 40 ms for `arg` ms, ending off.
        for (int t = 0; t < arg; t += 80) {
            rig.setInput(0, true, false);
            QTest::qWait(40);
            rig.setInput(0, false, false);
            QTest::qWait(40);
        }
    } else if (op == QLatin1String("garbage")) {
        CycleRig::board().sendRaw(IoBoard::garbage(64, 11));
    } else if (op == QLatin1String("w")) {
        QTest::qWait(arg);
    } else if (op == QLatin1String("records")) {
        // The row's record holds `arg` lines.
        return need(CycleRig::until([&] { return rig.newRecords().size() >= arg; }, 30000),
                    "the record lines did not come");
    } else if (op == QLatin1String("idle")) {
        // Nothing under way for a while (so the last decision is on the
        // wire), and the outputs stood still.
        return need(rig.atRest(), "the cycle did not come to rest");
    } else if (op == QLatin1String("decided")) {
        // Detection `arg` of the open cycle has decided.
        return need(CycleRig::until([&] { return w.cycle().state().pendingCamMask[arg] == 0; }),
                    "the detection did not decide");
    } else if (op == QLatin1String("recheck")) {
        return need(CycleRig::until([&] { return w.cycle().state().reCheckPending != 0; }), "no re-check pending");
    } else if (op == QLatin1String("alarm")) {
        return need(CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }),
                    "no alarm stop");
    } else if (op == QLatin1String("lifted")) {
        return need(CycleRig::until([&] { return w.cycle().state().showState != ShowState::AlarmStop; }),
                    "the alarm stayed");
    } else if (op == QLatin1String("nodetect")) {
        // The panel's "Don't Detect" (the question answered yes).
        if (!panel(w) || panel(w)->isHidden())
            return need(false, "no set-up panel open");
        rig.inOneCall([&] { panel(w)->noDetectButton->click(); });
    } else if (op == QLatin1String("size")) {
        // Camera 1 serves frames of another size (0: its own again).
        SimCamera::instance().setFrameSizeOverride(CycleRig::serial(0), arg, arg * 3 / 4);
    } else if (op == QLatin1String("trig")) {
        // The machine triggers camera 1 (external-trigger mode).
        SimCamera::instance().trigger(CycleRig::serial(0));
    } else if (op == QLatin1String("counted")) {
        // "count.txt" holds `arg` cycles of camera 1.
        return need(CycleRig::until([&] {
                        int all[8], fail[8];
                        CountFile::read(all, fail);
                        return all[0] == arg;
                    }),
                    "count.txt holds another count");
    } else if (op == QLatin1String("stall")) {
        // Camera 1 hangs: no frame until it is opened again.
        SimCamera::instance().stall(CycleRig::serial(0));
    } else if (op == QLatin1String("unplug")) {
        SimCamera::instance().unplug(CycleRig::serial(0));
        return need(CycleRig::until([&] { return gisLost != 0; }, 30000), "the loss went unseen");
    } else if (op == QLatin1String("replug")) {
        SimCamera::instance().replug(CycleRig::serial(0));
        return need(CycleRig::until([&] { return gisLost == 0; }, 30000), "the camera did not come back");
    } else if (op == QLatin1String("resample")) {
        rig.inOneCall([&] { w.SlotReTrain(); });
    } else if (op == QLatin1String("setupclosed")) {
        // The set-up panel opened after re-sampling is closed.
        gFromTrain = 0;
        w.cycle().leaveSetup();
        rig.inOneCall([&] { w.BackTrain(); });
    } else if (op.startsWith(QLatin1Char('m'))) {
        w.SlotManualTrig(op.mid(1).toInt());
    } else if (op == QLatin1String("stop")) {
        rig.inOneCall([&] { w.StopDetect(); });
    } else if (op == QLatin1String("start")) {
        rig.inOneCall([&] { w.StartDetect(); });
    } else {
        *why = QStringLiteral("unknown step %1").arg(s);
        return false;
    }
    return true;
}

} // namespace

class TestCycleScenarios : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        CycleRig::board();
    }

    // Two cameras inspected in parallel, only the second NG: the alarm line
    // names it, only its NG count rises; lifted by the door, the first
    // camera's OK picture and the second's pair are kept.
    void secondCameraNG()
    {
        PanelScreens screens;
        CycleRig::Options o;
        o.screens = &screens;
        o.cameras = 2;
        o.edit = [](WizardPara& p) { standard(p, 0, 0, 3); };
        CycleRig rig(o);
        const int all[2] = {gAllNum[0], gAllNum[1]}, fail[2] = {gFailNum[0], gFailNum[1]};
        rig.serve(true, 1);
        QString why;
        for (const char* s : {"in0", "alarm", "w:300"})
            QVERIFY2(step(rig, QString::fromLatin1(s), &why), qPrintable(why));
        QCOMPARE(rig.newRecords(), QStringList{CycleRig::alarmLine({1})});
        QCOMPARE(gFailNum[0] - fail[0], 0);
        QCOMPARE(gFailNum[1] - fail[1], 1);
        QCOMPARE(gAllNum[0] - all[0], 1);
        QCOMPARE(gAllNum[1] - all[1], 1);
        rig.serve(false, 1);
        for (const char* s : {"in1", "lifted", "idle"})
            QVERIFY2(step(rig, QString::fromLatin1(s), &why), qPrintable(why));
        QCOMPARE(CycleRig::words(rig.outputLog()), QStringLiteral("0 1 5 0"));
        QVERIFY(CycleRig::until([&] { return rig.pictureCounts() == "c1d2OK=1 c2d2NG=2"; }, 30000));
    }

    // The oldest frame a decision is made on, by the camera's frame rate.
    void frameAge_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("not measured") << 0 << qint64(250);
        QTest::newRow("1 fps") << 1 << qint64(1000);
        QTest::newRow("4 fps") << 4 << qint64(750);
        QTest::newRow("25 fps") << 25 << qint64(250);
        QTest::newRow("negative") << -3 << qint64(250);
    }
    void frameAge()
    {
        QFETCH(int, fps);
        QFETCH(qint64, ms);
        QCOMPARE(WindowCycleEnv::maxFrameAgeMs(fps), ms);
    }

    // With saveOriginals on, each inspected frame is kept as a raw test
    // image: the product frame as index 0, the cavity frame as index 1, in
    // the folders of their slots, as the camera served it.
    void rawFrames()
    {
        PanelScreens screens;
        CycleRig::Options o;
        o.screens = &screens;
        o.edit = [](WizardPara& p) { standard(p, 1, 3, 3); };
        CycleRig rig(o);
        rig.win().saveOriginals = true;
        QString why;
        for (const char* s : {"ok", "in0", "idle"})
            QVERIFY2(step(rig, QString::fromLatin1(s), &why), qPrintable(why));
        const QString product = rig.folder() + QStringLiteral("/originalimage/cammer11/template0.bmp");
        const QString cavity = rig.folder() + QStringLiteral("/originalimage/cammer12/template1.bmp");
        QVERIFY(CycleRig::until([&] { return QFileInfo::exists(product) && QFileInfo::exists(cavity); }, 30000));
        const QImage served = QImage(rig.folder() + QStringLiteral("/ok.bmp")).convertToFormat(QImage::Format_Grayscale8);
        for (const QString& f : {product, cavity}) {
            QImage raw(f);
            QCOMPARE(raw.depth(), 8);
            QCOMPARE(raw.size(), served.size());
            raw = raw.convertToFormat(QImage::Format_Grayscale8);
            raw.setPixel(0, 0, served.pixel(0, 0)); // the frame counter of the simulated camera
            QVERIFY(raw == served);
        }
        // Off: nothing more is kept.
        rig.win().saveOriginals = false;
        for (const char* s : {"in0", "idle"})
            QVERIFY2(step(rig, QString::fromLatin1(s), &why), qPrintable(why));
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(rig.folder() + QStringLiteral("/originalimage/cammer11/template2.bmp")));
    }

    // Without a camera: board cycles decide on the stored images, and a
    // manual trigger inspects the next stored test image, which reaches the
    // view's buffer whatever picture source the views were set to.
    void noCameraMode()
    {
        PanelScreens screens;
        CycleRig::Options o;
        o.screens = &screens;
        o.cameras = 0;
        o.edit = [](WizardPara& p) { standard(p, 0, 0, 3); };
        QImage stored(1920, 1080, QImage::Format_Grayscale8);
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width(); ++x)
                stored.scanLine(y)[x] = uchar((x / 8 + y / 4) & 0xFF);
        o.beforeStart = [&](const QString& folder) {
            QVERIFY(stored.save(folder + QStringLiteral("/cammer11/template0.bmp"), "BMP"));
        };
        CycleRig rig(o);
        QCOMPARE(gCameraID, int(CameraKind::None));
        QCOMPARE(numCamera, kNoCameraViews);
        const int all0 = gAllNum[0];
        QVERIFY(gpControlIO && gpControlIO->pIOThread);
        const quint64 stalls0 = gpControlIO->pIOThread->stalls();
        QString why;
        for (const char* s : {"w:100", "in0", "idle", "in0", "idle", "in0", "idle"})
            QVERIFY2(step(rig, QString::fromLatin1(s), &why), qPrintable(why));
        // Three cycles withhold the clamp and give it back; a busy machine
        // may stall the window's poll, and the IO thread withholds the clamp
        // once more for each stall (at most).
        const QString seen = CycleRig::words(rig.outputLog());
        const int stalled = int(gpControlIO->pIOThread->stalls() - stalls0);
        const int cycles = int(seen.count(QStringLiteral(" 1 0")));
        QVERIFY2(seen == QStringLiteral("0") + QStringLiteral(" 1 0").repeated(cycles) && cycles >= 3
                     && cycles <= 3 + stalled,
                 qPrintable(QStringLiteral("%1 (%2 stalls)").arg(seen).arg(stalled)));
        QCOMPARE(gAllNum[0] - all0, 3);
        CammerWidget* v = rig.win().cammerWidget[0];
        QVERIFY(v && v->pViewBuf);
        QVERIFY(std::memcmp(v->pViewBuf, stored.constBits(), 64) != 0);
        rig.markLog();
        gSource = ImageSource::RecentNg;
        for (const char* s : {"m1", "idle"})
            QVERIFY2(step(rig, QString::fromLatin1(s), &why), qPrintable(why));
        gSource = ImageSource::None;
        QCOMPARE(gAllNum[0] - all0, 3); // a manual trigger is no machine cycle
        for (int y = 0; y < stored.height(); y += 97)
            QVERIFY2(std::memcmp(v->pViewBuf + size_t(y) * 1920, stored.constScanLine(y), 1920) == 0,
                     qPrintable(QStringLiteral("row %1").arg(y)));
        QCOMPARE(rig.newRecords(), QStringList());
    }

    // The per-region report (type 18) of an NG that stands carries its
    // cameras and regions, whichever way the NG came to stand: at once
    // without re-checks, after the re-checks were used up, or at the bound
    // of a re-check that found no newer frame.
    void finalNgReportsItsRegions_data()
    {
        QTest::addColumn<int>("recheck");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("steps");
        QTest::newRow("no re-check") << 0 << 25 << "ng in0 alarm idle";
        QTest::newRow("re-checks used up") << 2 << 25 << "ng in0 alarm idle";
        QTest::newRow("a re-check without a newer frame") << 20 << 4 << "ng in0 recheck size:320 alarm size:0 idle";
    }
    void finalNgReportsItsRegions()
    {
        QFETCH(int, recheck);
        QFETCH(int, fps);
        QFETCH(QString, steps);
        PanelScreens screens;
        CycleRig::Options o;
        o.screens = &screens;
        o.fps = fps;
        o.edit = [recheck](WizardPara& p) { standard(p, 0, 0, 3), p.recheckCount = recheck; };
        CycleRig rig(o);
        for (const QString& s : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QString why;
            QVERIFY2(step(rig, s, &why), qPrintable(why));
        }
        QVERIFY(CycleRig::until([&] { return rig.relayCounts({SendStatisticsOnce}) == QLatin1String("18x1"); }, 30000));
        // The two defect regions, both NG (the positioning region reports no result).
        QCOMPARE(lastRegionReport(rig), QStringLiteral("c1d2:2-3-"));
    }

    void scenario_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("regions");   // slots with regions (bit s)
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("words");  // the board's words in order; "[w]": see wordsAsSeen
        QTest::addColumn<QString>("gaps");  // "i>=ms": word i came at least ms after word i-1
        QTest::addColumn<int>("shots");
        QTest::addColumn<int>("fails");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("pictures");
        QTest::addColumn<QString>("relay");

        const auto std2 = [](int first, int d0, int d1) {
            return Edit([=](WizardPara& p) { standard(p, first, d0, d1); });
        };
        const QStringList none;
        const QStringList alarm{CycleRig::alarmLine({0})};

        // Standard type: the mould-open edge withholds clamp and ejector; the
        // product detection gives the ejector back, the cavity detection the
        // clamp (when both decide in one pass the board may see them as one).
        QTest::newRow("standard both OK") << std2(1, 3, 3) << 3 << 25 << "ok in0 idle" << "0 3 [1] 0" << ""
                                          << 1 << 0 << none << "c1d1OK=1 c1d2OK=1" << "7x1 18x1";
        // Result pictures and the data system: an OK picture is kept and
        // reported to no one (only the cycle's statistics go out); an NG
        // picture goes out as an alarm picture and as the statistics'
        // "ng_image"; so does the OK re-detection picture kept beside it.
        QTest::newRow("OK picture to no one") << std2(0, 0, 3) << 3 << 25 << "ok in0 idle" << "0 1 0" << "" << 1 << 0
                                              << none << "c1d2OK=1" << "7x1 18x1 / 7:null";
        QTest::newRow("NG picture to the link")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 1), p.okNgPulses = 1, p.clampPulse = 3; }) << 3 << 25
            << "ng in0 idle" << "0 5 0" << "2>=250" << 1 << 1 << none << "c1d2NG=1"
            << "5x1 7x3 18x1 / 5:c1d2NG 7:c1d2NG 7:null 7:null";
        QTest::newRow("NG and its OK re-detection to the link")
            << std2(0, 0, 3) << 3 << 25 << "ng in0 alarm ok in1 lifted idle" << "0 1 5 [4] 0" << "" << 1 << 1
            << alarm << "c1d2NG=2" << "5x2 7x4 18x1 20x1 / 5:c1d2NG 5:c1d2NG 7:c1d2NG 7:c1d2NG 7:null 7:null";
        // Product NG: ejector and clamp stay withheld, alarm on, alarm stop;
        // the NG picture waits on disk for the lift (not in the folder yet).
        QTest::newRow("product NG") << std2(1, 3, 20) << 3 << 25 << "ng in0 alarm idle"
                                    << "0 3 7"
                                    << "" << 1 << 1 << alarm << "c1d1NGwaiting=1"
                                    << "7x1 18x1";
        // Cavity NG without re-checks: clamp withheld, alarm, stop.
        QTest::newRow("cavity NG") << std2(0, 0, 3) << 3 << 25 << "ng in0 alarm idle"
                                   << "0 1 5"
                                   << "" << 1 << 1 << alarm << "c1d2NGwaiting=1"
                                   << "7x1 18x1";
        // Re-check budget 2, the picture OK again before the budget is used
        // up: no alarm, not counted as NG (slow camera, so the re-check has
        // to wait for a new frame).
        QTest::newRow("re-check OK within budget")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 3), p.recheckCount = 3; }) << 3 << 4
            << "ng in0 recheck ok idle" << "0 1 0" << "" << 1 << 0 << none << "c1d2OK=1" << "7x1";
        QTest::newRow("re-checks used up")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 3), p.recheckCount = 2; }) << 3 << 25 << "ng in0 alarm idle"
            << "0 1 5"
            << "" << 1 << 1 << alarm << "c1d2NGwaiting=1"
            << "7x1 18x1";
        // No newer frame for the re-checks. With the machine's trigger none
        // comes while the clamp is withheld: the newest frame is inspected
        // again at once. Free-running, the frames stop being usable after
        // the NG: the wait for one ends at its bound. Either way the NG stops
        // the machine (alarm output, record, count, picture, link), and
        // "Don't Detect" lifts it.
        QTest::newRow("re-checks with the machine's trigger")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 3), p.recheckCount = 3, p.externalTrigger = 1; }) << 3
            << 25 << "ng trig alarm w:300 nodetect lifted idle" << "0 1 5 0" << "" << 1 << 1
            << QStringList{alarm[0], LanStr(106).arg(1)} << "c1d2NG=1" << "5x1 7x3 18x1 20x1";
        // The machine's trigger: a frame the machine triggers in an alarm
        // stop or while detection is stopped serves the stop's
        // re-detection, never a cycle; the next cycle starts on a frame
        // triggered after the lift or the start. One opening, one cycle:
        // no cycle at the lift that withdraws its clamp, no alarm on a frame
        // of a part taken out meanwhile.
        const Edit external = [](WizardPara& p) { standard(p, 0, 0, 3), p.externalTrigger = 1; };
        QTest::newRow("machine's trigger: frames of the stop, the part still there")
            << external << 3 << 25 << "ng trig alarm trig trig w:300 nodetect lifted w:600 idle counted:1"
            << "0 1 5 0"
            << "" << 1 << 1 << QStringList{alarm[0], LanStr(106).arg(1)} << "c1d2NG=1"
            << "5x1 7x3 18x1 20x1";
        QTest::newRow("machine's trigger: frames of the stop, the part taken out")
            << external << 3 << 25 << "ng trig alarm ok trig w:300 nodetect lifted w:600 idle counted:1"
            << "0 1 5 0"
            << "" << 1 << 1 << QStringList{alarm[0], LanStr(106).arg(1)} << "c1d2NG=1"
            << "5x1 7x3 18x1 20x1";
        QTest::newRow("machine's trigger: a frame while stopped")
            << external << 3 << 25 << "stop ok trig w:300 start w:600 trig idle counted:1"
            << "0 1 0"
            << "" << 1 << 0 << none << "c1d2OK=1"
            << "7x1 18x1";
        // A frame triggered during the cycle's delay is the one inspected.
        QTest::newRow("machine's trigger: a frame inside the cycle")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 10), p.externalTrigger = 1; }) << 3 << 25
            << "ok trig w:300 ng trig alarm idle"
            << "0 1 5"
            << "" << 1 << 1 << alarm << "c1d2NGwaiting=1"
            << "7x1 18x1";
        QTest::newRow("re-check without a newer frame")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 3), p.recheckCount = 20; }) << 3 << 4
            << "ng in0 recheck size:320 alarm size:0 w:300 nodetect lifted idle" << "0 1 5 0" << "2>=3000" << 1
            << 1
            << QStringList{"Camera 1: frame of 320 x 240 (76800 bytes) refused, the frame is 640 x 480", alarm[0],
                           LanStr(106).arg(1)}
            << "c1d2NG=1" << "5x1 7x3 18x1 20x1";
        // The door lifts the alarm with a re-detection: OK gives everything
        // back (the re-detection's clamp, then the lift's alarm) and keeps
        // both pictures (the stamped NG and the OK).
        QTest::newRow("door re-detection OK")
            << std2(0, 0, 3) << 3 << 25 << "ng in0 alarm ok in1 lifted idle" << "0 1 5 [4] 0" << "" << 1 << 1
            << alarm << "c1d2NG=2" << "5x2 7x4 18x1 20x1";
        // Still NG: the alarm stop holds.
        QTest::newRow("door re-detection NG") << std2(0, 0, 3) << 3 << 25 << "ng in0 alarm in1 w:600 idle"
                                              << "0 1 5"
                                              << "" << 1 << 1 << alarm << "c1d2NGwaiting=1"
                                              << "7x2 18x1";
        // The camera went silent after an OK frame and a part landed unseen:
        // the door's re-detection waits for a frame taken after the door,
        // takes the camera for lost at the bound of that wait, and sees the
        // part once the camera is back: the stop holds.
        QTest::newRow("door re-detection, camera silent")
            << std2(0, 0, 3) << 3 << 25 << "ng in0 alarm ok w:300 stall ng in1 records:3 idle"
            << "0 1 5"
            << "" << 1 << 1 << QStringList{alarm[0], "@lost", "Camera Restart"} << "c1d2NGwaiting=1"
            << "7x2 18x1";
        // Product NG lifted by the door: the cavity detection of the same
        // cycle follows after its own delay.
        QTest::newRow("door lifts product NG, cavity follows")
            << std2(1, 3, 5) << 3 << 25 << "ng in0 alarm ok in1 lifted idle" << "0 3 7 [5] 1 0" << "5>=450" << 1 << 1
            << alarm << "c1d1NG=2 c1d2OK=1" << "5x2 7x4 18x2 20x1";
        // The same where the door also triggers the cavity detection: the
        // door runs it at once; the next cycle's cavity detection comes
        // after its own delay again, after the product's.
        QTest::newRow("door-triggered cavity, then a normal cycle")
            << Edit([](WizardPara& p) { standard(p, 1, 10, 5), p.doorTriggersDetect = 1; }) << 3 << 25
            << "ng in0 alarm ok in1 lifted idle in0 idle" << "0 3 7 [5] [1] 0 3 1 0" << "8>=450" << 2 << 1 << alarm
            << "c1d1NG=2 c1d1OK=1 c1d2OK=2" << "5x2 7x5 18x2 20x1";
        // "Don't Detect" on the set-up panel: the camera is left out of the
        // re-detection, the alarm is lifted and the NG picture kept with its stamp.
        QTest::newRow("don't detect") << std2(0, 0, 3) << 3 << 25 << "ng in0 alarm w:300 nodetect lifted idle"
                                      << "0 1 5 0" << "" << 1 << 1 << QStringList{alarm[0], LanStr(106).arg(1)} << "c1d2NG=1"
                                      << "5x1 7x3 18x1 20x1";
        // OK and NG pulses: no stop; the pulse timer gives everything back.
        QTest::newRow("okNgPulses OK")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 3), p.okNgPulses = 1, p.clampPulse = 5; }) << 3 << 25
            << "ok in0 idle" << "0 2 0" << "2>=450" << 1 << 0 << none << "c1d2OK=1" << "7x1 18x1";
        QTest::newRow("okNgPulses NG twice")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 1), p.okNgPulses = 1, p.clampPulse = 3; }) << 3 << 25
            << "ng in0 idle in0 idle" << "0 5 0 5 0" << "2>=250 4>=250" << 2 << 2 << none << "c1d2NG=2"
            << "5x2 7x6 18x2";
        // Product NG with ejector pulse and no alarm: the NG regions' group
        // outputs (groups 1 and 3) and the ejector for the pulse, no stop;
        // the cavity detection goes on.
        QTest::newRow("ngEjectorPulseNoAlarm groups")
            << Edit([](WizardPara& p) { standard(p, 1, 3, 10), p.ngEjectorPulseNoAlarm = 1, p.ejectorPulse = 5; })
            << 3 << 25 << "ng in0 decided:0 ok idle" << "0 1 53 1 0" << "3>=450" << 1 << 1 << none
            << "c1d1NG=1 c1d2OK=1" << "5x1 7x3 18x1";
        // Clamp cut 0.5 s before the cavity detection of a 2.0 s delay.
        QTest::newRow("preCutClamp")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 20), p.preCutClamp = 5; }) << 3 << 25 << "ok in0 idle"
            << "0 1 0" << "1>=1300 2>=300" << 1 << 0 << none << "c1d2OK=1" << "7x1 18x1";
        // Timed cuts after OK: ejector after the product, clamp after the cavity.
        QTest::newRow("timed cuts after OK")
            << Edit([](WizardPara& p) {
                   standard(p, 1, 3, 10);
                   p.cutEjectorTimedAfterOk = 1, p.ejectorPulse = 3, p.cutClampTimedAfterOk = 1, p.clampPulse = 5;
               })
            << 3 << 25 << "ok in0 idle" << "0 3 1 3 2 3" << "3>=250 5>=450" << 1 << 0 << none
            << "c1d1OK=1 c1d2OK=1" << "7x1 18x1";
        // Semi-auto: the cavity detection waits for the ejector-back input.
        QTest::newRow("semi-auto")
            << Edit([](WizardPara& p) { standard(p, 1, 3, 3), p.semiAuto = 1; }) << 3 << 25
            << "ok in0 idle w:500 in2 idle" << "0 3 1 0" << "3>=500" << 1 << 0 << none << "c1d1OK=1 c1d2OK=1"
            << "7x1 18x2";
        // Two-colour, both moulds: the side inputs pick the cavity slot.
        QTest::newRow("two-colour sides")
            << Edit([](WizardPara& p) { p.machineType = MachineType::TwoColor, p.moldSide = 2, p.trigInDelay[1] = 3; })
            << 0xA << 25 << "ok in0 in2 idle in0 in3 idle" << "0 1 0 1 0" << "" << 2 << 0 << none
            << "c1d2OK=1 c1d4OK=1" << "7x2 18x2";
        // Two-colour, the right mould's cavity NG: its slot stops the machine
        // and the door's re-detection inspects that slot again.
        QTest::newRow("two-colour right NG, door")
            << Edit([](WizardPara& p) { p.machineType = MachineType::TwoColor, p.moldSide = 2, p.trigInDelay[1] = 3; })
            << 0xA << 25 << "ok in0 in2 idle ng in0 in3 alarm ok in1 lifted idle" << "0 1 0 1 5 [4] 0" << "" << 2 << 1
            << alarm << "c1d2OK=1 c1d4NG=2" << "5x2 7x5 18x2 20x1";
        // Turntable, both moulds: input 0 starts the left mould, input 3 the right.
        QTest::newRow("turntable sides")
            << Edit([](WizardPara& p) { p.machineType = MachineType::Turntable, p.moldSide = 2, p.trigInDelay[1] = 3; })
            << 0xA << 25 << "ok in0 idle in3 idle" << "0 1 0 1 0" << "" << 2 << 0 << none << "c1d2OK=1 c1d4OK=1"
            << "7x2 18x2";
        // Auto-parts with template update: the OK frame becomes the cavity
        // detection's template (reported), the next cycle is OK on it.
        QTest::newRow("auto-parts template update")
            << Edit([](WizardPara& p) {
                   standard(p, 0, 0, 3);
                   p.machineType = MachineType::AutoParts, p.templateAutoUpdate = 1;
               })
            << 3 << 25 << "ok in0 idle w:2200 in0 idle" << "0 1 0 1 0" << "" << 2 << 0 << none << "c1d2OK=2"
            << "6x2 7x2 18x2";
        // Multi-detection, three chained slots (outputs: slot 0 board output
        // 2, slot 1 output 4, the last slot output 1), per row cut mode.
        QTest::newRow("multi cut all") << Edit([](WizardPara& p) { multi(p, 0); }) << 7 << 25
                                       << "ok in0 idle in2 idle in3 idle" << "0 b 9 1 0" << "" << 1 << 0 << none
                                       << "c1d1OK=1 c1d2OK=1 c1d3OK=1" << "7x1 18x3";
        QTest::newRow("multi cut self") << Edit([](WizardPara& p) { multi(p, 1); }) << 7 << 25
                                        << "ok in0 idle in2 idle in3 idle" << "0 2 0 8 0 1 0" << "" << 1 << 0
                                        << none << "c1d1OK=1 c1d2OK=1 c1d3OK=1" << "7x1 18x3";
        QTest::newRow("multi cut none") << Edit([](WizardPara& p) { multi(p, 2); }) << 7 << 25
                                        << "ok in0 idle in2 idle in3 idle" << "0" << "" << 1 << 0 << none
                                        << "c1d1OK=1 c1d2OK=1 c1d3OK=1" << "7x1 18x3";
        // A middle slot NG: alarm stop; the door's re-detection OK gives its
        // output back and lifts the alarm, the chain goes on.
        QTest::newRow("multi slot NG, door") << Edit([](WizardPara& p) { multi(p, 0); }) << 7 << 25
                                             << "ok in0 idle ng in2 alarm ok in1 lifted idle in3 idle"
                                             << "0 b 9 d [5] 1 0" << "" << 1 << 1 << alarm
                                             << "c1d1OK=1 c1d2NG=2 c1d3OK=1" << "5x2 7x4 18x3 20x1";
        // No new cycle within the input time-out: clamp withheld, record, warning.
        QTest::newRow("input time-out")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 3), p.inputTimeout = 1; }) << 3 << 25
            << "ok in0 idle w:1200" << "0 1 0 1" << "3>=500" << 1 << 0 << QStringList{LanStr(335)} << "c1d2OK=1"
            << "7x1 18x1";
        // The time-out comes before the cavity detection decided: the
        // clamp is already withheld; the OK decision after it gives the
        // clamp back, and the next cycle runs as usual.
        QTest::newRow("input time-out before the decision")
            << Edit([](WizardPara& p) { standard(p, 1, 0, 20), p.inputTimeout = 1; }) << 3 << 25
            << "ok in0 idle in0 idle" << "0 [3] 1 0 [3] 1 0" << "3>=1500" << 2 << 0 << QStringList{LanStr(335)}
            << "c1d1OK=2 c1d2OK=2" << "7x2 18x2";
        // A camera lost during the count-down: the clamp stays withheld, no
        // decision on the last frame from before the loss; back, the
        // detection decides on a new frame and the next cycle runs.
        QTest::newRow("camera lost and back")
            << std2(0, 0, 20) << 3 << 25 << "ok in0 unplug w:1500 replug idle ok in0 idle" << "0 1 0 1 0"
            << "2>=1500" << 2 << 0 << QStringList{"@lost", "Camera Restart"} << "c1d2OK=2" << "7x2 18x2";
        // A camera that hangs while a detection waits: taken for lost once
        // at the wait's bound (one record line, one restart), not again by
        // the frame watch for the same silence; back, the detection decides.
        QTest::newRow("one stall, one loss")
            << std2(0, 0, 3) << 3 << 25 << "ok stall w:1500 in0 w:6000 idle" << "0 1 0" << "2>=3000" << 1 << 0
            << QStringList{"@lost", "Camera Restart"} << "c1d2OK=1" << "7x1 18x1";
        // Frames of a wrong size are refused (one record line): no decision
        // without a frame, the clamp stays withheld until frames fit again.
        QTest::newRow("wrong frame size")
            << std2(0, 0, 5) << 3 << 25 << "ok size:320 in0 w:1800 size:0 idle" << "0 1 0" << "2>=1500" << 1 << 0
            << QStringList{"Camera 1: frame of 320 x 240 (76800 bytes) refused, the frame is 640 x 480"}
            << "c1d2OK=1" << "7x1 18x1";
        // Refused frames for longer than a detection waits: the camera is
        // taken for lost (record line, restart, the clamp withheld through
        // the delay and the wait); once the restarted camera refused a frame
        // too, fitting frames come back and the detection decides.
        QTest::newRow("no usable frame for longer than the wait")
            << std2(0, 0, 5) << 3 << 25 << "ok size:320 in0 records:4 size:0 idle" << "0 1 0" << "2>=3500" << 1 << 0
            << QStringList{"Camera 1: frame of 320 x 240 (76800 bytes) refused, the frame is 640 x 480", "@lost",
                           "Camera Restart",
                           "Camera 1: frame of 320 x 240 (76800 bytes) refused, the frame is 640 x 480"}
            << "c1d2OK=1" << "7x1 18x1";
        // Re-sampling: the next inspected frame of the cavity detection
        // becomes its base template, set-up opens with the clamp withheld;
        // closing it gives the clamp back.
        QTest::newRow("resample") << std2(0, 0, 3) << 3 << 25 << "resample ok in0 idle w:300 setupclosed idle"
                                  << "0 1 0" << "" << 0 << 0 << QStringList{LanStr(71), LanStr(139), "Save SN 1: MV0000001"}
                                  << "c1d2OK=1" << "6x3 7x1 18x1";
        // Stopped, a mould-open edge does nothing; started, it does.
        QTest::newRow("stop and start") << std2(0, 0, 3) << 3 << 25 << "stop ok in0 w:600 start in0 idle"
                                        << "0 1 0" << "" << 1 << 0 << none << "c1d2OK=1" << "7x1 18x1";
        // Bad input from the board never lets a cycle through unchecked.
        QTest::newRow("garbage from the board")
            << std2(0, 0, 3) << 3 << 25 << "ok garbage in0 garbage idle garbage" << "0 1 0" << "" << 1 << 0 << none
            << "c1d2OK=1" << "7x1 18x1";
        QTest::newRow("stuck input") << std2(0, 0, 3) << 3 << 25 << "ok +in0 idle w:800 -in0 w:100 in0 idle"
                                     << "0 1 0 1 0" << "" << 2 << 0 << none << "c1d2OK=2" << "7x2 18x2";
        // (A debounce longer than a loaded computer's pauses: one that
        // swallows the input's changes cannot tell flapping from holding.)
        QTest::newRow("flapping faster than the debounce")
            << Edit([](WizardPara& p) { standard(p, 0, 0, 3), p.debounceTime = 5; }) << 3 << 25
            << "ok flap:1600 w:800 in0:900 idle" << "0 1 0" << "" << 1 << 0 << none << "c1d2OK=1" << "7x1 18x1";
    }

    void scenario()
    {
        QFETCH(Edit, edit);
        QFETCH(int, regions);
        QFETCH(int, fps);
        QFETCH(QString, steps);
        QFETCH(QString, words);
        QFETCH(QString, gaps);
        QFETCH(int, shots);
        QFETCH(int, fails);
        QFETCH(QStringList, records);
        QFETCH(QString, pictures);
        QFETCH(QString, relay);

        PanelScreens screens;
        CycleRig::Options o;
        o.screens = &screens;
        o.edit = edit;
        o.regionSlots = unsigned(regions);
        o.fps = fps;
        CycleRig rig(o);
        const int all0 = gAllNum[0], fail0 = gFailNum[0];
        for (const QString& s : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QString why;
            QVERIFY2(step(rig, s, &why), qPrintable(why));
        }
        const QVector<CycleRig::Entry> log = rig.outputLog();
        const QString seen = CycleRig::words(log);
        const SeenWords as = wordsAsSeen(words, seen);
        const QString& expected = as.words;
        if (seen != expected)
            for (const IoBoard::DrivenWord& e : CycleRig::board().drivenLog())
                qWarning() << "driven at" << e.ms << "ms:" << rig.logical(e.word);
        QCOMPARE(seen, expected);
        // Gaps count the pattern's words; a word left out is skipped over.
        for (const QString& g : gaps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int k = g.section(QLatin1String(">="), 0, 0).toInt();
            const double ms = g.section(QLatin1String(">="), 1).toDouble();
            QVERIFY2(k > 0 && k < as.at.size() && as.at[k] >= 0, qPrintable(g));
            int before = k - 1;
            while (before > 0 && as.at[before] < 0)
                --before;
            const int i = as.at[k], j = as.at[before];
            QVERIFY2(j >= 0 && i < log.size() && log[i].ms - log[j].ms >= ms - WindowRig::kLineDelayMs,
                     qPrintable(QStringLiteral("word %1 after %2 ms").arg(k).arg(log[i].ms - log[j].ms)));
        }
        QCOMPARE(gAllNum[0] - all0, shots);
        QCOMPARE(gFailNum[0] - fail0, fails);
        // "@lost": the loss line of camera 1, with the process's loss count.
        records.replaceInStrings(QRegularExpression(QStringLiteral("^@lost$")), LanStr(332).arg(gLost).arg(1));
        if (rig.newRecords() != records)
            qWarning() << rig.newRecords();
        QCOMPARE(rig.newRecords(), records);
        CycleRig::until([&] { return rig.pictureCounts() == pictures; }, 30000);
        QCOMPARE(rig.pictureCounts(), pictures);
        // "counts / pictures": the pictures the messages name too (linkPictures).
        const QString counts = relay.section(QLatin1String(" / "), 0, 0);
        CycleRig::until([&] { return rig.relayCounts(kTypes) == counts; }, 30000);
        QCOMPARE(rig.relayCounts(kTypes), counts);
        if (relay.contains(QLatin1String(" / ")))
            QCOMPARE(linkPictures(rig), relay.section(QLatin1String(" / "), 1));
    }
};

QTEST_MAIN(TestCycleScenarios)
#include "tst_cyclescenarios.moc"

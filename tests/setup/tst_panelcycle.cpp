// The set-up panel settling a real alarm stop: the main window in a fresh
// working folder with stored regions and templates, simulated cameras
// serving a flawed picture, the IO board on a pseudo-terminal and the test
// relay on the link. A cycle started by the mould-open input on the board
// ends NG in the alarm stop, the panel opens on the live source and its
// buttons (and the safety door on the board) settle it. Each row is a set-up
// and a list of panel actions; the oracle is the board's log of driven output
// words, the record lines, the result pictures on disk and the messages the
// relay received with the lifted alarm's method.
//
// Output words are hexadecimal, bit n = logical output n withheld or on:
// 1 clamp, 2 ejector, 4 alarm.

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/logcapture.h"
#include "cycle/cyclerig.h"
#include "cycle/statistics/countfile.h"
#include "cycle/window/mojuwizard.h"
#include "io/controlport.h"
#include "link/linkprotocol.h"
#include "platform/simcamera.h"
#include "setup/drawroiwidget.h"
#include "setup/panelrig.h"
#include "setup/templatefiles.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/passwordbox.h"
#include "ui/uiclock.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>

#include <functional>
#include <vector>

using ParaEdit = std::function<void(WizardPara&)>;
Q_DECLARE_METATYPE(ParaEdit)

namespace {

const QList<int> kTypes
    = {SendRecord, SendAlarmPic, SendTempPic, SendStatistics, SendStatisticsOnce, SendManualStop, SendCancle};

// The standard type with the mould-cavity detection only, started by the
// mould-open input after 0.3 s.
void cavityOnly(WizardPara& p)
{
    p.machineType = MachineType::Standard;
    p.enableFirstDetect = 0;
    p.trigInDelay[1] = 3;
}

DrawROIWidget& panelOf(MoJuWizard& w)
{
    return *qobject_cast<DrawROIWidget*>(w.drawROIWidget);
}

// Runs one panel action; false (with a message) when a wait ran out.
bool step(CycleRig& rig, const QString& s, QString* why)
{
    MoJuWizard& w = rig.win();
    DrawROIWidget& p = panelOf(w);
    auto need = [&](bool ok, const char* what) {
        if (!ok)
            *why = QStringLiteral("%1: %2").arg(s, QLatin1String(what));
        return ok;
    };
    const QStringList a = s.split(QLatin1Char(':'));
    const QString& op = a.first();
    const int arg = a.size() > 1 ? a[1].toInt() : -1;
    if (op == QLatin1String("ok") || op == QLatin1String("ng")) {
        rig.serve(op == QLatin1String("ng"), arg);
    } else if (op == QLatin1String("tap")) {
        // The operator picks camera `arg` out of the tiled views.
        CammerWidget* v = w.cammerWidget[arg];
        const QPoint at(v->width() / 2, v->height() / 2);
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(at), v->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v, &e);
        }
        return need(w.showCammer == arg && p.cameraCombo->currentIndex() == arg, "the camera was not picked");
    } else if (op == QLatin1String("source")) {
        p.sourceCombo->setCurrentIndex(arg);
        return need(gSource == arg, "the source did not change");
    } else if (op == QLatin1String("recheck")) {
        p.btnReCheck->click();
    } else if (op == QLatin1String("nodetect")) {
        p.noDetectButton->click();
    } else if (op == QLatin1String("notcheck")) {
        p.notCheckStopButton->click();
    } else if (op == QLatin1String("ignore")) {
        p.ignoreAlarmButton->click();
    } else if (op == QLatin1String("addtemp")) {
        p.addTempButton->click();
    } else if (op == QLatin1String("box")) {
        // The last box shown was text `arg`.
        return need(!BoxHook::messages().isEmpty() && BoxHook::messages().last() == LanStr(arg), "another box");
    } else if (op == QLatin1String("door")) {
        rig.pulse(InputIndex::SafetyDoor);
    } else if (op == QLatin1String("w")) {
        QTest::qWait(arg);
    } else if (op == QLatin1String("idle")) {
        return need(rig.atRest(), "the cycle did not come to rest");
    } else {
        *why = QStringLiteral("unknown step %1").arg(s);
        return false;
    }
    return true;
}

// The board saw allow-clamp given (logical bit 0 clear) at or after `from` ms.
bool clampGivenSince(CycleRig& rig, double from)
{
    for (const IoBoard::DrivenWord& e : CycleRig::board().drivenLog())
        if (e.ms >= from && !(rig.logical(e.word) & 1))
            return true;
    return false;
}

// The number of times the board saw allow-clamp given after it was withheld, at or after `from` ms.
int clampGivings(CycleRig& rig, double from)
{
    int n = 0;
    bool withheld = true;
    for (const IoBoard::DrivenWord& e : CycleRig::board().drivenLog()) {
        if (e.ms < from)
            continue;
        const bool w = rig.logical(e.word) & 1;
        if (withheld && !w)
            ++n;
        withheld = w;
    }
    return n;
}

// The question box `box` as a person meets it: its modal loop runs, and
// `meanwhile` runs inside it (the machine goes on beneath the box) and then
// answers it. Every box of the test is answered through `answer`, which
// notes the texts it is asked in `asked`.
int personAnswers(QDialog* box, const std::function<void(ChooseBox*)>& meanwhile, const BoxHook::Answer& answer)
{
    auto* question = static_cast<ChooseBox*>(box);
    QTimer::singleShot(0, box, [question, meanwhile] { meanwhile(question); });
    BoxHook::clear();
    const int result = box->exec();
    BoxHook::setAnswer(answer);
    return result;
}

} // namespace

class TestPanelCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        CycleRig::board();
    }
    void cleanup()
    {
        gSource = ImageSource::None;
        gisSafeDoorOpen = false;
    }

    void settled_data();
    void settled();
    void templateNotices();
    void lateAnswer_data();
    void lateAnswer();
    void endSetQuestionOverAnAlarm();
    void reDetectionOnFreshFrames_data();
    void reDetectionOnFreshFrames();
    void doorUnderQuestion_data();
    void doorUnderQuestion();
    void saveQuestionLeftOpen();

private:
    PanelRig::Screens m_screens;
};

void TestPanelCycle::settled_data()
{
    QTest::addColumn<ParaEdit>("edit");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QString>("steps"); // panel actions after the alarm stop
    QTest::addColumn<QString>("words"); // output words since the mould opened
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<QString>("relay");
    QTest::addColumn<QString>("method"); // of the lifted alarm's message, as sent
    QTest::addColumn<int>("run");        // runState afterwards, -1: still in the alarm stop

    const ParaEdit std1 = cavityOnly;

    QTest::newRow("re-detection OK") << std1 << 1 << "ok recheck idle"
                                     << "0 1 5 0" << QStringList{CycleRig::alarmLine({0})} << "c1d2NG=2"
                                     << "1x1 5x2 7x4 18x1 20x1" << QString("进行重检检测") << int(RunState::Detecting);
    QTest::newRow("re-detection NG, then OK")
        << std1 << 1 << "recheck w:300 ok recheck idle"
        << "0 1 5 0" << QStringList{CycleRig::alarmLine({0})} << "c1d2NG=2"
        << "1x1 5x2 7x5 18x1 20x1" << QString("进行重检检测") << int(RunState::Detecting);
    // The stop's NG picture waits on disk for the lift.
    QTest::newRow("re-detection NG holds") << std1 << 1 << "recheck idle"
                                           << "0 1 5" << QStringList{CycleRig::alarmLine({0})} << "c1d2NGwaiting=1"
                                           << "1x1 7x2 18x1" << QString("") << -1;
    QTest::newRow("don't detect one of two")
        << std1 << 2 << "tap:0 nodetect ok:1 recheck idle"
        << "0 1 5 0" << QStringList{CycleRig::alarmLine({0, 1}), LanStr(106).arg(1)} << "c1d2NG=1 c2d2NG=2"
        << "1x2 5x3 7x6 18x1 20x1" << QString("进行重检检测") << int(RunState::Detecting);
    QTest::newRow("don't detect all") << std1 << 2 << "nodetect idle"
                                      << "0 1 5 0" << QStringList{CycleRig::alarmLine({0, 1}), LanStr(103)}
                                      << "c1d2NG=1 c2d2NG=1"
                                      << "1x2 5x2 7x4 18x1 20x1" << QString("不检测此模解除")
                                      << int(RunState::Detecting);
    // The door rule: refused with its warning until the safety door opened
    // on the board; the door's own re-detection is still NG.
    QTest::newRow("don't detect all after the door")
        << ParaEdit([](WizardPara& p) { cavityOnly(p), p.doorClearsAlarm = 1; }) << 2
        << "nodetect box:195 door w:300 nodetect idle"
        << "0 1 5 0" << QStringList{CycleRig::alarmLine({0, 1}), LanStr(103)} << "c1d2NG=1 c2d2NG=1"
        << "1x2 5x2 7x5 18x1 20x1" << QString("不检测此模解除") << int(RunState::Detecting);
    QTest::newRow("not check and stop") << std1 << 1 << "notcheck idle"
                                        << "0 1 5 0" << QStringList{CycleRig::alarmLine({0}), LanStr(103)} << "c1d2NG=1"
                                        << "1x2 5x1 7x3 18x1 20x1" << QString("不检测此模解除")
                                        << int(RunState::Stopped);
    QTest::newRow("template from live") << std1 << 1 << "addtemp idle"
                                        << "0 1 5 0" << QStringList{CycleRig::alarmLine({0}), LanStr(109).arg(1)}
                                        << "c1d2NG=1"
                                        << "1x2 5x1 6x1 7x3 18x1 20x1" << QString("添加为模板解除")
                                        << int(RunState::Detecting);
    // Recent NG needs no password and switches the alarm output off; the
    // frame added from there is trained at End Set, the alarm stays until
    // the re-detection on the live source passes.
    QTest::newRow("template from recent NG")
        << std1 << 1 << "source:2 addtemp source:1 ok recheck idle"
        << "0 1 5 1 0" << QStringList{CycleRig::alarmLine({0}), LanStr(109).arg(1)} << "c1d2NG=2"
        << "1x2 5x2 6x1 7x4 18x1 20x1" << QString("进行重检检测") << int(RunState::Detecting);
}

void TestPanelCycle::settled()
{
    QFETCH(ParaEdit, edit);
    QFETCH(int, cameras);
    QFETCH(QString, steps);
    QFETCH(QString, words);
    QFETCH(QStringList, records);
    QFETCH(QString, pictures);
    QFETCH(QString, relay);
    QFETCH(QString, method);
    QFETCH(int, run);

    CycleRig::Options o;
    o.cameras = cameras;
    o.edit = edit;
    o.screens = &m_screens;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    DrawROIWidget& p = panelOf(w);

    rig.serve(true);
    rig.pulse(InputIndex::MouldOpen);
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }));
    QVERIFY(!p.isHidden());
    QCOMPARE(gSource, int(ImageSource::Live));

    for (const QString& s : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // An operator taps later than the board's log counts a word as
        // passing: what the alarm or the last tap drove is seen first.
        QTest::qWait(40);
        QString why;
        QVERIFY2(step(rig, s, &why), qPrintable(why));
    }

    const QVector<CycleRig::Entry> log = rig.outputLog();
    QCOMPARE(CycleRig::words(log), words);
    if (rig.newRecords() != records)
        qWarning() << rig.newRecords();
    QCOMPARE(rig.newRecords(), records);
    if (run < 0) {
        QCOMPARE(w.cycle().state().showState, int(ShowState::AlarmStop));
        QVERIFY(!p.isHidden());
    } else {
        QVERIFY(w.cycle().state().showState != ShowState::AlarmStop);
        QVERIFY(p.isHidden());
        QCOMPARE(gSource, int(ImageSource::None));
        QCOMPARE(w.cycle().state().runState, run);
    }
    CycleRig::until([&] { return rig.pictureCounts() == pictures; }, 5000);
    QCOMPARE(rig.pictureCounts(), pictures);
    CycleRig::until([&] { return rig.relayCounts(kTypes) == relay; }, 5000);
    QCOMPARE(rig.relayCounts(kTypes), relay);
    for (const TestRelay::Frame& f : rig.relay().frames)
        if (f.type == SendCancle)
            QCOMPARE(QJsonDocument::fromJson(f.body).object().value("method").toString(), method);
}

// The template library's files and link notices with the relay connected:
// a full library of five giving up a left-over template7.bmp (deleted and
// named without extension) for its last slot, the shown template deleted,
// then the library emptied down to the base file.
void TestPanelCycle::templateNotices()
{
    CycleRig::Options o;
    o.edit = [](WizardPara& p) {
        cavityOnly(p);
        p.templateCount = 5;
    };
    o.screens = &m_screens;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    DrawROIWidget& p = panelOf(w);
    CammerWidget& v = *w.cammerWidget[0];
    w.SlotAdjustArea();
    QCOMPARE(w.editDetect, 1);
    const QString base = TemplateFiles::FilePath(0, 1, 0);
    for (int s : {1, 2, 3, 4, 7}) {
        QVERIFY(QFile::copy(base, TemplateFiles::FilePath(0, 1, s)));
        QFile f(TemplateFiles::FilePath(0, 1, s));
        QVERIFY(f.open(QIODevice::ReadWrite));
        const int age = s == 7 ? 500 : 100 - s;
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
    }
    v.LoadTemplates(1);
    QCOMPARE(v.validTemplates[1], 5);

    std::vector<unsigned char> frame(size_t(gColorLen), 210);
    v.PutRecentNg(1, frame.data());
    p.sourceCombo->setCurrentIndex(ImageSource::RecentNg);
    p.addTempButton->click();
    QVERIFY(!QFile::exists(TemplateFiles::FilePath(0, 1, 7)));

    p.sourceCombo->setCurrentIndex(ImageSource::Template);
    p.nextPictureButton->click();
    QCOMPARE(v.shownTemplate, 1);
    p.deleteTempButton->click();
    p.SlotTempDeleteAll();
    QCOMPARE(QDir(TemplateFiles::Folder(0, 1)).entryList({"template*"}, QDir::Files), QStringList{"template0.bmp"});
    QCOMPARE(rig.newRecords(), (QStringList{LanStr(109).arg(1), LanStr(70).arg(1).arg(2), LanStr(71)}));

    // Deleted: camera, detection and name of each file, in order.
    auto deleted = [&] {
        QStringList out;
        for (const TestRelay::Frame& f : rig.relay().frames)
            if (f.type == SendDelTempPic) {
                const QUrlQuery q(QString::fromUtf8(f.body));
                out << QStringLiteral("%1 %2 %3")
                           .arg(q.queryItemValue("cameraId"), q.queryItemValue("detectId"),
                                q.queryItemValue("template"));
            }
        return out;
    };
    const QStringList expected{"1 2 template7", "1 2 template1.bmp", "1 2 template2.bmp", "1 2 template3.bmp",
                               "1 2 template4.bmp"};
    CycleRig::until([&] { return deleted() == expected; }, 5000);
    QCOMPARE(deleted(), expected);
    QStringList added;
    for (const TestRelay::Frame& f : rig.relay().frames)
        if (f.type == SendTempPic)
            added << QString::fromUtf8(f.body);
    QCOMPARE(added, QStringList{QFileInfo(TemplateFiles::FilePath(0, 1, 4)).absoluteFilePath()});
    // The adding's record line (the first record since the rig was ready)
    // goes out before the slot is chosen (the left-over file deleted) and
    // before the new file is reported.
    QStringList order;
    for (const TestRelay::Frame& f : rig.relay().frames)
        if (f.type == SendRecord || f.type == SendDelTempPic || f.type == SendTempPic)
            order << QString::number(f.type);
    QCOMPARE(order.mid(0, 3),
             (QStringList{QString::number(SendRecord), QString::number(SendDelTempPic), QString::number(SendTempPic)}));
}

void TestPanelCycle::lateAnswer_data()
{
    QTest::addColumn<QString>("button"); // the panel action, after the steps before it
    QTest::addColumn<int>("text");       // the question's text
    QTest::addColumn<bool>("stuck");     // a part is stuck in the next cycle (it is NG)
    QTest::addColumn<bool>("inNewStop"); // YES in the next cycle's alarm stop, else at the next opening
    QTest::addColumn<bool>("password");  // the action's password box is the one left open

    const struct {
        const char* name;
        const char* button;
        int text;
    } questions[] = {
        {"don't detect all", "nodetect", 102},
        {"don't detect one", "tap:0 nodetect", 105},
        {"not check and stop", "notcheck", 102},
        {"ignore alarm points", "tap:0 ignore", 113},
    };
    for (const auto& q : questions) {
        QTest::addRow("%s, YES at the next opening", q.name) << q.button << q.text << false << false << false;
        QTest::addRow("%s, YES at the next opening, part stuck", q.name)
            << q.button << q.text << true << false << false;
        QTest::addRow("%s, YES in the next cycle's alarm stop", q.name) << q.button << q.text << true << true << false;
    }
    // The password entered at the next opening.
    QTest::newRow("don't detect all, its password") << "nodetect" << 356 << false << false << true;
    QTest::newRow("ignore alarm points, its password") << "tap:0 ignore" << 356 << true << false << true;
}

// A question of the alarm page left open while the operator takes the part
// out: the safety door's re-detection lifts the alarm, the mould closes and
// opens again, and only then YES. The question belonged to the alarm stop
// that ended: it closed itself as a NO when that stop ended, the board kept
// allow-clamp withheld over the new opening until that cycle's own
// inspection (for good with a part stuck in it), and nothing of the action
// was done. Asked in the real modal loop, YES is pressed at the next opening
// if the box is still there; answered by the hook (a box answered without its
// loop), YES comes in the new cycle's alarm stop, another stop than the one
// asked about.
void TestPanelCycle::lateAnswer()
{
    QFETCH(QString, button);
    QFETCH(int, text);
    QFETCH(bool, stuck);
    QFETCH(bool, inNewStop);
    QFETCH(bool, password);

    CycleRig::Options o;
    o.cameras = 2;
    // A long count-down: YES at the opening comes well before the inspection.
    o.edit = [password](WizardPara& p) {
        cavityOnly(p);
        p.trigInDelay[1] = 15;
        p.isPswUsed = p.pswNoDetect = p.pswIgnoreAlarmPoint = password ? 1 : 0;
    };
    o.screens = &m_screens;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    DrawROIWidget& p = panelOf(w);
    IoBoard& board = CycleRig::board();
    LogCapture log;

    w.userLevel = UserLevel::Unlogged;
    rig.serve(true);
    rig.pulse(InputIndex::MouldOpen);
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }));
    const QStringList buttonSteps = button.split(QLatin1Char(' '));
    for (const QString& st : buttonSteps.mid(0, buttonSteps.size() - 1)) {
        QString why;
        QVERIFY2(step(rig, st, &why), qPrintable(why));
    }

    double opening = -1, counting = -1;
    bool asked = false, openAtYes = false;
    QString failure;
    auto machine = [&] {
        asked = true;
        rig.serve(false);
        rig.pulse(InputIndex::SafetyDoor);
        if (!CycleRig::until(
                [&] { return w.cycle().state().showState != ShowState::AlarmStop && (rig.outputs() & 1) == 0; })) {
            failure = QStringLiteral("the door's re-detection did not lift the alarm");
            return;
        }
        QTest::qWait(200);
        if (stuck)
            rig.serve(true);
        opening = board.now();
        rig.pulse(InputIndex::MouldOpen);
        if (!CycleRig::until(
                [&] { return w.detectTimer[1]->isActive() || w.cycle().state().showState == ShowState::AlarmStop; })) {
            failure = QStringLiteral("the next cycle did not start");
            return;
        }
        counting = board.now();
        if (inNewStop && !CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }))
            failure = QStringLiteral("the next cycle did not stop in the alarm");
    };
    BoxHook::setAnswer([&](QDialog* box, const QString& message) {
        if (message != (text == 105 ? LanStr(text).arg(1) : LanStr(text)))
            return 1;
        if (inNewStop) {
            machine();
            return 1;
        }
        QTimer::singleShot(0, box, [&, box] {
            machine();
            openAtYes = box->isVisible();
            if (!openAtYes)
                return;
            if (auto* pb = qobject_cast<PasswordBox*>(box)) {
                pb->passwordEdit->setText(PasswordBox::adminForm(QStringLiteral("6482"), true, UiClock::now()));
                pb->accept();
            } else {
                static_cast<ChooseBox*>(box)->yesButton->click();
            }
        });
        return box->QDialog::exec();
    });
    const QString last = buttonSteps.last();
    ColorButton* b = last == QLatin1String("nodetect")   ? p.noDetectButton
                     : last == QLatin1String("notcheck") ? p.notCheckStopButton
                                                         : p.ignoreAlarmButton;
    b->click();
    BoxHook::setAnswer(1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(asked);
    QVERIFY(opening >= 0);

    // The next cycle's inspection: the last moment its count-down was seen running.
    QVERIFY(counting >= opening);
    QVERIFY(CycleRig::until([&] {
        if (!w.detectTimer[1]->isActive())
            return true;
        counting = board.now();
        return false;
    }));
    QVERIFY(rig.atRest());
    const double until = stuck ? board.now() : counting;

    // Allow-clamp withheld from the opening's word on, up to the inspection
    // (with a part stuck, to the end).
    bool withheld = false;
    for (const IoBoard::DrivenWord& e : board.drivenLog()) {
        if (e.ms < opening || e.ms > until)
            continue;
        const bool clamp = rig.logical(e.word) & 1;
        if (clamp)
            withheld = true;
        else if (withheld)
            QFAIL(qPrintable(QStringLiteral("allow-clamp given %1 ms after the opening, before the inspection")
                                 .arg(e.ms - opening, 0, 'f', 0)));
    }
    QVERIFY(withheld);
    // No record line but the alarm stops' own: nothing of the action was done.
    for (const QString& line : rig.newRecords())
        QCOMPARE(line, CycleRig::alarmLine({0, 1}));
    if (stuck) {
        QCOMPARE(w.cycle().state().showState, int(ShowState::AlarmStop));
        QCOMPARE(rig.outputs() & 1, 1);
    } else {
        QCOMPARE(w.cycle().state().runState, int(RunState::Detecting));
        QVERIFY(w.cycle().state().showState != ShowState::AlarmStop);
        QCOMPARE(rig.outputs() & 1, 0);
    }
    // The box was gone at the next opening, and the log says why.
    QVERIFY(!openAtYes);
    QCOMPARE(log.matching(QStringLiteral("alarm stop it was asked in ended")).size(), 1);
}

// End Set's "save the changes?" left open while the machine runs: a mould
// found NG meanwhile stops in the alarm and turns the panel into its alarm
// page. The question closes itself as a NO, End Set ends there: the alarm
// stop holds with the clamp withheld, nothing is committed.
void TestPanelCycle::endSetQuestionOverAnAlarm()
{
    CycleRig::Options o;
    o.cameras = 1;
    o.edit = cavityOnly;
    o.screens = &m_screens;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    DrawROIWidget& p = panelOf(w);
    CammerWidget& v = *w.cammerWidget[0];
    LogCapture log;

    w.SlotAdjustArea();
    QCOMPARE(w.cycle().state().showState, int(ShowState::Setup));
    const int regions = v.pSingleton->roiCount[1];
    v.pSingletonEdit->roiCount[1] = regions - 1; // an edit: the last region deleted

    bool openAtYes = false;
    BoxHook::setAnswer([&](QDialog* box, const QString& message) {
        if (message != LanStr(72))
            return 1;
        rig.yesUnderNewAlarmStop(box, &openAtYes);
        return box->QDialog::exec();
    });
    p.endSetButton->click();
    BoxHook::setAnswer(1);

    QVERIFY(rig.atRest());
    QCOMPARE(w.cycle().state().showState, int(ShowState::AlarmStop));
    QVERIFY(!p.isHidden());
    QCOMPARE(gSource, int(ImageSource::Live));
    QCOMPARE(rig.outputs() & 1, 1);
    QCOMPARE(v.pSingleton->roiCount[1], regions);
    QCOMPARE(rig.newRecords(), QStringList{CycleRig::alarmLine({0})});
    QVERIFY(!openAtYes);
    QCOMPARE(log.matching(QStringLiteral("ended while it was open")).size(), 1);
}

// A re-detection inspects, for each camera, a frame taken after the event
// that asked for it. A camera streams an OK frame and then stops sending
// (it hangs) while a part lands in the mould: the door's re-detection, the
// alarm page's "Re-detected" and the ejector-back input's re-detection (semi-
// automatic) each wait for a fresh frame with the stop holding; at the
// bound of a detection's wait the camera is taken for lost and restarted,
// and the re-detection sees the part: the stop holds and the board never
// sees allow-clamp. With the camera streaming the re-detection lifts the
// alarm as ever.
void TestPanelCycle::reDetectionOnFreshFrames_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<bool>("stalled");
    for (const char* by : {"door", "button", "ejector"}) {
        QTest::addRow("%s, camera silent after an OK frame", by) << QString(by) << true;
        QTest::addRow("%s, camera streaming", by) << QString(by) << false;
    }
}

void TestPanelCycle::reDetectionOnFreshFrames()
{
    QFETCH(QString, by);
    QFETCH(bool, stalled);
    CycleRig::Options o;
    o.edit = [by](WizardPara& p) {
        cavityOnly(p);
        p.semiAuto = by == "ejector" ? 1 : 0;
    };
    o.screens = &m_screens;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    DrawROIWidget& p = panelOf(w);
    IoBoard& board = CycleRig::board();

    rig.serve(true);
    rig.pulse(InputIndex::MouldOpen);
    if (by == "ejector")
        rig.pulse(InputIndex::EjectorBack);
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }));
    rig.serve(false); // the part taken out: the camera shows it
    if (stalled) {
        QVERIFY(SimCamera::instance().stall(CycleRig::serial(0)));
        QTest::qWait(300); // the frames on their way
        rig.serve(true);   // a part lands unseen
    }
    const int lost = gLost;
    const double from = board.now();
    if (by == "door")
        rig.pulse(InputIndex::SafetyDoor);
    else if (by == "ejector")
        rig.pulse(InputIndex::EjectorBack);
    else
        p.btnReCheck->click();

    if (!stalled) {
        QVERIFY(CycleRig::until([&] { return w.cycle().state().showState != ShowState::AlarmStop; }));
        QVERIFY(rig.atRest());
        QCOMPARE(CycleRig::words(rig.outputLog()), QStringLiteral("0 1 5 0"));
        QCOMPARE(w.cycle().state().runState, int(RunState::Detecting));
        return;
    }
    const QStringList expected{CycleRig::alarmLine({0}), LanStr(332).arg(lost + 1).arg(1),
                               QStringLiteral("Camera Restart")};
    QVERIFY2(CycleRig::until([&] { return rig.newRecords().size() >= 3; }, 30000),
             qPrintable(rig.newRecords().join(" | ")));
    QVERIFY(CycleRig::until([&] { return !w.cycle().reDetectWaiting(); }, 30000));
    QVERIFY(rig.atRest());
    QCOMPARE(rig.newRecords(), expected);
    QCOMPARE(w.cycle().state().showState, int(ShowState::AlarmStop));
    QVERIFY(!clampGivenSince(rig, from));
    QCOMPARE(rig.outputs() & 5, 5);
}

// A door edge under each question of the alarm page, with and without
// unsaved set-up edits. The open box keeps its words and its answer acts on
// them alone; the door's re-detection (of a mould with the part still in
// it) gives no allow-clamp; the edits are asked about once, after the open
// question, and saved on YES.
void TestPanelCycle::doorUnderQuestion_data()
{
    QTest::addColumn<QString>("button"); // the panel actions that ask
    QTest::addColumn<int>("text");       // the question
    QTest::addColumn<bool>("edits");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("action"); // the record line of the action, -1 none

    const struct {
        const char* name;
        const char* button;
        int text;
        int action;
    } questions[] = {
        {"don't detect, all views", "nodetect", 102, 103},
        {"don't detect, camera 1", "tap:0 nodetect", 105, 106},
        {"ignore alarm points", "tap:0 ignore", 113, 114},
        {"add as template", "tap:0 addtemp", 108, 109},
    };
    for (const auto& q : questions) {
        QTest::addRow("%s, edits, YES", q.name) << q.button << q.text << true << true << q.action;
        QTest::addRow("%s, edits, NO", q.name) << q.button << q.text << true << false << -1;
        QTest::addRow("%s, no edits, YES", q.name) << q.button << q.text << false << true << q.action;
    }
}

void TestPanelCycle::doorUnderQuestion()
{
    QFETCH(QString, button);
    QFETCH(int, text);
    QFETCH(bool, edits);
    QFETCH(bool, yes);
    QFETCH(int, action);

    CycleRig::Options o;
    o.cameras = 2;
    o.edit = cavityOnly;
    o.screens = &m_screens;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    DrawROIWidget& p = panelOf(w);
    IoBoard& board = CycleRig::board();
    CammerWidget& v = *w.cammerWidget[0];

    rig.serve(true);
    rig.pulse(InputIndex::MouldOpen);
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }));
    const QStringList steps = button.split(QLatin1Char(' '));
    for (const QString& st : steps.mid(0, steps.size() - 1)) {
        QString why;
        QVERIFY2(step(rig, st, &why), qPrintable(why));
    }
    const int regions = v.pSingleton->roiCount[1];
    if (edits)
        v.pSingletonEdit->roiCount[1] = regions - 1; // the last region deleted, not saved

    const QString question = text == 105 ? LanStr(text).arg(1) : LanStr(text);
    const double from = board.now();
    QStringList asked;
    QString wordsAtAnswer;
    bool givenUnderBox = true;
    BoxHook::Answer answer;
    answer = [&](QDialog* box, const QString& message) {
        asked << message;
        if (message != question)
            return 1; // the edits' question (and any other): YES
        return personAnswers(
            box,
            [&](ChooseBox* q) {
                // The operator opens and closes the door under the question.
                rig.pulse(InputIndex::SafetyDoor);
                QTest::qWait(600);
                wordsAtAnswer = q->message;
                givenUnderBox = clampGivenSince(rig, from);
                (yes ? q->yesButton : q->noButton)->click();
            },
            answer);
    };
    BoxHook::setAnswer(answer);
    ColorButton* b = steps.last() == QLatin1String("nodetect") ? p.noDetectButton
                     : steps.last() == QLatin1String("ignore") ? p.ignoreAlarmButton
                                                               : p.addTempButton;
    b->click();
    QCOMPARE(wordsAtAnswer, question);
    QVERIFY(!givenUnderBox);
    // The door's turn after the question: its question about the edits.
    if (edits)
        QVERIFY(CycleRig::until([&] { return asked.contains(LanStr(72)); }));
    QVERIFY(CycleRig::until([&] { return !w.cycle().reDetectWaiting(); }));
    QVERIFY(rig.atRest());
    BoxHook::setAnswer(1);

    // The action of the words shown, on YES only, and no other.
    for (int line : {103, 106, 114, 109})
        QCOMPARE(rig.newRecords().contains(line == 103 ? LanStr(line) : LanStr(line).arg(1)), line == action);
    // The edits: one question of their own, after the open one; saved on its YES.
    QCOMPARE(asked.count(LanStr(72)), edits ? 1 : 0);
    if (edits)
        QVERIFY(asked.indexOf(LanStr(72)) > asked.indexOf(question));
    QCOMPARE(v.pSingleton->roiCount[1], edits ? regions - 1 : regions);
    // Only "don't detect this mould" for every camera lets the mould go.
    const bool lifted = text == 102 && yes;
    QCOMPARE(w.cycle().state().showState == ShowState::AlarmStop, !lifted);
    QCOMPARE(clampGivenSince(rig, from), lifted);
}

// The door's question about unsaved edits left open 10 s (the part taken
// out meanwhile): the poll goes on beneath it, no camera is taken for lost
// and none restarted. YES: the re-detection on the saved parameters is OK,
// the clamp is given once and the next cycle runs.
void TestPanelCycle::saveQuestionLeftOpen()
{
    CycleRig::Options o;
    o.edit = cavityOnly;
    o.screens = &m_screens;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    IoBoard& board = CycleRig::board();
    CammerWidget& v = *w.cammerWidget[0];

    rig.serve(true);
    rig.pulse(InputIndex::MouldOpen);
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }));
    const int regions = v.pSingleton->roiCount[1];
    v.pSingletonEdit->roiCount[1] = regions - 1;
    rig.serve(false);

    const int lost = gLost;
    const int shots = gAllNum[0];
    const double from = board.now();
    bool answered = false, lostMeanwhile = true, givenMeanwhile = true;
    QStringList recordsMeanwhile;
    BoxHook::Answer answer;
    answer = [&](QDialog* box, const QString& message) {
        if (message != LanStr(72))
            return 1;
        return personAnswers(
            box,
            [&](ChooseBox* q) {
                QTest::qWait(10000);
                lostMeanwhile = gLost != lost || gisLost;
                givenMeanwhile = clampGivenSince(rig, from);
                recordsMeanwhile = rig.newRecords();
                answered = true;
                q->yesButton->click();
            },
            answer);
    };
    BoxHook::setAnswer(answer);
    rig.pulse(InputIndex::SafetyDoor);
    QVERIFY(CycleRig::until([&] { return answered; }, 60000));
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState != ShowState::AlarmStop; }));
    BoxHook::setAnswer(1);
    QVERIFY(rig.atRest());

    QVERIFY(!lostMeanwhile);
    QVERIFY(!givenMeanwhile);
    QCOMPARE(recordsMeanwhile, QStringList{CycleRig::alarmLine({0})});
    QCOMPARE(v.pSingleton->roiCount[1], regions - 1);
    QCOMPARE(clampGivings(rig, from), 1);
    QCOMPARE(gLost, lost);
    // The next cycle runs: withheld at its opening, given by its decision.
    const double next = board.now();
    rig.pulse(InputIndex::MouldOpen);
    QVERIFY(rig.atRest());
    QCOMPARE(gAllNum[0], shots + 1);
    QCOMPARE(clampGivings(rig, next), 1);
    QCOMPARE(rig.outputs() & 1, 0);
    QVERIFY(!rig.newRecords().contains(QStringLiteral("Camera Restart")));
}

QTEST_MAIN(TestPanelCycle)
#include "tst_panelcycle.moc"

/*
 * Builds a simulated inspection machine around a real MoJuWizard window and lets a test drive and
 * observe it. The constructor first writes pictures, camera settings, parameters and regions into
 * a fresh folder, and only then creates the link, the relay and the window. A test acts through
 * camera pictures and board inputs, and reads the effects from the board's output log, the
 * operation records, the relay frames and the pictures on disk. The board, SimCamera, gpWPara and
 * gpNet are shared by the whole process, so only one rig may exist at a time. Waiting runs the Qt
 * event loop, so the window keeps working meanwhile.
 */
#include "cycle/cyclerig.h"

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/freeport.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/window/screenfactory.h"
#include "cycle/windowrig.h"
#include "io/controlport.h"
#include "link/network.h"
#include "platform/simcamera.h"
#include "store/cammersingleton.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"
#include "vision/cameraglobals.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace {

// Frame size shared by the pictures, cameras.ini and the view scales in writeRegions. The boxes
// below are in these pixels and must stay inside the frame.
constexpr int kW = 640, kH = 480;

// Image boxes of the regions: positioning, then the two defect regions, and
// where the NG picture carries a flaw in each defect region.
const cv::Rect kPosition(210, 150, 220, 180);
// Both boxes lie inside kPosition and do not overlap: x 220 to 309 and 330 to 419. Each flaw sits
// at the centre of its box, e.g. 220 + 90 / 2 = 265.
const cv::Rect kDefect[2] = {{220, 160, 90, 160}, {330, 160, 90, 160}};
const cv::Point kFlaw[2] = {{265, 240}, {375, 240}};

void saveGray(const cv::Mat& m, const QString& file)
{
    QImage img(m.cols, m.rows, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads its lines to four bytes and a Mat may have a different
    // stride.
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(img.scanLine(y), m.ptr(y), size_t(m.cols));
    QDir().mkpath(QFileInfo(file).path());
    img.save(file, "BMP");
}

int toView(int image, double scale)
{
    return int(std::lround(image * scale));
}

} // namespace

IoBoard& CycleRig::board()
{
    // Created on the first call and never deleted, so the pseudo-terminal path written into each
    // rig's settings stays valid. Without a pseudo-terminal the process ends here.
    static IoBoard* b = [] {
        auto* board = new IoBoard;
        if (!board->start())
            qFatal("no pseudo-terminal: %s", qPrintable(board->errorString()));
        return board;
    }();
    return *b;
}

QString CycleRig::serial(int c)
{
    // The same text goes into cameras.ini and to SimCamera::servePicture, which is how a served
    // picture finds its camera. Camera 0 gives MV0000001.
    return QStringLiteral("MV000000%1").arg(c + 1);
}

void CycleRig::cavityOnly(WizardPara& p)
{
    p.machineType = MachineType::Standard;
    p.enableFirstDetect = 0;
    p.trigInDelay[1] = 3;
}

CycleRig::CycleRig(const Options& o) : m_cameras(o.cameras)
{
    IoBoard& b = board();
    b.setInputs(o.startInputs);
    // The port is picked before the settings are written, because the link server reads it from
    // there and the relay later connects to the same number.
    const quint16 port = freePort();
    m_tf = std::make_unique<TestFolder>(
        QStringLiteral("[io]\nserialDevice=%1\n[link]\nport=%2\n").arg(b.slavePath()).arg(port));
    StoreTemplates::layOut(m_tf->path());
    CycleAssets::layOut(m_tf->path());
    Skin::writeSkinImages(m_tf->file(QStringLiteral("images")));
    writePictures(kW, kH);
    QByteArray cams = QByteArray("[bus]\nsdk = ") + o.sdk + "\n";
    // The arguments follow the placeholder numbers, not the order in the text: the picture path is
    // %5 and the frame rate %6, although fps is written first.
    for (int c = 0; c < o.cameras; ++c)
        cams += QStringLiteral("[camera%1]\nserial = %2\nwidth = %3\nheight = %4\nfps = %6\nimages = %5\n")
                    .arg(c + 1)
                    .arg(serial(c))
                    .arg(kW)
                    .arg(kH)
                    .arg(m_tf->file(QStringLiteral("ok.bmp")))
                    .arg(o.fps)
                    .toUtf8();
    m_tf->write("cameras.ini", cams);
    SimCamera::instance().reset();
    SetCameraPause([](int) {});
    SystemActions::clearRecorded();

    StartupStores::openDatabases();
    StartupStores::loadParameters();
    WizardPara& p = *gpWPara;
    // The engine's settings the pictures are made for; the link on.
    p.rotationAngle = 5;
    p.maxOffset = 30;
    p.filterSize = 3;
    p.alarmArea = 20;
    p.minSpot = 3;
    p.diffMultiplier = 1;
    p.cntNetEnable = 1;
    p.ngRecordCount = 5;
    p.okRecordCount = 5;
    p.saveProductOkRecord = 1;
    p.debounceTime = 0;
    p.inputTimeout = 0;
    p.screenSound = 0;
    std::fill(std::begin(p.outInitState), std::end(p.outInitState), 0);
    // The test's edit comes after the defaults so that it can override them, and before the save
    // so that the window gets the result.
    if (o.edit)
        o.edit(p);
    // Copied after the edit, so a machine type chosen by the test is the pending one as well.
    p.machineTypePending = p.machineType;
    p.SaveDatatoFile();
    writeRegions(o.cameras, o.regionSlots, o.groups);
    StartupStores::closeDatabases();
    // The edited objects are dropped once saved, so later code cannot run on leftovers in memory.
    // Until gpWPara is set again, logical() takes every output as idle at 0.
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = gpWParaBak = nullptr;

    if (o.beforeStart)
        o.beforeStart(m_tf->path());

    // The test relay sends no heartbeat: a run on a busy machine may outlast
    // the link's limit of silence, which would restart the link mid-run.
    CNT_Net::tuning().heartbeatLimitMs = 30 * 60 * 1000;
    // The rig owns this global and deletes it in the destructor. The heartbeat limit is set before
    // it exists, and the relay connects after it.
    gpNet = new CNT_Net;
    m_relay = std::make_unique<TestRelay>();
    m_relay->connectTo(port);
    BoxHook::setAnswer([](QDialog*, const QString&) { return 1; });
    ScreenFactory::install(o.screens);
    if (!o.settle) {
        // The board drives everything idle before the start, as after a
        // power-up (a port left from an earlier window drives its last word).
        if (gpControlIO) {
            gpControlIO->IOResetAllOut();
            gpControlIO->IOFlashOut();
        }
        until([&] { return board().driven() == 0; }, 30000);
        // Marked before the window exists, so the first log entry is the idle word and every
        // start-up change follows it.
        markLog();
        m_recordBase = WindowRig::records().size();
        m_win = std::make_unique<MoJuWizard>();
        return;
    }
    m_win = std::make_unique<MoJuWizard>();
    until([&] { return m_relay->isConnected() && gpNet->connected; }, 30000);
    // Without a camera the window uses its no-camera views.
    const int views = o.cameras > 0 ? o.cameras : kNoCameraViews;
    until([&] { return numCamera == views && (board().driven() & 1) == 0; }, 60000);
    m_win->StartDetect();
    // With cutEjectorWhenClamp the resting word is 2, that is bit 1 alone; otherwise no bit is
    // set.
    until([&] { return outputs() == (gpWPara->cutEjectorWhenClamp ? 2 : 0); }, 30000);
    QTest::qWait(100);
    // The start-up's own messages are all at the relay before counting starts.
    until([&] { return gpNet->queuedCount() == 0; }, 30000);
    // Records, relay frames and output log get their starting points together, so that a test sees
    // only what it caused itself.
    m_recordBase = WindowRig::records().size();
    m_relay->frames.clear();
    markLog();
}

CycleRig::~CycleRig()
{
    // The window goes first, while the link, the screen factory and the folder it worked with
    // still exist. The board outlives the rig, so its inputs are cleared for the next one.
    WindowRig::release(m_win);
    ScreenFactory::install(nullptr);
    m_relay.reset();
    delete gpNet;
    gpNet = nullptr;
    board().setInputs(0);
    m_tf.reset();
}

QString CycleRig::folder() const
{
    return m_tf->path();
}

void CycleRig::writePictures(int w, int h)
{
    cv::Mat part(h, w, CV_8UC1, cv::Scalar(40));
    cv::rectangle(part, cv::Rect(190, 130, 260, 220), cv::Scalar(150), cv::FILLED);
    // The fixed seed draws the same blobs in every run, which give the otherwise flat part some
    // texture.
    cv::RNG rng(7);
    for (int i = 0; i < 40; ++i)
        cv::circle(part, cv::Point(rng.uniform(200, 440), rng.uniform(140, 340)), rng.uniform(4, 16),
                   cv::Scalar(rng.uniform(60, 230)), cv::FILLED);
    cv::GaussianBlur(part, part, cv::Size(5, 5), 1.2);
    saveGray(part, m_tf->file(QStringLiteral("ok.bmp")));
    // The NG picture differs from the OK one only by the two bright discs, drawn after the blur so
    // that their edges stay sharp.
    cv::Mat flawed = part.clone();
    for (const cv::Point& f : kFlaw)
        cv::circle(flawed, f, 9, cv::Scalar(250), cv::FILLED);
    saveGray(flawed, m_tf->file(QStringLiteral("ng.bmp")));
    // The templates are the OK picture itself, written for all 64 camera and detection pairs
    // whatever the options use.
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 8; ++d)
            saveGray(part, m_tf->file(QStringLiteral("cammer%1%2/template0.bmp").arg(c + 1).arg(d + 1)));
}

void CycleRig::writeRegions(int cameras, unsigned regionSlots, const int groups[2])
{
    // The store keeps view pixels of the full-size view: the display scales
    // the window will compute from the screen and this frame size.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double sx = double(screen.width()) / kW, sy = double(screen.height()) / kH;
    // QRect takes its bottom-right corner as inclusive, hence the - 1. On a 1280 by 960 screen
    // both scales are 2, so kPosition runs from x 420 to 429 * 2 = 858.
    auto rect = [&](const cv::Rect& r) {
        return QRect(QPoint(toView(r.x, sx), toView(r.y, sy)),
                     QPoint(toView(r.x + r.width - 1, sx), toView(r.y + r.height - 1, sy)));
    };
    for (int c = 0; c < cameras; ++c) {
        std::unique_ptr<CammerSingleton> s(new CammerSingleton(c));
        for (int d = 0; d < 8; ++d) {
            if (!(regionSlots & (1u << d)))
                continue;
            // Appends one region to slot d and returns its index, which the defect regions need
            // for their output group. roiCavity is indexed by region alone, so each slot writes
            // the same entries.
            auto add = [&](int func, const cv::Rect& box, int p1, int p2, int p3) {
                const int j = s->roiCount[d]++;
                s->roiKind[d][j] = RoiKind::Rect;
                s->roiFunction[d][j] = func;
                s->roiParam1[d][j] = p1;
                s->roiParam2[d][j] = p2;
                s->roiParam3[d][j] = p3;
                s->roiRect[d][j].rect = rect(box);
                return j;
            };
            add(RoiFunc::Position, kPosition, 5, 0, 0);
            for (int i = 0; i < 2; ++i)
                s->roiCavity[add(RoiFunc::Defect, kDefect[i], 3, 30, 20)] = groups[i];
        }
        s->SaveDatatoFile();
    }
}

void CycleRig::serve(bool ng, int c)
{
    for (int i = 0; i < m_cameras; ++i)
        if (c < 0 || c == i)
            SimCamera::instance().servePicture(serial(i), ng ? m_tf->file(QStringLiteral("ng.bmp")) : QString());
    // The newest frame of every camera shows the picture before a detection takes it.
    QTest::qWait(150);
}

void CycleRig::pulse(int j, int holdMs)
{
    // The check that the window saw the input comes after the hold, so the input stays on for at
    // least holdMs. A missed input only logs a warning and the test goes on.
    setInput(j, true, false);
    QTest::qWait(holdMs);
    if (m_win && !WindowRig::inputSeen(*m_win, j, true))
        qWarning("input %d on not seen by the window", j + 1);
    setInput(j, false);
}

void CycleRig::setInput(int j, bool on, bool waitSeen)
{
    IoBoard& b = board();
    b.setInputs(on ? (b.inputs() | (1 << j)) : (b.inputs() & ~(1 << j)));
    if (waitSeen && m_win && !WindowRig::inputSeen(*m_win, j, on))
        qWarning("input %d at %d not seen by the window", j + 1, int(on));
}

int CycleRig::logical(int driven) const
{
    int idle = 0;
    if (gpWPara)
        for (int i = 0; i < 9; ++i)
            if (gpWPara->outInitState[i])
                idle |= 1 << i;
    // A bit is set where the output differs from its idle level. With outInitState[1] set, a
    // driven 2 reads as 0 and a driven 0 as 2.
    return (driven ^ idle) & 0x1FF;
}

void CycleRig::inOneCall(const std::function<void()>& action)
{
    // Both times come from the board's clock, as do those of the driven words, so outputLog can
    // compare them directly.
    const double from = board().now();
    action();
    m_calls.append({from, board().now()});
}

void CycleRig::markLog()
{
    m_calls.clear();
    IoBoard& b = board();
    b.clearLog();
    // The board logs changes only, so the word already driven is kept apart as the first entry.
    m_logStart = b.now();
    m_logFirst = outputs();
}

QVector<CycleRig::Entry> CycleRig::outputLog(double settleMs) const
{
    QVector<Entry> raw{{m_logStart, m_logFirst}};
    for (const IoBoard::DrivenWord& w : board().drivenLog())
        raw.append({w.ms, logical(w.word)});
    QVector<Entry> out;
    // Tells whether a word both began and ended within one recorded call. Its end may trail the
    // call by settleMs, as the board can receive the change late.
    auto inCall = [&](double from, double to) {
        for (const auto& c : m_calls)
            if (from >= c.first && to <= c.second + settleMs)
                return true;
        return false;
    };
    for (int i = 0; i < raw.size(); ++i) {
        // The last word has no successor and is always kept, however new it is, so let the outputs
        // rest before reading the log.
        const bool passing = i + 1 < raw.size()
                             && (raw[i + 1].ms - raw[i].ms < settleMs || inCall(raw[i].ms, raw[i + 1].ms));
        if (passing)
            continue;
        // Dropping a passing word can leave two equal neighbours. With 0 at 0 ms, 1 at 100 and 0
        // at 105, the 1 is dropped and the second 0 merges into the first.
        if (out.isEmpty() || out.last().word != raw[i].word)
            out.append(raw[i]);
    }
    return out;
}

QString CycleRig::words(const QVector<Entry>& log)
{
    QStringList w;
    for (const Entry& e : log)
        w << QString::number(e.word, 16);
    return w.join(QLatin1Char(' '));
}

QStringList CycleRig::newRecords() const
{
    return WindowRig::records().mid(m_recordBase);
}

QString CycleRig::pictureCounts() const
{
    QMap<QString, int> n;
    for (const QString& f : pictureNames()) {
        // alarmimage/camera1/detect2/NG/<name>.jpg, or <name>.jpg.waiting
        // for one kept while it waits for the operator
        const QStringList p = f.split(QLatin1Char('/'));
        if (p.size() < 5)
            continue;
        const QString waiting = p[4].endsWith(QLatin1String(".waiting")) ? QStringLiteral("waiting") : QString();
        // "camera" and "detect" both have six letters, so mid(6) leaves the number:
        // camera1/detect2/NG counts under c1d2NG. The map keeps the keys sorted.
        n[QStringLiteral("c%1d%2%3%4").arg(p[1].mid(6), p[2].mid(6), p[3], waiting)] += 1;
    }
    QStringList out;
    for (auto it = n.begin(); it != n.end(); ++it)
        out << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    return out.join(QLatin1Char(' '));
}

QStringList CycleRig::pictureNames() const
{
    QStringList out;
    const QDir base(m_tf->path());
    QDirIterator it(m_tf->file(QStringLiteral("alarmimage")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << base.relativeFilePath(it.next());
    // QDirIterator promises no order, so sorting makes the list comparable between runs.
    out.sort();
    return out;
}

QString CycleRig::relayCounts(const QList<int>& types) const
{
    QStringList out;
    for (int t : types) {
        int n = 0;
        for (const TestRelay::Frame& f : m_relay->frames)
            n += f.type == t;
        // A type without frames leaves no entry, so an empty result means that none of the types
        // arrived.
        if (n)
            out << QStringLiteral("%1x%2").arg(t).arg(n);
    }
    return out.join(QLatin1Char(' '));
}

bool CycleRig::quiet() const
{
    for (int d = 0; d < 8; ++d)
        if (m_win->detectTimer[d] && m_win->detectTimer[d]->isActive())
            return false;
    return m_win->cycle().state().reCheckPending == 0;
}

bool CycleRig::atRest(int ms) const
{
    // Kept across the polls and reset by any activity. If quiet since 1000 ms with the last output
    // change at 900, the wait ends just after 1600, when the longer limit has passed.
    double quietSince = -1;
    return until(
        [&] {
            const double now = board().now();
            if (!quiet())
                quietSince = -1;
            else if (quietSince < 0)
                quietSince = now;
            const QVector<IoBoard::DrivenWord> log = board().drivenLog();
            const double last = log.isEmpty() ? 0 : log.last().ms;
            return quietSince >= 0 && now - quietSince > 300 && now - last > 700;
        },
        ms);
}

QString CycleRig::alarmLine(const QList<int>& cameras)
{
    QString text;
    for (int c : cameras)
        text += LanStr(151).arg(c + 1);
    // Removes the last character of the final camera's text before the closing text follows. An
    // empty list leaves nothing to remove.
    text.chop(1);
    return text + LanStr(152);
}

bool CycleRig::until(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QTest::qWait(2);
    // Asked once more, so a condition met during the last wait still counts. The condition is
    // therefore called again after it first held and must bear that.
    return cond();
}

void CycleRig::yesUnderNewAlarmStop(QDialog* box, bool* openAtYes)
{
    // With box as context the call is dropped if the box is destroyed first. If the alarm stop
    // does not come, openAtYes stays untouched and nothing is clicked, so the caller must
    // initialise it. The box must be a ChooseBox.
    QTimer::singleShot(0, box, [this, box, openAtYes] {
        serve(true);
        pulse(InputIndex::MouldOpen);
        if (!until([this] { return m_win->cycle().state().showState == ShowState::AlarmStop; }))
            return;
        // Gives the alarm stop time to close the box, if it does so, before its visibility is
        // noted.
        QTest::qWait(200);
        *openAtYes = box->isVisible();
        if (*openAtYes)
            static_cast<ChooseBox*>(box)->yesButton->click();
    });
}

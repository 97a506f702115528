/*
 * Runs the main window of an inspection machine: start-up in numbered steps, then a single-shot
 * poll timer whose passes take camera frames, hand them to the inspection cycle and update outputs
 * and views. The decisions sit in InspectionCycle; the window lends it timers, views and counters
 * through CycleSide, while Hosts answers the rest of the program through installed interfaces.
 * Buttons and timers arrive as slots that check levels and open screens before they forward to the
 * cycle. Frame buffers are shared with the cameras under pMutex, and two atomics in Hosts serve
 * questions from camera threads. The start-up order must be kept, because later steps use
 * parameters, camera counts and objects made by earlier ones.
 */
#include "cycle/window/mojuwizard.h"

#include "cycle/window/boardnotice.h"
#include "cycle/window/windowcycleenv.h"

#include "base/globals.h"
#include "base/recordhost.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "cycle/files/updatescript.h"
#include "cycle/records/operationrecord.h"
#include "cycle/records/recordwriter.h"
#include "cycle/sound/alsatools.h"
#include "cycle/statistics/countfile.h"
#include "cycle/statistics/countfilewriter.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/resultsstatisticswidget.h"
#include "cycle/statistics/statisticswriter.h"
#include "cycle/window/indexbutton.h"
#include "cycle/window/iostatuswidget.h"
#include "cycle/window/iostriphost.h"
#include "cycle/window/loginlevels.h"
#include "cycle/window/panellamps.h"
#include "cycle/window/placeholderscreen.h"
#include "cycle/window/screenfactory.h"
#include "cycle/window/setuppanelhost.h"
#include "cycle/window/setupwindow.h"
#include "cycle/window/touchtarget.h"
#include "cycle/window/viewlayout.h"
#include "cycle/window/windowcalls.h"
#include "io/controlport.h"
#include "io/iothread.h"
#include "link/linkhost.h"
#include "link/network.h"
#include "platform/sdk_mindvision.h"
#include "store/cammersingleton.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"
#include "ui/boxturn.h"
#include "ui/choosebox.h"
#include "ui/colorbutton.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/passwordbox.h"
#include "ui/uihost.h"
#include "ui/warnbox.h"
#include "vision/autoregion.h"
#include "vision/cameracheck.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"
#include "vision/savefialimagethread.h"
#include "vision/viewhost.h"
#include "vision/visionhost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

// Set at the start of startWindow. The destructor clears it only while it still points at the
// window that is ending, so the pointer of a newer window survives.
MoJuWizard* gpWin = nullptr;

namespace {

// The longest an end waits for the result-picture writer to have written an
// alarm stop's picture that waits for the operator.
constexpr int kFlushPicturesMs = 10000;

// The window is the timer's Qt parent, so the timer is deleted with it. Nothing is started here,
// and without `singleShot` the timer repeats until something stops it.
QTimer* makeTimer(MoJuWizard* w, void (MoJuWizard::*slot)(), bool singleShot = false)
{
    auto* t = new QTimer(w);
    t->setSingleShot(singleShot);
    QObject::connect(t, &QTimer::timeout, w, slot);
    return t;
}

// A timer whose slot stops it acts once per start.
QTimer* makeOnceTimer(MoJuWizard* w, void (MoJuWizard::*slot)())
{
    // The timer itself is a repeating one: a slot that did not call stop() would be entered again
    // after the same interval.
    return makeTimer(w, slot);
}

} // namespace

// One object implements all these interfaces, so a question that several of them ask, such as
// runState or viewsCovered, is answered by a single override. It keeps a plain pointer to the
// window and must therefore be gone before the window's parts are; the window's destructor resets
// it ahead of the writers.
struct MoJuWizard::Hosts : RecordHost, UiHost, LinkHost, VisionHost, ViewScreenHost, ViewToolHost, ViewStatusHost,
                           ViewSidePanelHost, ViewSetupHost, ViewPictureHost, ViewResultHost, IoStripHost, SetupWindow,
                           TouchTarget, WindowCalls {
    // Runs in the window's initialiser list, before the first start-up step. Questions can thus
    // arrive while views, panel and timers are not made yet, which is why many answers below test
    // a pointer first and fall back on null, 0 or doing nothing.
    explicit Hosts(MoJuWizard* window) : w(window)
    {
        SetupWindow::install(this);
        TouchTarget::install(this);
        WindowCalls::install(this);
        // Translates a lit backlight into screenDark 0 and a dark one into 1, the value that
        // wakeScreen and TouchPress test. The callback captures the window pointer, so the
        // destructor has to replace it with an empty one.
        FollowBacklight([window](bool on) { window->screenDark = on ? 0 : 1; });
        RecordHost::install(this);
        UiHost::install(this);
        LinkHost::install(this);
        VisionHost::install(this);
        ViewScreenHost::install(this);
        ViewToolHost::install(this);
        ViewStatusHost::install(this);
        ViewSidePanelHost::install(this);
        ViewSetupHost::install(this);
        ViewPictureHost::install(this);
        ViewResultHost::install(this);
    }
    // These interfaces are given up only while this object is still the installed one. A host that
    // a newer window has installed meanwhile stays in place.
    ~Hosts() override
    {
        if (&RecordHost::instance() == this)
            RecordHost::install(nullptr);
        if (&UiHost::instance() == this)
            UiHost::install(nullptr);
        if (&LinkHost::instance() == this)
            LinkHost::install(nullptr);
        if (&VisionHost::instance() == this)
            VisionHost::install(nullptr);
        ViewScreenHost::release(this);
        ViewToolHost::release(this);
        ViewStatusHost::release(this);
        ViewSidePanelHost::release(this);
        ViewSetupHost::release(this);
        ViewPictureHost::release(this);
        ViewResultHost::release(this);
        SetupWindow::release(this);
        TouchTarget::release(this);
        WindowCalls::release(this);
        FollowBacklight({});
    }

    // RecordHost
    void insertRecord(const QString& text) override { w->InsertRecord(text); }
    // UiHost
    void repaintMainWindow() override { w->update(); }
    // A warning or an alarm stop on a dark screen: backlight on and the
    // screen-off time counted again; a lit screen is left alone.
    void wakeScreen() override
    {
        if (!w->screenDark)
            return;
        LCDOnOff(1);
        // A screen-off time of 0 means that the idle timer is not started. Seconds become
        // milliseconds, so 60 gives 60000.
        if (gpWPara && gpWPara->screenOffSeconds > 0 && w->lcdTimer)
            w->lcdTimer->start(gpWPara->screenOffSeconds * 1000);
    }
    // LinkHost
    int runState() const override { return w->cycle().state().runState; }
    int liftCode() const override { return w->cycle().liftCode(); }
    // A camera number outside 0 to 7 answers 0 without touching the counters. shotCount and
    // ngCount rely on this check and make none of their own.
    int allNum(int c) const override { return (c >= 0 && c < 8) ? gAllNum[c] : 0; }
    int failNum(int c) const override { return (c >= 0 && c < 8) ? gFailNum[c] : 0; }
    // The cycle's time is wider than an int. Values below 0 become 0 and values above INT_MAX are
    // capped there, instead of wrapping to a wrong number in the cast.
    int cycleTime() const override { return int(std::clamp<qint64>(w->cycle().state().cycleTime, 0, INT_MAX)); }
    QImage grabScreen() const override { return w->grab().toImage(); }
    const CammerSingleton* appliedStore(int c) const override
    {
        return (c >= 0 && c < 8 && w->cammerWidget[c]) ? w->cammerWidget[c]->pSingleton : nullptr;
    }
    // VisionHost (also asked from the camera threads)
    int cycleRunState() const override { return cycleState.load(); }
    bool settingsScreenVisible() const override { return settingsShown.load(); }
    // ViewScreenHost (its runState is the link's above)
    int showState() const override { return w->cycle().state().showState; }
    int curDetect() const override { return w->cycle().state().curDetect; }
    int editDetect() const override { return w->editDetect; }
    int showCammer() const override { return w->showCammer; }
    void setShowCammer(int camera) override { w->showCammer = camera; }
    void changeCammer() override { w->ChangeCammer(); }
    bool viewsCovered() const override { return w->viewsCovered(); }
    // ViewToolHost
    int drawTool() const override { return w->drawTool; }
    void setDrawTool(int tool) override { w->drawTool = tool; }
    bool freeHand() const override { return w->freeHand; }
    bool copyArea() const override { return w->copyArea; }
    void setCopyArea(bool on) override { w->copyArea = on; }
    // ViewStatusHost
    double runningDelay() const override
    {
        // Answers for the lowest-numbered detection whose timer is running, with tenths turned
        // into seconds: remainTenths 25 gives 2.5. With no timer running the result is -1, which
        // cannot be confused with a delay that has reached 0.
        for (int d = 0; d < 8; ++d)
            if (w->detectTimer[d] && w->detectTimer[d]->isActive())
                return w->cycle().state().remainTenths[d] / 10.0;
        return -1.0;
    }
    int cameraFps(int c) const override { return (c >= 0 && c < 8) ? w->cameraFps[c] : 0; }
    int shotCount(int c) const override { return allNum(c); }
    int ngCount(int c) const override { return failNum(c); }
    // ViewResultHost
    int imageSaveState(int c, int d) const override
    {
        return (c >= 0 && c < 8 && d >= 0 && d < 8) ? w->cycle().state().imageSaveState[c][d] : 0;
    }
    void setImageSaveState(int c, int d, int state) override { w->cycle().setImageSaveState(c, d, state); }
    bool doorTrigger() const override { return w->cycle().state().doorTrigger; }
    // ViewSidePanelHost
    void restartSidePanelTimer(int ms) override
    {
        if (w->indexButton)
            w->indexButton->hideTimer->start(ms);
    }
    // Without a side panel the answer is true, so a caller that only wants to bring the panel up
    // finds nothing to do.
    bool sidePanelShown() const override { return !w->indexButton || w->indexButton->GetShowFlag(); }
    void showSidePanel() override
    {
        // The panel stays away while a screen or box covers the views. The show flag is set before
        // ShowHide(1), the order used wherever this window shows or hides the panel.
        if (!w->indexButton || w->viewsCovered())
            return;
        w->indexButton->SetShowFlag(true);
        w->indexButton->ShowHide(1);
    }
    void restartDrawHint() override
    {
        if (w->drawHintTimer)
            w->drawHintTimer->start(3000);
    }
    // ViewSetupHost and ViewPictureHost: the set-up panel's answers to the views.
    void drawPolygonButton(CammerWidget* view) override { SetupPanelHost::instance().polygonButton(view); }
    void chooseSetupCamera(int camera) override { SetupPanelHost::instance().chooseSetupCamera(camera); }
    RecordPicture recordPicture() const override { return SetupPanelHost::instance().browsedPicture(); }
    // IoStripHost (its viewsCovered is the screen's above)
    qint64 cycleTenths() const override { return w->cycle().state().cycleTime; }
    // SetupWindow
    void hideSetupScreen() override
    {
        if (w->drawROIWidget)
            w->drawROIWidget->hide();
    }
    void reDetect() override { w->ReDetect(); }
    // TouchTarget
    bool touchPress() override { return w->TouchPress(); }
    void touchRelease() override { w->TouchRelease(); }
    // WindowCalls
    bool checkRoot() override { return w->CheckRoot(); }
    ALSATools* soundPlayer() const override { return w->alsaTools; }
    bool saveOriginals() const override { return w->saveOriginals; }
    void setSaveOriginals(bool on) override { w->saveOriginals = on; }
    void showCameraAlone(int camera) override
    {
        // The number alone changes nothing on the screen; ChangeCammer reads it and places the
        // views. setShowCammer above only stores the number and leaves the layout to a later call.
        w->showCammer = camera;
        w->ChangeCammer();
    }
    void detectionCountChanged(int n) override { w->resetForDetectionCount(n); }
    void refreshManualTriggers() override
    {
        if (w->indexButton)
            w->indexButton->ShowHide(3);
    }
    void refreshManualTriggerChoice() override
    {
        if (w->indexButton)
            w->indexButton->ResetComboChooseManualTrig();
    }
    void flushAll() override { w->FLushAll(); }
    void countWrite() override { w->CountWrite(); }
    void setCurrentSide(int side) override { w->cycle().setSide(side); }
    QWidget* ioNamesDialog() const override { return w->customIONameWidget; }
    QWidget* cameraRenumberingDialog() const override { return w->widgetChangeCamera; }
    QWidget* linkSettingsDialog() const override { return w->otherNetWidget; }
    QString recordArchiveDir() const override { return w->days.recordDir.path(); }
    quint64 alarmStops() const override { return w->cycle().alarmStopSerial(); }

    MoJuWizard* w;
    // A copy of the cycle's run state, refreshed by Run at the start of each pass, so that a
    // camera thread reads an atomic and not the cycle's own data. It can lag behind the cycle by a
    // pass.
    std::atomic<int> cycleState{RunState::Detecting};
    // Kept up to date by eventFilter from the show and hide events of the settings screen. A
    // camera thread must not ask the widget itself, since Qt widgets belong to the GUI thread.
    std::atomic<bool> settingsShown{false};
};

// The window as the inspection cycle sees it. WindowCycleEnv is built on this object and the cycle
// on the roles of that environment, so this one has to exist first and stay as long as they do.
// Camera and input numbers are checked here: one out of range gives null or 0.
struct MoJuWizard::CycleSide : CycleWindow {
    explicit CycleSide(MoJuWizard* window) : w(window) {}

    CammerWidget* view(int c) const override { return (c >= 0 && c < 8) ? w->cammerWidget[c] : nullptr; }
    int frameCount(int c) const override { return (c >= 0 && c < 8) ? w->frameCount[c] : 0; }
    int cameraFps(int c) const override { return (c >= 0 && c < 8) ? w->cameraFps[c] : 0; }
    bool savesOriginals() const override { return w->saveOriginals; }
    // Only Detect and Debounce look at `index`; the other timers exist once each. The cycle starts
    // and stops the window's timers through these pointers, while their timeouts come back to it
    // through the window's slots.
    QTimer* timer(Timer which, int index) const override
    {
        switch (which) {
        case Timer::Detect:
            return (index >= 0 && index < 8) ? w->detectTimer[index] : nullptr;
        case Timer::Debounce:
            return (index >= 0 && index < InspectionCycle::kInputs) ? w->debounceTimer[index] : nullptr;
        case Timer::InCheck:
            return w->inCheckTimer;
        case Timer::Show:
            return w->showTimer;
        case Timer::OutNg:
            return w->outNgTimer;
        case Timer::NotAllowClose:
            return w->notAllowCloseTimer;
        case Timer::NotAllowThimble:
            return w->notAllowThimbleTimer;
        }
        return nullptr;
    }
    void record(const QString& text) override { w->InsertRecord(text); }
    ALSATools* sound() const override { return w->alsaTools; }
    void showAlarmScreens() override
    {
        // numCamera as the shown camera lies one past the last view, which ChangeCammer takes as
        // the tiled layout. With 4 cameras showCammer becomes 4 and all four views are placed;
        // with a single camera ChangeCammer puts it back to 0.
        w->showCammer = numCamera;
        w->ChangeCammer();
        for (QWidget* s : {w->helpWidget, w->wizardParaWidget})
            if (s)
                s->hide();
        if (w->indexButton) {
            w->indexButton->SetShowFlag(false);
            w->indexButton->ShowHide(1);
        }
        if (w->drawROIWidget)
            ScreenFactory::instance().resetSetupPanel(w->drawROIWidget, false);
    }
    void openSetup() override
    {
        // The decision waits from now on as while the set-up is open; the
        // set-up, with its password, opens once the pass is over and no box
        // is open.
        gFromTrain = 1;
        // The call may run long after this method has returned, so it captures the window pointer
        // itself. gFromTrain is 1 during the wait; CheckArea sets it back to 0 when the password
        // is refused.
        BoxTurn::whenFree(
            w, [w = w] { w->CheckArea(false); }, QStringLiteral("the set-up after re-sampling"));
    }
    void repaint() override { w->update(); }
    bool settingsVisible() const override { return w->wizardParaWidget && w->wizardParaWidget->isVisible(); }
    void countWrite() override { w->CountWrite(); }
    // Each call notes the results of one detection for the cameras in use. Only the call with
    // `last` adds the collected cycle to the day's counters, passes them on for saving and then
    // clears the notes, so that a result is not counted again in the next cycle. A detection
    // number out of range notes nothing, but `last` still closes the cycle.
    void countDetection(int d, bool last) override
    {
        for (int c = 0; c < std::min(numCamera, 8); ++c)
            if (w->cammerWidget[c] && d >= 0 && d < 8) {
                w->detectResult.done[c][d] = true;
                w->detectResult.ok[c][d] = w->cammerWidget[c]->resultOk;
            }
        if (!last)
            return;
        // The counters in memory are updated in any case. The branches below differ only in how
        // they reach the file: through the writer, as a cycle marked unread, or directly by query
        // when no writer exists.
        ResultsStatistics::updateCount(w->countAll, w->detectResult);
        if (w->statWriter) {
            // Until the stored counters are read this cycle is only counted:
            // saving now would write back counts that were never read.
            if (w->countsLoaded)
                w->statWriter->save(w->countAll);
            else
                w->statWriter->countedUnread(w->countAll);
        } else
            ResultsStatistics::saveCount(w->countAll, w->statQuery);
        w->detectResult.clear();
    }
    void detectingChanged(bool detecting) override
    {
        if (w->indexButton && w->indexButton->btnStartStop)
            w->indexButton->btnStartStop->setText(LanStr(detecting ? 127 : 136));
    }

    MoJuWizard* w;
};

// The parent argument is ignored and the window is created top-level. The cycle side comes first,
// the environment is built on it and the cycle on the environment's roles; the hosts are in place
// before the first step below.
MoJuWizard::MoJuWizard(QWidget*)
    : QWidget(nullptr),
      m_cycleSide(std::make_unique<CycleSide>(this)),
      m_cycleEnv(std::make_unique<WindowCycleEnv>(*m_cycleSide)),
      m_cycle(std::make_unique<InspectionCycle>(m_cycleEnv->roles(), nullptr)),
      cameraOpen(gCameraOpen),
      userLevel(UiHost::userLevelStorage()),
      m_hosts(std::make_unique<Hosts>(this))
{
    // Start-up, in the order the rest of the system relies on.
    startWindow();           // 1-6: the window and what comes before the parameters
    openDatabases();         // 7
    loadParameters();        // 8-10
    detectCameras();         // 11-12
    startBoardAndViews();    // 13-17: the IO board, the camera views and their check
    buildScreensAndLayout(); // 18-20
    prepareCycle();          // 21-27: folders, buffers and the cycle's timers
    startCycle();            // 28-34
    finishStartUp();         // 35-39
}

MoJuWizard::~MoJuWizard()
{
    // A run never gets here; tests do. Nothing below may call back into a
    // window that is going away.
    endPoll(); // its poll with it
    m_hosts.reset();
    statWriter.reset();  // the last counters written
    countWriter.reset(); // "count.txt" with them
    // The callback installed in openDatabases uses recordWriter through this window, so it is
    // taken out before the writer is destroyed.
    OperationRecord::setWriteWaiting(nullptr);
    recordWriter.reset(); // the last record lines written
    delete gpSaveFialImageThread;  // ends after the picture being written
    gpSaveFialImageThread = nullptr;
    // buildScreens makes this screen without a parent, so Qt does not delete it together with the
    // window.
    delete resultsStatisticsWidget;
    // A box that was given this window as parent is deleted by Qt with it. Its global pointer is
    // set to null here, because start-up makes a box only when the pointer is null and would
    // otherwise go on with a deleted one. A box with another parent is left alone.
    for (QWidget** box : {reinterpret_cast<QWidget**>(&gpWarnBox), reinterpret_cast<QWidget**>(&gpChooseBox),
                          reinterpret_cast<QWidget**>(&gpNumPad), reinterpret_cast<QWidget**>(&gpNumCharPad),
                          reinterpret_cast<QWidget**>(&gpPasswordBox)})
        if (*box && (*box)->parent() == this)
            *box = nullptr;
    // Assigning an empty query lets go of the old statement and its hold on the database
    // connection.
    statQuery = QSqlQuery();
    runTimeQuery = QSqlQuery();
    paramQuery = QSqlQuery();
    snQuery = QSqlQuery();
    if (gpWin == this)
        gpWin = nullptr;
}

// ---- start-up, step by step ----

void MoJuWizard::startWindow()
{
    // 1. The window fills the screen.
    gpWin = this;
    setWindowFlags(Qt::CustomizeWindowHint);
    // Without a primary screen gShowW and gShowH keep the values they had. The window size, the
    // display scales and the view layout are all computed from these two.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        gShowW = screen->geometry().width();
        gShowH = screen->geometry().height();
    }
    setFixedSize(gShowW, gShowH);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // 2. A program update left by the update function.
    UpdateScript::runPending();

    // 3. Until the parameters are loaded the touch filter leaves the timers alone.
    gpWPara = nullptr;
    m_cycle->restartCycleTime();

    // 4. Idle and debounce timers.
    calibrateTimer = makeOnceTimer(this, &MoJuWizard::TSClibrate);
    logoutTimer = makeOnceTimer(this, &MoJuWizard::TimerLogout);
    lcdTimer = makeOnceTimer(this, &MoJuWizard::TimerLCD);
    // The position in this array is the input number, so the order must follow the numbering of
    // debounceTimer. A larger kInputs would still compile but leave null slots at the end, so both
    // have to grow together.
    void (MoJuWizard::*const debounceSlots[InspectionCycle::kInputs])() = {
        &MoJuWizard::TimerCheckInput0, &MoJuWizard::TimerCheckInput1, &MoJuWizard::TimerCheckInput2,
        &MoJuWizard::TimerCheckInput3, &MoJuWizard::TimerCheckInput4, &MoJuWizard::TimerCheckInput5,
        &MoJuWizard::TimerCheckInput6, &MoJuWizard::TimerCheckInput7, &MoJuWizard::TimerCheckInput8};
    for (int i = 0; i < InspectionCycle::kInputs; ++i) {
        debounceTimer[i] = makeOnceTimer(this, debounceSlots[i]);
    }

    // 5. The warning box (the repairs below announce themselves in it).
    if (!gpWarnBox)
        gpWarnBox = new WarnBox;

    // 6. The day of the live files.
    days.readStoredDate();
}

void MoJuWizard::openDatabases()
{
    // 7. The five databases, repaired from their templates when needed.
    StartupStores::openDatabases([](const QString& text) { WarnBox::warn(text); });
    // The second argument tells Qt to return the connection without opening it. A database that
    // the step above could not open is therefore not tried again here.
    paramDb = QSqlDatabase::database(QLatin1String(StartupStores::kParamConnection), false);
    statDb = QSqlDatabase::database(QLatin1String(StartupStores::kStatConnection), false);
    runTimeDb = QSqlDatabase::database(QLatin1String(StartupStores::kRunTimeConnection), false);
    recordDb = QSqlDatabase::database(QLatin1String(StartupStores::kRecordConnection), false);
    snDb = QSqlDatabase::database(QLatin1String(StartupStores::kSerialConnection), false);
    paramQuery = QSqlQuery(paramDb);
    statQuery = QSqlQuery(statDb);
    runTimeQuery = QSqlQuery(runTimeDb);
    snQuery = QSqlQuery(snDb);
    // An empty name leaves statWriter null. The day's counters are then read and saved through
    // statQuery on the calling thread, a path that finishStartUp and countDetection both provide
    // for.
    if (!statDb.databaseName().isEmpty()) {
        const QString statFile = QFileInfo(statDb.databaseName()).absoluteFilePath();
        statWriter = std::make_unique<StatisticsWriter>(statFile);
        // Cycles the file cannot take before the end are added at the next start.
        statWriter->keepUnsaved(statFile + QStringLiteral(".unsaved"), days.storedDate);
    }
    const QString recordFile = QFileInfo(QLatin1String(OperationRecord::kFile)).absoluteFilePath();
    recordWriter = std::make_unique<RecordWriter>(recordFile);
    // Lines the file cannot take before the end are written at the next start.
    recordWriter->keepUnsaved(recordFile + QStringLiteral(".unsaved"), days.storedDate);
    // Lines that InsertRecord kept while there was no writer are handed over in the order they
    // were made, each with its own time and level. The list is cleared afterwards, so each one is
    // passed on once.
    for (const EarlyRecord& r : std::as_const(recordsBeforeWriter))
        recordWriter->add(r.time, r.level, r.text);
    recordsBeforeWriter.clear();
    // The record screen reads the file: the lines so far are in it.
    OperationRecord::setWriteWaiting([this] { recordWriter->flush(); });
}

void MoJuWizard::loadParameters()
{
    // 8. The system parameters, language, detection plan and bound serials.
    int side = m_cycle->state().curSide;
    // The side belongs to the cycle, so loading works on a local copy that starts with the cycle's
    // present value. If the stores leave it unchanged, setSide merely puts the same value back.
    StartupStores::loadParameters(&side);
    m_cycle->setSide(side);

    // 9. The detection the cycle starts at.
    m_cycle->setPara(gpWPara);
    m_cycle->startAtFirstDetection(gDNum);

    // 10. Start-up options.
    StartupStores::applyStartOptions();
    gisCOM = gpWPara->serialPort;
    gPicNumNG = gpWPara->ngRecordCount;
    gPicNumOK = gpWPara->okRecordCount;
    LOG(INFO) << StartupStores::loadedSummary().toStdString();
}

void MoJuWizard::detectCameras()
{
    // 11. The cameras.
    CheckCameraID();

    // 12. Frame geometry and display scales.
    gImageLen = gImageW * gImageH;
    // Bytes of one frame, four per pixel in colour and one in mono: 1280 x 1024 makes 1310720
    // pixels and 5242880 bytes in colour. Run copies this many bytes out of each frame buffer, so
    // the value has to be settled before the first pass.
    gColorLen = gisColor ? 4 * gImageLen : gImageLen;
    // Screen pixels per frame pixel: a screen 1024 wide and a frame 1280 wide give 0.8. The lower
    // limit of 1 keeps the division defined when no frame size is known.
    gShowAW = float(gShowW) / float(std::max(gImageW, 1));
    gShowAH = float(gShowH) / float(std::max(gImageH, 1));
    winScaleX = winScaleY = 1.0f;
}

void MoJuWizard::startBoardAndViews()
{
    // 13. The start-up notice, painted at once so the screen is never black;
    // the box was made before the language was known.
    gpWarnBox->confirmButton->setText(LanStr(121));
    gpWarnBox->setText(LanStr(133));
    gpWarnBox->show();
    // Start-up is still inside the constructor and the event loop has not taken over yet. This
    // call lets the pending show and paint events through, without which the notice would stay
    // unpainted.
    QCoreApplication::processEvents();

    // 14. Boxes, keypads and the IO board; clamping stays withheld.
    if (!gpChooseBox)
        gpChooseBox = new ChooseBox;
    if (!gpNumPad)
        gpNumPad = new NumberInput;
    if (!gpNumCharPad)
        gpNumCharPad = new NumCharInput;
    boardNotice = new BoardNotice(this); // told when another program holds the board
    if (!gpControlIO)
        gpControlIO = new ControlPort;
    else
        gpControlIO->IOResetAllOut(); // as a new port starts (an earlier window's, in tests)
    // With 1 on the Clamp output clamping is withheld. The poll, which otherwise calls IOFlashOut
    // once per full pass, is not running yet, so the call is made here directly.
    gpControlIO->IOSetOut(OutputIndex::Clamp, 1);
    gpControlIO->IOFlashOut();

    // 15. Gray table of every 8-bit image shown or saved.
    grayTable.resize(256);
    for (int i = 0; i < 256; ++i)
        grayTable[i] = qRgb(i, i, i);

    // 16. The eight camera views; each opened camera counts.
    numCamera = 0;
    std::fill(std::begin(noFrameTicks), std::end(noFrameTicks), 0);
    // All eight views are made, however many cameras there are, so loops over the cameras in use
    // find a widget for each. numCamera is not raised in this method itself; it is cleared before
    // the loop because making a view is what counts its camera.
    for (int c = 0; c < 8; ++c)
        cammerWidget[c] = new CammerWidget(this, c);

    // 17. Camera check.
    askCameraCheck();
    // Logged after the camera check, because that check can switch to the no-camera mode and
    // replace both the kind and the number of cameras.
    LOG(INFO) << "cameras: kind " << gCameraID << ", found " << gFindCamera << ", in use " << numCamera << ", frame "
              << gImageW << "x" << gImageH << (gisColor ? " colour" : " mono");
}

// The views are laid out last. ChangeCammer lowers each view it places, which puts them beneath
// the strip, the side panel and the screens made just before.
void MoJuWizard::buildScreensAndLayout()
{
    // 18. The alarm sound player.
    alsaTools = new ALSATools(this);

    // 19. The screens.
    buildScreens();

    // 20. View layout.
    ChangeCammer();
}

void MoJuWizard::prepareCycle()
{
    // 21. Result, template and raw-image folders of the cameras in use.
    makeFolders();

    // 22. Cycle timers.
    runTimer = makeTimer(this, &MoJuWizard::Run, true);
    // runTimer above is single-shot and is started again by Run with the interval that the pass
    // asks for. The timers from here on repeat and rely on a stop.
    inCheckTimer = makeOnceTimer(this, &MoJuWizard::InCheck);
    drawHintTimer = makeOnceTimer(this, &MoJuWizard::SlotDrawHint);
    void (MoJuWizard::*const upSlots[8])() = {&MoJuWizard::TimerUp0, &MoJuWizard::TimerUp1, &MoJuWizard::TimerUp2,
                                              &MoJuWizard::TimerUp3, &MoJuWizard::TimerUp4, &MoJuWizard::TimerUp5,
                                              &MoJuWizard::TimerUp6, &MoJuWizard::TimerUp7};
    // The window does not stop these timers itself: TimerUp passes each timeout straight to the
    // cycle, which reaches the timer through CycleSide. runningDelay takes an active one as a
    // delay in progress.
    for (int d = 0; d < 8; ++d)
        detectTimer[d] = makeTimer(this, upSlots[d]);
    m_cycle->configure(gDNum, numCamera);
    m_cycle->startAtFirstDetection(gDNum);

    // 23. Frame statistics of the cameras in use. The result-image buffers
    // are taken when the first result image is put into them.
    for (int c = 0; c < std::min(numCamera, 8); ++c) {
        frameCount[c] = lastFrameCount[c] = cameraFps[c] = 0;
        // The flags are cleared under the mutex that guards them, and before the picture writer
        // below is made and started.
        QMutexLocker lock(pMutexSaveFail);
        for (int d = 0; d < 8; ++d)
            gisSaveFail[c][d][0] = gisSaveFail[c][d][1] = false;
    }

    // 24. The result-picture writer.
    if (!gpSaveFialImageThread) {
        gpSaveFialImageThread = new SaveFialImageThread;
        gpSaveFialImageThread->start();
    }

    // 25. Output pulse timers (the evaluation connects and starts them).
    showTimer = makeOnceTimer(this, &MoJuWizard::TimerShow);
    outNgTimer = makeOnceTimer(this, &MoJuWizard::OutTimerOutNG);
    notAllowCloseTimer = makeOnceTimer(this, &MoJuWizard::OutTimerNotAllowClose);
    notAllowThimbleTimer = makeOnceTimer(this, &MoJuWizard::OutTimerNotAllowThimble);

    // 26. Archive folders.
    for (QDir* d : {&days.resStatisticsDir, &days.runTimeDir, &days.recordDir})
        if (!d->exists() && !QDir().mkpath(d->path()))
            LOG(ERROR) << "cannot create " << d->path().toStdString();

    // 27. Minute tick and serial check.
    checkDateTimer = makeTimer(this, &MoJuWizard::SlotCheckDate);
    snCheckTimer = SerialCheckTimer();
}

void MoJuWizard::startCycle()
{
    // 28. Run-time minutes, the date check, detection on. A mould found open
    // keeps the clamp withheld until its inspection decided.
    days.loadRunMinutes(days.storedDay, runTimeQuery);
    // Called directly once, because checkDateTimer is started only in step 30 and first fires a
    // minute after that. A day that changed while the program was off is thus dealt with before
    // the first cycle.
    SlotCheckDate();
    StartDetect();
    // Applies only with the timed clamp cut and a pulse longer than 0. The output is set after
    // StartDetect, so this value stands whatever the start has put there; SlotStartStop keeps the
    // same order for a restart.
    if (gpWPara->cutClampTimedAfterOk && gpWPara->clampPulse > 0) {
        gpControlIO->IOSetOut(OutputIndex::Clamp, 1);
        gpControlIO->IOFlashOut();
    }

    // 29.
    m_cycle->clearCycleStart();
    // The window filters its own events, so that a press on it reaches eventFilter and closes an
    // open keypad.
    installEventFilter(this);
    gpWarnBox->hide();

    // 30. The cycle poll and the minute tick. The IO thread watches the
    // poll from here on.
    gpControlIO->pollPassed(5);
    // The interval is the one just announced to the IO thread. The two must agree, or the watch
    // would expect the pass at another time; from the first pass on, `rearm` in Run keeps them
    // together.
    runTimer->start(5);
    checkDateTimer->start(60000);

    // 31. The cameras there are: none in the no-camera mode, whose views
    // stand for stored images.
    InsertRecord(LanStr(150).arg(gCameraID == CameraKind::None ? 0 : numCamera));

    // 32. The second tick.
    fpsTimer = makeTimer(this, &MoJuWizard::SlotFPS);
    fpsTimer->start(1000);

    // 33. The camera SDK's version.
    if (gCameraID == CameraKind::MindVision) {
        // One byte longer than the SDK's size and filled with zeros, so the text is terminated
        // even when the SDK uses the whole buffer.
        char version[kMvVersionSize + 1] = {};
        if (CameraSdkGetVersionString(version) == MV_STATUS_SUCCESS)
            InsertRecord(QString::fromLatin1(version));
        else
            LOG(WARNING) << "camera SDK version not known";
    }

    // 34.
    m_cycle->restartCycleTime();
}

// These steps need the cameras, the cycle and the screens in place. The boxes are given this
// window as parent together with their own window flags, because setParent with the widget alone
// would turn a box into an embedded child. The destructor later recognises them by that parent.
void MoJuWizard::finishStartUp()
{
    // 35. Counters and capture speed.
    CountRead();
    CameraSetSpeed();

    // 36. Shared frames for a relay that is already there.
    if (gpWPara->cntNetEnable && gpNet && gpNet->serverOpen && gpNet->connected)
        gpNet->CNT_SendMemoryInfo();

    // 37.
    restartIdle(lcdTimer, gpWPara->screenOffSeconds);

    // 38. The boxes belong to the window from now on.
    for (QWidget* box : std::initializer_list<QWidget*>{gpWarnBox, gpChooseBox, gpNumPad, gpNumCharPad, gpPasswordBox})
        if (box)
            box->setParent(this, box->windowFlags());

    // 39. The day's counters, read off the GUI thread: a file another
    // process holds is waited for there.
    ResultsStatistics::initStuCountAllCamera(countAll);
    // The counters start from zero and countsLoaded stays false until countsRead has merged the
    // stored ones. Cycles that end in between are counted in memory but not saved over the unread
    // file.
    if (statWriter) {
        countsLoaded = false;
        statWriter->load([this](const CountAllCamera& stored) {
            // The stored counters arrive off the GUI thread, so a queued call carries a copy of
            // them over. With the window as context object Qt drops the call if the window is gone
            // by then.
            QMetaObject::invokeMethod(this, [this, stored] { countsRead(stored); }, Qt::QueuedConnection);
        });
    } else {
        ResultsStatistics::loadCount(countAll, statQuery);
    }
    detectResult = DetectResult();
    m_cycle->clearCarriedInputs();

    // The statistics screen shows the live counters and folders.
    if (resultsStatisticsWidget) {
        // The statistics screen gets pointers to the live counters, minutes and date, so it shows
        // current values without being told of each change. They point into this window, which
        // deletes the screen itself before those members go. The folder paths are handed over as
        // plain text.
        ResultsStatisticsWidget::Live live;
        live.countAll = &countAll;
        live.runMinutesToday = &days.runMinutesToday;
        live.runMinutesMonth = &days.runMinutesMonth;
        live.storedDate = &days.storedDate;
        live.resStatisticsDir = days.resStatisticsDir.path();
        live.runTimeDir = days.runTimeDir.path();
        resultsStatisticsWidget->setLive(live);
    }
}

// With cameras, the question comes only when serials are bound and their number differs from the
// cameras found: 4 bound and 3 found asks, 0 bound does not. With no camera kind or no opened
// camera the program changes to the no-camera mode, whose kNoCameraViews views stand for stored
// images.
void MoJuWizard::askCameraCheck()
{
    if (gCameraID != CameraKind::None && numCamera != 0) {
        if (gpWPara->serialCount > 0 && gpWPara->serialCount != gFindCamera) {
            gpChooseBox->setText(LanStr(360));
            if (gpChooseBox->exec() == 1) {
                // Saving and flushing come before the reboot, since nothing that is held only in
                // memory survives it.
                SaveSN(1);
                FLushAll();
                SystemActions::run(QStringLiteral("reboot"));
            }
        }
    } else {
        gCameraID = CameraKind::None;
        numCamera = kNoCameraViews;
        gpChooseBox->setText(LanStr(134));
        if (gpChooseBox->exec() == 1)
            SaveSN(1);
    }
    // A single camera is shown alone as number 0. Otherwise the number one past the last camera
    // stands for all views: with 4 cameras it is 4.
    showCammer = numCamera == 1 ? 0 : numCamera;
}

void MoJuWizard::buildScreens()
{
    ScreenFactory& f = ScreenFactory::instance();
    ioStatusWidget = new IOStatusWidget(this, *m_hosts);
    indexButton = new IndexButton(this);
    connect(indexButton->btnReturn, &ColorButton::clicked, this, &MoJuWizard::SlotReturn);
    connect(indexButton->btnSystemPara, &ColorButton::clicked, this, &MoJuWizard::SlotSystemPara);
    connect(indexButton->btnAdjustArea, &ColorButton::clicked, this, &MoJuWizard::SlotAdjustArea);
    connect(indexButton->btnHelp, &ColorButton::clicked, this, &MoJuWizard::SlotHelp);
    connect(indexButton->btnStatistics, &ColorButton::clicked, this, &MoJuWizard::SlotStatistics);
    connect(indexButton->btnStartStop, &ColorButton::clicked, this, &MoJuWizard::SlotStartStop);
    connect(indexButton->btnManualTrig0, &ColorButton::clicked, this, &MoJuWizard::SlotManualTrig0);
    connect(indexButton->btnManualTrig1, &ColorButton::clicked, this, &MoJuWizard::SlotManualTrig1);
    connect(indexButton->btnMultiTrig, &ColorButton::clicked, this, &MoJuWizard::SlotMuliManualTrig);
    connect(indexButton->btnReTrain, &ColorButton::clicked, this, &MoJuWizard::SlotReTrain);
    // A screen the factory does not build is a plain one; returning from the
    // plain set-up page ends set-up, from the plain settings page it
    // refreshes the side panel.
    const auto plain = [this](QWidget* built, PlaceholderScreen::Kind kind, const QString& title) {
        if (built)
            return built;
        auto* s = new PlaceholderScreen(this, kind, title);
        if (kind == PlaceholderScreen::SetupPanel)
            connect(s, &PlaceholderScreen::returned, this, [this] {
                // Undoes SlotAdjustArea, which entered set-up and hid the side panel and the
                // strip. The cycle leaves set-up first, then both come back.
                cycle().leaveSetup();
                if (indexButton) {
                    indexButton->SetShowFlag(true);
                    indexButton->ShowHide(1);
                }
                if (ioStatusWidget)
                    ioStatusWidget->show();
            });
        else if (kind == PlaceholderScreen::Settings)
            connect(s, &PlaceholderScreen::returned, this, [this] {
                if (indexButton) {
                    indexButton->ShowHide(3);
                    indexButton->ResetComboChooseManualTrig();
                }
            });
        return static_cast<QWidget*>(s);
    };
    drawROIWidget = plain(f.setupPanel(this), PlaceholderScreen::SetupPanel, LanStr(130));
    wizardParaWidget = plain(f.settingsScreen(this), PlaceholderScreen::Settings, LanStr(215));
    // Help and the link settings get no plain page in their place, so either pointer may be null.
    // The window tests for that before it shows or hides them, and linkSettingsDialog passes the
    // null on to its caller.
    helpWidget = f.help(this);
    widgetChangeCamera = plain(f.cameraRenumbering(this), PlaceholderScreen::Plain, QString());
    otherNetWidget = f.linkSettings(this);
    customIONameWidget = plain(f.ioNames(this), PlaceholderScreen::Plain, QString());
    if (customIONameWidget)
        customIONameWidget->hide();
    resultsStatisticsWidget = new ResultsStatisticsWidget;
    if (!gpPasswordBox)
        gpPasswordBox = new PasswordBox;
    for (QWidget* s : {helpWidget, wizardParaWidget, drawROIWidget, widgetChangeCamera})
        if (s)
            s->hide();
    // The camera setters read the edit copy while the settings screen shows.
    if (wizardParaWidget)
        wizardParaWidget->installEventFilter(this);
    ioStatusWidget->show();
}

// Folder numbers count from 1 and the arrays from 0: camera 0 with detection 2 gets
// ./alarmimage//camera1//detect3//NG and ./cammer13. All eight detections get their folders
// whatever gDNum is, so a higher count chosen later finds them. Existing folders stay as they are,
// and one that cannot be created is logged while start-up goes on.
void MoJuWizard::makeFolders()
{
    m_cycle->clearImageStates(numCamera);
    for (int c = 1; c <= std::min(numCamera, 8); ++c)
        for (int d = 1; d <= 8; ++d) {
            const QString base = QStringLiteral("%1//camera%2//detect%3//").arg(QStringLiteral("./alarmimage")).arg(c).arg(d);
            // The last index is 0 for NG and 1 for OK.
            alarmDir[c - 1][d - 1][0] = QDir(base + QStringLiteral("NG"));
            alarmDir[c - 1][d - 1][1] = QDir(base + QStringLiteral("OK"));
            for (const QString& path : {base + QStringLiteral("NG"), base + QStringLiteral("OK"),
                                        QStringLiteral("./cammer%1%2").arg(c).arg(d),
                                        QStringLiteral("%1//cammer%2%3").arg(QStringLiteral("./originalimage")).arg(c).arg(d)})
                if (!QDir(path).exists() && !QDir().mkpath(path))
                    LOG(ERROR) << "cannot create " << path.toStdString();
        }
}

QVector<QRect> MoJuWizard::viewCells() const
{
    QVector<QRect> r;
    // isVisibleTo asks whether a view would show along with the window, so the cells are right
    // even before the window itself is visible. Views hidden behind a single large one are left
    // out; the list can therefore be shorter than the number of cameras, and a position in it is
    // not a camera number.
    for (int c = 0; c < std::min(numCamera, 8); ++c)
        if (cammerWidget[c] && cammerWidget[c]->isVisibleTo(this))
            r << cammerWidget[c]->geometry();
    return r;
}

// ---- the cycle poll: frames and inputs ----

void MoJuWizard::Run()
{
    // Each pass tells the IO thread when the next one comes: it withholds
    // the clamp itself when that pass is late.
    const auto rearm = [this](int ms) {
        if (m_pollEnded)
            return; // the end came during this pass (a box's loop ran beneath it)
        if (gpControlIO)
            gpControlIO->pollPassed(ms);
        runTimer->start(ms);
    };
    m_hosts->cycleState = m_cycle->state().runState;
    const int used = std::min(numCamera, 8);
    // The counter runs on past 50, so the white balance is set once, on the 50th pass after the
    // start. A camera loss puts the counter back to 0, and the balance is set again for the
    // restarted cameras.
    if (++m_whiteBalancePasses == 50)
        for (int c = 0; c < used; ++c)
            if (cammerWidget[c])
                cammerWidget[c]->SetWB();

    if (gisLost) {
        m_whiteBalancePasses = 0;
        // Every camera is restarted: the frame watch counts each one's
        // silence from the restart on, so the silence that made the loss
        // is not taken for a second one.
        std::fill(std::begin(noFrameTicks), std::end(noFrameTicks), 0);
        // The environment and the cycle learn of the loss before the cameras are restarted, so the
        // cycle has reacted by the time the restart runs. No frame is taken in this pass.
        m_cycleEnv->cameraLost();
        const int next = m_cycle->pass(true);
        CameraRestart();
        // The next pass comes after the restart delay, also when the camera is back.
        rearm(next);
        return;
    }

    // Marks the cameras whose frame was taken in this pass. The views are refreshed from it only
    // after the cycle has run, because an inspection may want to keep its own picture on show.
    bool fresh[8] = {};
    for (int c = 0; c < used; ++c) {
        CammerWidget* v = cammerWidget[c];
        if (!v || !v->pFrameBuf || !v->pWorkBuf)
            continue;
        {
            // Copy and flag change under one lock, so a new frame cannot replace the old one
            // halfway through the copy. The grey sum below reads the work copy without the lock,
            // which keeps the time a camera has to wait short.
            QMutexLocker lock(pMutex);
            if (!isImageFill[c])
                continue;
            std::memcpy(v->WorkBufForWrite(), v->pFrameBuf, size_t(gColorLen));
            isImageFill[c] = false;
        }
        // Mean grey over the first width x height bytes, also for a colour frame that holds four
        // times as many. The division drops the fraction: four pixels of 10, 20, 30 and 41 sum to
        // 101 and give 25. An empty frame gives 0 and avoids dividing by zero.
        const size_t n = size_t(gImageW) * size_t(gImageH);
        quint64 sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += v->pWorkBuf[i];
        v->meanGray = n ? int(sum / n) : 0;
        if (gpWPara && gpWPara->externalTrigger)
            m_cycle->frameDelivered(c);
        ++frameCount[c];
        m_cycleEnv->frameTaken(c);
        fresh[c] = true;
        // A loss that shows up while the frames are being taken ends the pass before the cycle
        // sees a half-filled set. The next pass comes 3 ms later and, with the flag still set,
        // takes the loss branch above.
        if (gisLost) {
            rearm(3);
            return;
        }
    }

    if (gDNum != m_cycle->detections() || std::min(numCamera, 8) != m_cycle->cameras())
        m_cycle->configure(gDNum, numCamera); // the settings screen changed the plan
    // The cycle itself names the interval to its next pass. Without parameters it is left out, and
    // the poll simply tries again after 3 ms.
    const int next = gpWPara ? m_cycle->pass(false) : 3;
    // A detection that ran in this pass keeps its inspected frame in the views.
    if (!m_cycle->state().framesForgotten)
        for (int c = 0; c < used; ++c)
            if (fresh[c] && (gSource == ImageSource::None || gSource == ImageSource::Live)) {
                // With another gSource than None or Live the view keeps the picture it has. The
                // frame has still been counted and given to the cycle, so only the display is held
                // back.
                CammerWidget* v = cammerWidget[c];
                if (v->pViewBuf)
                    std::memcpy(v->pViewBuf, v->pWorkBuf, size_t(gColorLen));
                v->update();
            }
    // Comes after the cycle's pass, so that outputs changed during the pass are included, and
    // before the next pass is armed.
    gpControlIO->IOFlashOut();
    if (ioStatusWidget)
        ioStatusWidget->update();
    rearm(next);
}

void MoJuWizard::TimerCheckInput(int input)
{
    // Stopped before the cycle is told, so that the cycle may start the same timer again from
    // within the call. The other way round, the stop would cancel that new start. The output pulse
    // slots below keep the same order.
    debounceTimer[input]->stop();
    m_cycle->debounceElapsed(input);
}

// ---- the inspection cycle ----

void MoJuWizard::TimerUp(int d)
{
    m_cycle->timerUp(d);
}

void MoJuWizard::RunAlgorithm(int camera, int detection)
{
    m_cycle->runAlgorithm(camera, detection);
}

void MoJuWizard::CheckNG()
{
    m_cycle->checkNG();
}

void MoJuWizard::ReCheck()
{
    m_cycle->reCheck();
}

void MoJuWizard::ReDetect()
{
    // No set-up panel asks about edits first: the door's re-detection is the cycle's own.
    if (m_cycle->doorReDetectDue())
        m_cycle->askReDetect();
}

void MoJuWizard::TimerShow()
{
    showTimer->stop();
    m_cycle->timerShow();
}

void MoJuWizard::OutTimerOutNG()
{
    outNgTimer->stop();
    m_cycle->outTimerOutNG();
}

void MoJuWizard::OutTimerNotAllowClose()
{
    notAllowCloseTimer->stop();
    m_cycle->outTimerNotAllowClose();
}

void MoJuWizard::OutTimerNotAllowThimble()
{
    notAllowThimbleTimer->stop();
    m_cycle->outTimerNotAllowThimble();
}

void MoJuWizard::InCheck()
{
    inCheckTimer->stop();
    // The environment can turn this timeout down. The timer is stopped in either case, so a check
    // that was not due does not come back until something starts the timer again.
    if (m_cycleEnv->inCheckDue())
        m_cycle->inCheck();
}

void MoJuWizard::StartDetect()
{
    m_cycle->startDetect();
}

void MoJuWizard::StopDetect()
{
    m_cycle->stopDetect();
}

void MoJuWizard::SetStopDetect()
{
    m_cycle->setStopDetect();
}

void MoJuWizard::ResetRun()
{
    m_cycle->resetRun();
}

void MoJuWizard::BackTrain()
{
    m_cycle->backTrain();
}

// A start is carried out at once, while a stop needs a logged-in level and a confirmation. Either
// way the change is recorded and LED 4 follows it, 1 for detecting and 0 for stopped.
void MoJuWizard::SlotStartStop()
{
    if (screenOpen())
        return;
    if (m_cycle->state().runState == RunState::Stopped) {
        m_cycle->startDetect();
        if (gpWPara->cutClampTimedAfterOk && gpWPara->clampPulse > 0) {
            gpControlIO->IOSetOut(OutputIndex::Clamp, 1);
            gpControlIO->IOFlashOut();
        }
        InsertRecord(LanStr(142));
        LEDOnOff(4, 1);
    } else {
        if (CheckPassword() == 0)
            return;
        gpChooseBox->setText(LanStr(140));
        // The box runs its own event loop, in which the cycle and other slots go on. Whether a
        // screen is open is therefore asked again after the answer.
        if (gpChooseBox->exec() != QDialog::Accepted || screenOpen())
            return;
        m_cycle->stopDetect();
        InsertRecord(LanStr(141));
        LEDOnOff(4, 0);
    }
    update();
    // Both messages go out after a start as well as after a stop, provided that the link is
    // enabled and a relay is connected.
    if (gpWPara->cntNetEnable && gpNet && gpNet->serverOpen && gpNet->connected) {
        gpNet->CNT_SendManualStop();
        gpNet->CNT_SendStatistics(QStringLiteral("null"));
    }
}

void MoJuWizard::SlotReTrain()
{
    if (screenOpen() || CheckPassword() == 0)
        return;
    gpChooseBox->setText(LanStr(137));
    // All conditions are tested again after the question, since detection goes on beneath the box.
    // An alarm stop that came meanwhile takes precedence, and nothing is re-sampled.
    if (gpChooseBox->exec() != QDialog::Accepted || screenOpen() || m_cycle->state().showState == ShowState::AlarmStop)
        return;
    m_cycle->startResample();
    SetupPanelHost::instance().tempDeleteAll();
    for (int c = 0; c < std::min(numCamera, 8); ++c) {
        CammerWidget* v = cammerWidget[c];
        if (!v)
            continue;
        for (int d = 0; d < std::min(gDNum, 8); ++d) {
            // The mark is written for disabled detections too, as false, which clears one left
            // from an earlier re-sampling. The ignore mask is emptied in memory first and then
            // saved; a view without a mask for this detection skips the clearing.
            v->resamplePending[d] = gpWPara->detectEnabled[d] != 0;
            if (unsigned char* mask = v->IgnoreMaskForWrite(d))
                std::memset(mask, 0, v->GrayBytes());
            v->SaveIgnorePoint(d);
        }
    }
    InsertRecord(LanStr(139));
    SaveSN(0);
    update();
}

void MoJuWizard::SlotManualTrig(int d)
{
    if (screenOpen() || d < 0 || d >= gDNum)
        return;
    // The first detection can be switched off on its own, and its manual trigger is then refused
    // with a warning. The other detections are bounded only by gDNum, tested above.
    if (d == 0 && gpWPara->enableFirstDetect == 0) {
        WarnBox::warn(LanStr(145));
        return;
    }
    m_cycle->manualTrigger(d);
    if (gCameraID != CameraKind::None)
        return;
    // Without cameras the trigger inspects the test images in turn; one that
    // is missing or of another size or depth than the frames is left out
    // with a log line.
    const QString file = QStringLiteral("cammer11/template%1.bmp").arg(m_testImageIndex);
    // The index runs from 0 to 4 and wraps, so template0.bmp follows template4.bmp. It moves on
    // before the image is loaded, so a missing file does not hold up the sequence.
    m_testImageIndex = (m_testImageIndex + 1) % 5;
    // The test image goes to the view that is shown alone. In the tiled layout, where showCammer
    // equals numCamera, it goes to camera 0.
    const int c = (showCammer >= 0 && showCammer < std::min(numCamera, 8)) ? showCammer : 0;
    if (cammerWidget[c])
        cammerWidget[c]->LoadTestImage(file);
}

void MoJuWizard::SlotMuliManualTrig()
{
    if (indexButton)
        SlotManualTrig(indexButton->CurChooseTrig());
}

void MoJuWizard::resetForDetectionCount(int count)
{
    if (!gpWPara)
        return;
    // The arrays hold eight detections and the cycle needs at least one: 0 becomes 1 and 12
    // becomes 8.
    count = qBound(1, count, 8);
    // The bounded count goes to the set-up panel, the views and the cycle alike, so that the three
    // agree on it. The cycle comes last, when the others are ready.
    SetupPanelHost::instance().changeDetectNum(count);
    // The new detections start clean on every camera in use.
    for (int c = 0; c < numCamera && c < 8; ++c)
        for (int d = 0; d < count; ++d)
            if (CammerWidget* v = cammerWidget[c])
                v->noDetect[d] = false;
    m_cycle->resetForDetectionCount(count, numCamera);
}

// ---- screens, levels and layout ----

bool MoJuWizard::screenOpen() const
{
    // The screens that block the panel's buttons. Help, statistics and the link settings do not
    // count here, though they do in viewsCovered; the set-up panel counts here but not there,
    // since set-up works on the views themselves.
    for (QWidget* s : {wizardParaWidget, drawROIWidget, widgetChangeCamera, customIONameWidget})
        if (s && s->isVisible())
            return true;
    return false;
}

bool MoJuWizard::viewsCovered() const
{
    for (QWidget* s : {wizardParaWidget, helpWidget, widgetChangeCamera, customIONameWidget, otherNetWidget,
                       static_cast<QWidget*>(resultsStatisticsWidget)})
        if (s && s->isVisible())
            return true;
    // The keypads are not among these boxes, so with nothing but a keypad open the views do not
    // count as covered.
    for (QWidget* box : {static_cast<QWidget*>(gpWarnBox), static_cast<QWidget*>(gpChooseBox),
                         static_cast<QWidget*>(gpPasswordBox)})
        if (box && box->isVisible())
            return true;
    return false;
}

int MoJuWizard::CheckPassword()
{
    // Missing parameters count as protection off, and the answer is then Advanced. exec() returns
    // only when the box has closed, so the level read afterwards reflects the login; a cancelled
    // box leaves it unchanged and the action is refused.
    return LoginLevels::checkPassword(gpWPara && gpWPara->isPswUsed, userLevel, [] {
        if (gpPasswordBox)
            gpPasswordBox->exec();
    });
}

bool MoJuWizard::CheckRoot()
{
    return LoginLevels::checkRoot(userLevel, [] {
        if (gpPasswordBox)
            gpPasswordBox->exec();
    });
}

void MoJuWizard::ChangeCammer()
{
    const int W = gShowW, H = gShowH;
    const int used = std::min(numCamera, 8);
    // Gives a view its place and two pairs of scales: view to frame and view to window. A view 640
    // wide with a frame 2560 wide in a window 1280 wide gets 0.25 and 0.5. Showing brings back a
    // view that a full-size one had hidden, and lowering keeps the panels above it.
    auto place = [&](int c, const QRect& r) {
        CammerWidget* v = cammerWidget[c];
        if (!v)
            return;
        v->setGeometry(r);
        v->SetShowAndWinScale(float(r.width()) / float(std::max(gImageW, 1)), float(r.height()) / float(std::max(gImageH, 1)),
                              float(r.width()) / float(W), float(r.height()) / float(H));
        v->show();
        v->lower();
    };
    // With one camera the number is forced to 0, so that a value meaning all views does not lead
    // to the tiled layout.
    if (used == 1) {
        showCammer = 0;
        place(0, QRect(0, 0, W, H));
        return;
    }
    // One camera fills the window, so the others are hidden and the window scale is 1. Their
    // geometry stays old until the tiled layout places them again.
    if (showCammer >= 0 && showCammer < used) {
        for (int c = 0; c < used; ++c)
            if (c != showCammer && cammerWidget[c])
                cammerWidget[c]->hide();
        place(showCammer, QRect(0, 0, W, H));
        winScaleX = winScaleY = 1.0f;
        return;
    }
    // Reached when showCammer names no camera in use, as numCamera does on purpose. The position
    // of a cell is the camera number.
    const QVector<QRect> cells = ViewLayout::tiled(used, W, H);
    for (int c = 0; c < cells.size(); ++c)
        place(c, cells[c]);
    if (!cells.isEmpty()) {
        // The window scale is taken from the last cell: 640 of 1280 pixels gives 0.5. Without
        // cells it keeps its former value.
        winScaleX = float(cells.last().width()) / float(W);
        winScaleY = float(cells.last().height()) / float(H);
    }
}

void MoJuWizard::SlotReturn()
{
    if ((wizardParaWidget && wizardParaWidget->isVisible()) || (drawROIWidget && drawROIWidget->isVisible()))
        return;
    // A single view fills the window already, so no new layout is needed.
    if (numCamera == 1) {
        showCammer = 0;
        return;
    }
    showCammer = numCamera;
    ChangeCammer();
}

void MoJuWizard::SlotSystemPara()
{
    // The sound is asked to end before anything else is tested, so the button silences an alarm
    // even when the settings screen does not open. This is only a request; the player ends by
    // itself.
    if (alsaTools && alsaTools->isRunning())
        alsaTools->stopRequest = true;
    if (screenOpen())
        return;
    // An Advanced login is not carried into the settings. With protection on it drops to Primary,
    // which CheckPassword accepts without asking again; with protection off the stored level
    // becomes Unlogged, yet CheckPassword still answers Advanced.
    userLevel = LoginLevels::settingsEntryLevel(userLevel, gpWPara && gpWPara->isPswUsed);
    if (CheckPassword() == 0 || m_cycle->state().showState == ShowState::AlarmStop)
        return;
    *gpWParaBak = *gpWPara;
    // The settings screen works with copies, gpWParaBak above and netCardBak here. They are filled
    // afresh each time before it is shown, so values left over from an earlier visit do not come
    // back.
    if (gpNet)
        gpNet->netCardBak = gpNet->netCard;
    if (indexButton)
        indexButton->SlotShowHideTimeout();
    if (wizardParaWidget) {
        wizardParaWidget->show();
        wizardParaWidget->raise();
    }
}

void MoJuWizard::SlotAdjustArea()
{
    if (screenOpen() || m_cycle->state().showState == ShowState::AlarmStop)
        return;
    if (CheckPassword() == 0)
        return;
    // From here on the cycle is in set-up, and the side panel and the strip make room for the
    // set-up panel. The password has been settled before, because a refusal must leave the cycle
    // as it was.
    m_cycle->enterSetup();
    if (indexButton)
        indexButton->hide();
    if (ioStatusWidget)
        ioStatusWidget->hide();
    ScreenFactory::instance().resetSetupPanel(drawROIWidget, false);
    CammerWidget* view = shownView();
    if (!view)
        return;
    // A region is offered only when the option is on and the detection has none yet. The clamp
    // protects this array access alone; AutogenerationRegion gets the number as it is and returns
    // without a change when it lies outside 0 to 7.
    if (view->pSingletonEdit && view->pSingletonEdit->roiCount[std::clamp(editDetect, 0, 7)] == 0 &&
        gpWPara->autoGenerateArea) {
        gpChooseBox->setText(LanStr(354));
        // Tested again after the box, as an alarm stop may have come meanwhile. screenOpen cannot
        // serve here, because it also counts the set-up panel that this method has just prepared.
        if (gpChooseBox->exec() == 1 && !(wizardParaWidget && wizardParaWidget->isVisible()) &&
            m_cycle->state().showState != ShowState::AlarmStop)
            AutogenerationRegion(editDetect);
    }
    if (gpWPara->showCavityNo) {
        view->SetCheckBoxState(1);
        view->ShowHideCheckBox(true);
    }
}

// The view shown alone or, in the tiled layout, that of camera 0. It is null when no camera is in
// use, so callers have to test the result.
CammerWidget* MoJuWizard::shownView() const
{
    const int used = std::min(numCamera, 8);
    if (used <= 0)
        return nullptr;
    return cammerWidget[(showCammer >= 0 && showCammer < used) ? showCammer : 0];
}

void MoJuWizard::AutogenerationRegion(int detection)
{
    CammerWidget* view = shownView();
    if (!view || detection < 0 || detection > 7)
        return;
    // Without a region nothing changes and nothing is shown.
    if (!AutogenerateRegion(*view, detection))
        return;
    drawTool = 0;
    update();
}

// Opens the set-up after a re-sampling, when the turn asked for in openSetup has come. No button
// leads here, so the settings screen may be open and is closed before the password box appears.
void MoJuWizard::CheckArea(bool)
{
    if (wizardParaWidget && wizardParaWidget->isVisible())
        wizardParaWidget->hide();
    if (CheckPassword() == 0) {
        // Detection goes on: the decision the set-up would have waited for is made now.
        gFromTrain = 0;
        m_cycle->resumeDetecting();
        m_cycle->checkNG();
        return;
    }
    // gFromTrain is set once more at the end of this branch, so it is 1 while the set-up is open
    // whatever happened to it during the password box.
    m_cycle->enterSetup();
    if (indexButton)
        indexButton->hide();
    ScreenFactory::instance().resetSetupPanel(drawROIWidget, false);
    gFromTrain = 1;
}

void MoJuWizard::SlotHelp()
{
    if (helpWidget) {
        helpWidget->show();
        helpWidget->raise();
    }
}

void MoJuWizard::SlotStatistics()
{
    if (!resultsStatisticsWidget)
        return;
    resultsStatisticsWidget->show();
    resultsStatisticsWidget->raise();
    resultsStatisticsWidget->update();
}

void MoJuWizard::SlotDrawHint()
{
    drawHintTimer->stop();
    update();
}

// Comes when autoLogoutSeconds have passed without a touch, as TouchPress starts the time anew.
// With protection on the next protected action then asks for the password; the strip is repainted
// because it shows the login state.
void MoJuWizard::TimerLogout()
{
    logoutTimer->stop();
    userLevel = UserLevel::Unlogged;
    if (ioStatusWidget)
        ioStatusWidget->update();
}

void MoJuWizard::TimerLCD()
{
    lcdTimer->stop();
    // screenDark is not set here: it changes in the callback that Hosts gives to FollowBacklight.
    LCDOnOff(0);
}

// Touch calibration is asked for by a long press and exists only without cameras. TouchPress
// starts a three-second timer and TouchRelease stops it when the finger is lifted earlier. If the
// timer runs out, the notice appears and calibrateRequest is 1; the following release flushes
// everything and clears the request.
void MoJuWizard::TSClibrate()
{
    calibrateTimer->stop();
    if (gCameraID != CameraKind::None)
        return;
    WarnBox::notice(LanStr(370));
    calibrateRequest = 1;
}

void MoJuWizard::SlotFPS()
{
    // LED 5 gets a constant 1 while detection is stopped. Otherwise its value alternates with each
    // second, which shows that the GUI thread is still running.
    if (m_cycle->state().runState == RunState::Stopped) {
        LEDOnOff(5, 1);
    } else {
        m_heartbeat = !m_heartbeat;
        LEDOnOff(5, m_heartbeat ? 0 : 1);
    }
    const bool triggered = gpWPara && gpWPara->externalTrigger;
    // A camera is alive while it delivers frames, whether or not the cycle
    // could take them over meanwhile.
    unsigned delivered[8];
    {
        // The delivery counts are copied under the lock and judged after it, so CameraCheck below
        // does not run while the mutex is held.
        QMutexLocker lock(pMutex);
        std::copy(std::begin(gFrameDeliveries), std::end(gFrameDeliveries), std::begin(delivered));
    }
    for (int c = 0; c < std::min(numCamera, 8); ++c) {
        // With the external trigger a camera may rightly be silent for long, so its silence is not
        // counted. The last delivery count is still kept current, which gives a correct comparison
        // once the trigger is switched off.
        if (!triggered) {
            // One new frame clears the count. The sixth silent second in a row is the first to
            // exceed 5 and leads to CameraCheck; the count then starts over, so a camera that
            // stays silent is checked again after six more.
            if (delivered[c] != lastDeliveries[c]) {
                noFrameTicks[c] = 0;
            } else if (++noFrameTicks[c] > 5) {
                CameraCheck(c);
                noFrameTicks[c] = 0;
            }
        }
        lastDeliveries[c] = delivered[c];
        // The timer ticks once a second, so the difference is the rate: 250 frames after 220 gives
        // 30. It counts the frames that Run has taken over, which can be fewer than the camera
        // delivered.
        cameraFps[c] = frameCount[c] - lastFrameCount[c];
        lastFrameCount[c] = frameCount[c];
    }
    // One line once the cameras had time to stream.
    if (++m_ticks == 3 && gCameraID != CameraKind::None) {
        int streaming = 0;
        for (int c = 0; c < std::min(numCamera, 8); ++c)
            streaming += cameraFps[c] > 0 ? 1 : 0;
        LOG(INFO) << "cameras streaming: " << streaming << " of " << numCamera;
    }
}

// A time of 0 or below leaves the timer untouched. Starting a running timer begins its interval
// anew, and that is how each touch puts off the logout and the dark screen; 300 seconds become
// 300000 ms.
void MoJuWizard::restartIdle(QTimer* timer, int seconds)
{
    if (timer && seconds > 0)
        timer->start(seconds * 1000);
}

bool MoJuWizard::TouchPress()
{
    if (gCameraID == CameraKind::None && calibrateTimer && !calibrateTimer->isActive() && !calibrateRequest)
        calibrateTimer->start(3000);
    if (gpWPara) {
        restartIdle(logoutTimer, gpWPara->autoLogoutSeconds);
        restartIdle(lcdTimer, gpWPara->screenOffSeconds);
    }
    // The result is true when this touch has lit a dark screen, so the caller can tell it from a
    // touch meant for a button. The idle times have been restarted above in both cases.
    if (screenDark) {
        LCDOnOff(1);
        return true;
    }
    return false;
}

void MoJuWizard::TouchRelease()
{
    if (gCameraID != CameraKind::None)
        return;
    if (calibrateRequest) {
        QThread::msleep(500);
        FLushAll();
        calibrateRequest = 0;
    } else if (calibrateTimer && calibrateTimer->isActive()) {
        calibrateTimer->stop();
    }
}

// Watches this window and the settings screen. The screen's show and hide events set the flag that
// camera threads read, and a press outside an open keypad closes that keypad. The event is not
// swallowed: the base class passes it on to its target.
bool MoJuWizard::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == wizardParaWidget && (ev->type() == QEvent::Show || ev->type() == QEvent::Hide))
        m_hosts->settingsShown = ev->type() == QEvent::Show;
    if (ev->type() == QEvent::MouseButtonPress) {
        if (gpNumPad && gpNumPad->isVisible() && obj != gpNumPad)
            gpNumPad->hide();
        if (gpNumCharPad && gpNumCharPad->isVisible() && obj != gpNumCharPad)
            gpNumCharPad->hide();
    }
    return QWidget::eventFilter(obj, ev);
}

void MoJuWizard::mouseReleaseEvent(QMouseEvent* event)
{
    // After a release the window takes the keyboard focus itself, away from a control that held
    // it.
    setFocus(Qt::OtherFocusReason);
    QWidget::mouseReleaseEvent(event);
}

// ---- record, counters and the day ----

void MoJuWizard::InsertRecord(QString text)
{
    // Time and level are taken once, so the link and the file get the same values even though the
    // line may be written later, after the level has changed.
    const QDateTime now = QDateTime::currentDateTime();
    const QString level = LoginLevels::levelText(userLevel);
    OperationRecord::sendToLink(now, level, text);
    if (recordWriter) {
        recordWriter->add(now, level, text);
        return;
    }
    // Written once the writer is made, after the stores' check.
    LOG(INFO) << "record line kept until the record is open: " << text.toStdString();
    recordsBeforeWriter.append(EarlyRecord{now, level, text});
}

void MoJuWizard::ClearRecord()
{
    OperationRecord::clear();
}

void MoJuWizard::flushRecords()
{
    if (recordWriter)
        recordWriter->flush();
}

void MoJuWizard::endPoll()
{
    if (m_pollEnded)
        return;
    // The flag is set before the timer is stopped and stays set. A pass that is still unfinished
    // beneath a box's event loop finds it in `rearm` and does not start the timer again. It also
    // makes a second call, such as the destructor's after an earlier end, do nothing.
    m_pollEnded = true;
    if (runTimer)
        runTimer->stop();
    if (gpControlIO)
        m_cycle->endPoll();
}

void MoJuWizard::FLushAll()
{
    // An alarm stop's picture still waiting for the operator is on disk
    // first; "count.txt" holds every counter counted.
    SaveFialImageThread::FlushWaiting(kFlushPicturesMs);
    // The counters are handed to their writer first and flushed afterwards, since a flush covers
    // only what the writer already has.
    CountWrite();
    if (countWriter)
        countWriter->flush();
    if (statWriter)
        statWriter->flush();
    if (recordWriter)
        recordWriter->flush();
    // The databases are closed after the writers have finished. Half a second then passes before
    // the caller goes on, for example to the reboot in askCameraCheck.
    snDb.close();
    paramDb.close();
    OperationRecord::close();
    QThread::msleep(500);
}

void MoJuWizard::SlotCheckDate()
{
    // The counter file is moved away when the day changes: its last save first.
    if (DayRotation::parseDate(days.storedDate) != days.now().date()) {
        // The test above compares the stored day with today, so this minute tick waits for the
        // files only when the day has changed. Both writers must be done before `tick` moves the
        // files.
        if (statWriter)
            statWriter->flush();
        if (recordWriter)
            recordWriter->flush();
    }
    // A true answer means that a new day has begun. Both writers are then told its date, and
    // setting countsLoaded makes countsRead drop counters of the old day that arrive late.
    if (days.tick(statQuery, runTimeQuery, countAll)) {
        countsLoaded = true; // the new day's file is the empty template
        if (statWriter)
            statWriter->setDay(days.storedDate);
        if (recordWriter)
            recordWriter->setDay(days.storedDate);
    }
}

// Adds what was counted since the start to the stored counters: 120 OK and 3 NG on file with 4 OK
// and 1 NG counted meanwhile give 124 and 4. From then on countDetection saves each cycle
// directly.
void MoJuWizard::countsRead(const CountAllCamera& stored)
{
    if (countsLoaded) // a new day began meanwhile: its counters start from zero
        return;
    const int meanwhile = countAll.ok + countAll.ng;
    CountAllCamera total = stored;
    ResultsStatistics::addCount(total, countAll);
    countAll = total;
    countsLoaded = true;
    LOG(INFO) << "statistics: day's counters " << countAll.ok << " OK / " << countAll.ng << " NG, " << meanwhile
              << " cycles of them since the start";
    // Without a cycle in the meantime the file already holds these numbers, so nothing is written
    // back.
    if (meanwhile > 0 && statWriter)
        statWriter->save(countAll);
}

void MoJuWizard::CountRead()
{
    CountFile::read(gAllNum, gFailNum);
    // Written from now on at every change, off the GUI thread.
    countWriter = std::make_unique<CountFileWriter>(QFileInfo(QLatin1String(CountFile::kFile)).absoluteFilePath());
}

// Until CountRead has made the writer the counters are written directly on the calling thread.
// Afterwards the writer takes the values and the caller does not wait for the file.
void MoJuWizard::CountWrite()
{
    if (countWriter) {
        countWriter->save(gAllNum, gFailNum);
        return;
    }
    CountFile::writeNow();
}

// The leading :: calls the free function of the same name; without it the method would call itself
// without end.
void MoJuWizard::ChecSN()
{
    ::ChecSN();
}


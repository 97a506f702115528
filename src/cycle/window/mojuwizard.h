#pragma once
// The main window (single instance gpWin): the owner of the camera views,
// every screen and dialog, the IO port, the database connections, the
// result folders and every timer of the inspection. Its constructor is the
// device's start-up. The slots forward to small classes by concern: the
// view layout (ViewLayout), the login levels (LoginLevels), the operation
// record (OperationRecord) and the day of the live files (DayRotation).

#include "base/recordhost.h"
#include "base/types.h"
#include "cycle/statistics/countallcamera.h"
#include "cycle/statistics/dayrotation.h"
#include "cycle/statistics/detectresult.h"
#include "cycle/inspection/inspectioncycle.h"

#include <QDir>
#include <QRgb>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVector>
#include <QWidget>

#include <memory>

class ALSATools;
class BoardNotice;
class WindowCycleEnv;
class CammerWidget;
class IOStatusWidget;
class IndexButton;
class QTimer;
class ResultsStatisticsWidget;
class StatisticsWriter;
class CountFileWriter;
class RecordWriter;

class MoJuWizard : public QWidget
{
    Q_OBJECT
    // The window's side of the cycle's machine, made first: the machine and
    // the cycle over it follow.
    struct CycleSide;
    std::unique_ptr<CycleSide> m_cycleSide;
    std::unique_ptr<WindowCycleEnv> m_cycleEnv;
    std::unique_ptr<InspectionCycle> m_cycle;

public:
    // Start-up in its fixed order; the parent is not used (always a
    // top-level window).
    explicit MoJuWizard(QWidget* parent = nullptr);
    ~MoJuWizard() override;

    // The touch filter's two halves (the application object calls them for
    // every touch). A press restarts the idle timers and, on a dark screen,
    // switches it on and is swallowed (true); in no-camera mode a long
    // press arms the touch calibration. A release ends that hold.
    bool TouchPress();
    void TouchRelease();

    // Protected actions: the level they run at (0 = refused), and
    // administrator-only actions.
    int CheckPassword();
    bool CheckRoot();

    // Camera views and screens.
    CammerWidget* cammerWidget[8] = {};
    bool (&cameraOpen)[8];
    IOStatusWidget* ioStatusWidget = nullptr;
    IndexButton* indexButton = nullptr;
    QWidget* drawROIWidget = nullptr;
    QWidget* wizardParaWidget = nullptr;
    QWidget* helpWidget = nullptr;
    ALSATools* alsaTools = nullptr;

    // Databases ("dbIn", "dbRS", "dbRTS", "dbRecord", "dbT").
    QSqlDatabase paramDb, statDb, runTimeDb, recordDb, snDb;
    QSqlQuery paramQuery, statQuery, runTimeQuery, snQuery;
    // Saves the counters of every cycle off the GUI thread ("ResStatistics.db").
    std::unique_ptr<StatisticsWriter> statWriter;
    // Writes "count.txt" at every change of its counters off the GUI thread
    // (made once the file is read).
    std::unique_ptr<CountFileWriter> countWriter;

    // Timers.
    QTimer* calibrateTimer = nullptr;
    QTimer* logoutTimer = nullptr;
    QTimer* lcdTimer = nullptr;
    QTimer* debounceTimer[InspectionCycle::kInputs] = {};
    QTimer* runTimer = nullptr;
    QTimer* inCheckTimer = nullptr;
    QTimer* drawHintTimer = nullptr;
    QTimer* detectTimer[8] = {};
    QTimer* showTimer = nullptr;
    QTimer* outNgTimer = nullptr;
    QTimer* notAllowCloseTimer = nullptr;
    QTimer* notAllowThimbleTimer = nullptr;
    QTimer* checkDateTimer = nullptr;
    QTimer* snCheckTimer = nullptr;
    QTimer* fpsTimer = nullptr;

    // Folders: result images per camera, detection and [0 NG, 1 OK]; the
    // archives of the live files.
    QDir alarmDir[8][8][2];
    // The day of the live files, their archive folders and the run-time minutes.
    DayRotation days;

    // Counters.
    CountAllCamera countAll;
    // The stored counters of the day are in countAll (false while they are
    // being read at start-up: countAll holds only the cycles since then, and
    // nothing is saved).
    bool countsLoaded = true;
    DetectResult detectResult;
    int frameCount[8] = {};
    int lastFrameCount[8] = {};
    int cameraFps[8] = {};
    int noFrameTicks[8] = {};
    unsigned lastDeliveries[8] = {}; // gFrameDeliveries at the last second tick

    // Display.
    int showCammer = 0;
    float winScaleX = 1.0f, winScaleY = 1.0f;

    // The inspection cycle, the one owner of its state (InspectionCycle::state()).
    InspectionCycle& cycle() { return *m_cycle; }
    const InspectionCycle& cycle() const { return *m_cycle; }

    // Screen state.
    int& userLevel;  // kept by the toolkit, which the password box sets
    int editDetect = 0;
    int drawTool = 0;
    bool copyArea = false;
    bool freeHand = false;
    bool saveOriginals = false;

    // A screen or box other than the set-up panel is open over the camera
    // views and the IO strip: presses on them do nothing, and the side
    // panel does not come up.
    bool viewsCovered() const;

    // The window's own dialogs and screens (null while there is none).
    QWidget* ioNamesDialog() const { return customIONameWidget; }
    QWidget* cameraRenumberingDialog() const { return widgetChangeCamera; }
    QWidget* linkSettingsDialog() const { return otherNetWidget; }
    ResultsStatisticsWidget* statisticsScreen() const { return resultsStatisticsWidget; }
    // The backlight is off (LCDOnOff(0) last).
    bool isScreenDark() const { return screenDark != 0; }
    // A long press in no-camera mode armed the touch calibration, which the
    // release runs.
    bool calibrationArmed() const { return calibrateRequest != 0; }
    // The record lines still waiting are written to "RECORD.db".
    void flushRecords();

    // The cells the views were laid out in last (tests, screenshots).
    QVector<QRect> viewCells() const;

    // The detection count of the multi-detection type changes to `count`
    // (1..8) at run time: the set-up panel lists the new detections, and on
    // every camera in use they start clean (no camera pending, "don't
    // detect" cleared, no alarm state, no report or count waiting); the last
    // of them becomes the current detection.
    void resetForDetectionCount(int count);

public slots:
    void Run();
    void TimerCheckInput0() { TimerCheckInput(0); }
    void TimerCheckInput1() { TimerCheckInput(1); }
    void TimerCheckInput2() { TimerCheckInput(2); }
    void TimerCheckInput3() { TimerCheckInput(3); }
    void TimerCheckInput4() { TimerCheckInput(4); }
    void TimerCheckInput5() { TimerCheckInput(5); }
    void TimerCheckInput6() { TimerCheckInput(6); }
    void TimerCheckInput7() { TimerCheckInput(7); }
    void TimerCheckInput8() { TimerCheckInput(8); }

    // The inspection cycle (InspectionCycle does the work).
    void TimerUp(int d);
    void TimerUp0() { TimerUp(0); }
    void TimerUp1() { TimerUp(1); }
    void TimerUp2() { TimerUp(2); }
    void TimerUp3() { TimerUp(3); }
    void TimerUp4() { TimerUp(4); }
    void TimerUp5() { TimerUp(5); }
    void TimerUp6() { TimerUp(6); }
    void TimerUp7() { TimerUp(7); }
    void RunAlgorithm(int camera, int detection);
    void CheckNG();
    void ReCheck();
    // The door's re-detection of an alarm where no set-up panel takes it up:
    // the cycle's own (InspectionCycle::askReDetect).
    void ReDetect();
    void TimerShow();
    void OutTimerOutNG();
    void OutTimerNotAllowClose();
    void OutTimerNotAllowThimble();
    void InCheck();
    void StartDetect();
    void StopDetect();
    void SetStopDetect();
    void ResetRun();
    void BackTrain();
    void SlotStartStop();
    // Side-panel "Resample": the next inspected frames become the base templates.
    void SlotReTrain();
    void SlotManualTrig(int d);
    void SlotManualTrig0() { SlotManualTrig(0); }
    void SlotManualTrig1() { SlotManualTrig(1); }
    void SlotMuliManualTrig();

    void ChangeCammer();
    void SlotDrawHint();
    void TimerLogout();
    void TimerLCD();
    void SlotAdjustArea();
    void SlotHelp();
    void SlotStatistics();
    void SlotSystemPara();
    void SlotReturn();
    void TSClibrate();
    void SlotFPS();
    void CheckArea(bool unused);
    void CheckArea() { CheckArea(false); }
    // A proposed region for `detection` of the shown camera's edit store.
    void AutogenerationRegion(int detection);

    void InsertRecord(QString text);
    void ClearRecord();
    void SlotCheckDate();
    void FLushAll();
    // The program ends (or the window goes): no pass runs any more, and the
    // board is left the word the cycle's end gives it (InspectionCycle::endPoll).
    void endPoll();
    void CountRead();
    void CountWrite();

    void ChecSN();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The window's own screens and state, reached from outside through the
    // calls above.
    QWidget* widgetChangeCamera = nullptr;
    QWidget* otherNetWidget = nullptr;
    QWidget* customIONameWidget = nullptr;
    ResultsStatisticsWidget* resultsStatisticsWidget = nullptr;
    // Shown while another program holds the IO device.
    BoardNotice* boardNotice = nullptr;
    // Writes the record lines off the GUI thread, keeping them while
    // "RECORD.db" cannot take them.
    std::unique_ptr<RecordWriter> recordWriter;
    // The start-up's lines before the writer is made (the stores' repairs,
    // "RECORD.db"'s own among them): handed to it in order once it is.
    struct EarlyRecord {
        QDateTime time;
        QString level, text;
    };
    QList<EarlyRecord> recordsBeforeWriter;
    QVector<QRgb> grayTable;
    int screenDark = 0;
    int calibrateRequest = 0;

    void TimerCheckInput(int input);
    // Start-up, its groups of steps in their order (the constructor runs them).
    void startWindow();
    void openDatabases();
    void loadParameters();
    void detectCameras();
    void startBoardAndViews();
    void buildScreensAndLayout();
    void prepareCycle();
    void startCycle();
    void finishStartUp();
    void buildScreens();
    void makeFolders();
    void askCameraCheck();
    // The stored counters arrived: the cycles counted meanwhile go on top.
    void countsRead(const CountAllCamera& stored);
    // Restarts a timer with `seconds` when they are above 0.
    static void restartIdle(QTimer* timer, int seconds);
    // The settings screen, the set-up panel, the renumbering or the IO
    // dialog is open.
    bool screenOpen() const;
    // The camera shown alone, or the first one while all are tiled.
    CammerWidget* shownView() const;
    int m_whiteBalancePasses = 0;
    bool m_heartbeat = false;
    bool m_pollEnded = false;
    int m_ticks = 0;
    // The answers to the layers below (record, toolkit, link, cameras, views).
    struct Hosts;
    std::unique_ptr<Hosts> m_hosts;
    int m_testImageIndex = 0; // manual trigger without cameras: next test image 0..4
};

extern MoJuWizard* gpWin;

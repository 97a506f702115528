#pragma once
// A whole machine for end-to-end cycle tests: a fresh working folder with
// stored regions (a positioning region and two defect regions in each used
// detection slot, written by the ROI store itself) and their templates on
// disk, simulated cameras serving an OK picture or one with planted defects,
// the simulated IO board on a pseudo-terminal, and the test relay connected
// to the link server over loopback. The board and the IO port it was opened
// on stay for the whole process; everything else is made per rig.

#include "peers/ioboard.h"
#include "peers/relay.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class MoJuWizard;
class ScreenFactory;
class TestFolder;
class WizardPara;

class QDialog;

class CycleRig
{
public:
    struct Options {
        int cameras = 1;
        unsigned regionSlots = 0x3;         // detection slots that get regions and templates
        int groups[2] = {0, 2};         // output groups of the two defect regions
        int fps = 25;                   // frames per second of every camera
        const char* sdk = "mindvision"; // the simulated cameras' SDK
        ScreenFactory* screens = nullptr; // the screens above the window (the set-up panel)
        std::function<void(WizardPara&)> edit;
        int startInputs = 0;            // the board's inputs while the window starts
        // Settled: the rig waits for the relay, the cameras and the clamp
        // and starts detection once more, and the output log begins after
        // that. Not settled: the log begins before the window is made and
        // the test watches the start-up itself.
        bool settle = true;
        // Called with the working folder before the window is made.
        std::function<void(const QString& folder)> beforeStart;
    };

    // The standard machine type with the mould-cavity detection only,
    // started by the mould-open input after 0.3 s (an Options::edit).
    static void cavityOnly(WizardPara& p);

    explicit CycleRig(const Options& options);
    ~CycleRig();
    CycleRig(const CycleRig&) = delete;
    CycleRig& operator=(const CycleRig&) = delete;

    static IoBoard& board();
    MoJuWizard& win() { return *m_win; }
    TestRelay& relay() { return *m_relay; }
    QString folder() const;

    // Camera c (-1: every camera) serves the OK or the NG picture from its next frame on.
    void serve(bool ng, int c = -1);
    static QString serial(int c);

    // Board inputs: a pulse on input j of `holdMs`, held longer when the
    // window could not yet see it (a loaded computer is slow to look), or a
    // level (by default waited for until the window could see it;
    // `waitSeen` false sets it and returns).
    void pulse(int j, int holdMs = 120);
    void setInput(int j, bool on, bool waitSeen = true);

    // Logical output word (bit n = output n withheld or on), from the driven word.
    int logical(int driven) const;
    int outputs() const { return logical(board().driven()); }
    // Starts a new output log; its first entry is the word driven now.
    void markLog();
    struct Entry {
        double ms;
        int word;
    };
    // The logical words since markLog, each change once; passing words are
    // left out: those that lasted less than `settleMs` before the next change
    // (states inside one pass of the cycle), and those that came and went
    // while one call of `inOneCall` ran (an operator's action is one call).
    QVector<Entry> outputLog(double settleMs = 15) const;
    void inOneCall(const std::function<void()>& action);
    static QString words(const QVector<Entry>& log);

    // The new operation-record lines since the rig was ready.
    QStringList newRecords() const;
    // Result pictures on disk: "c<camera>d<detection><NG|OK>=<count>" sorted
    // ("...NGwaiting" for those kept while they wait for the operator), and
    // every file name.
    QString pictureCounts() const;
    QStringList pictureNames() const;
    // Relay frames since the rig was ready, counted for `types` ("18x2 7x1").
    QString relayCounts(const QList<int>& types) const;

    // The cycle has nothing under way: no count-down, no re-check.
    bool quiet() const;
    // Waits until the cycle was quiet for 300 ms (so the last decision is on
    // the wire) and the outputs stood still for 700 ms.
    bool atRest(int ms = 15000) const;
    // The alarm stop's record line for the NG cameras (0-based).
    static QString alarmLine(const QList<int>& cameras);
    // Runs the event loop until `cond` holds or `ms` passed.
    static bool until(const std::function<bool()>& cond, int ms = 15000);
    // Once the question `box` runs its loop: a flawed mould at the next
    // opening, and YES on the box once that alarm stop holds beneath it;
    // `openAtYes` tells whether the box was still open then.
    void yesUnderNewAlarmStop(QDialog* box, bool* openAtYes);

private:
    void writePictures(int w, int h);
    void writeRegions(int cameras, unsigned regionSlots, const int groups[2]);

    std::unique_ptr<TestFolder> m_tf;
    std::unique_ptr<TestRelay> m_relay;
    std::unique_ptr<MoJuWizard> m_win;
    int m_cameras = 1;
    int m_recordBase = 0;
    double m_logStart = 0;
    QVector<QPair<double, double>> m_calls; // board times of the calls made through inOneCall
    int m_logFirst = 0;
};

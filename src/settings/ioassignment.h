#pragma once
// The rules of the multi-detection IO assignment, without widgets: how many
// detections a cycle has, which trigger row starts each detection, the
// trigger input and cut mode of each row, and the state of every check box
// of the 8 x 8 grid (ticked, checkable). The dialog (IOWidget) only shows
// this state and forwards the user's presses.
//
// Rules kept: a detection is ticked in at most one row; rows hold
// consecutive detections, increasing from the top row down; the trigger
// input never decreases from one row to the next.
//
// Stored values out of range are read as the parameter store reads them: a
// row outside 0..7 means "no row", a count outside 2..8 means 2. A stored
// trigger input below the row's first offered input leaves the row without
// a current choice (it keeps its input until the user picks one).

#include <QString>
#include <QStringList>

class WizardPara;

class IoAssignment
{
public:
    static constexpr int kRows = 8;
    static constexpr int kDetections = 8;

    IoAssignment();

    // Loads count, rows, trigger inputs, cut modes and functions from `p`,
    // then lays out the grid for that count.
    void load(const WizardPara& p);
    // The user's confirmation: false (nothing written) when the last
    // detection has no row; else writes count, rows, inputs and cut modes.
    bool store(WizardPara& p) const;
    bool lastDetectionAssigned() const { return m_rowOfDetect[m_detectNum - 1] != -1; }

    // Count combo: n detections (2..8; other values are ignored).
    void setDetectNum(int n);
    int detectNum() const { return m_detectNum; }

    // A press on the box of `detection` in `row` that turns it to `ticked`.
    // Refused (false) for a hidden or unchecked-able box, or no change.
    bool setTicked(int row, int detection, bool ticked);
    // Trigger combo of `row`: its item `item` chosen.
    bool chooseTrigger(int row, int item);
    // Cut-mode combo of `row`.
    void setCutMode(int row, int mode);
    // Reset button: every box enabled and unticked; inputs, cut modes and
    // count stay.
    void reset();

    // Input and output functions used for the labels (gInName, gOutName
    // indices); set by the IO function dialog.
    void setFunctions(const int (&in)[8], const int (&out)[8]);
    int inFunction(int k) const { return m_in[k]; }
    int outFunction(int k) const { return m_out[k]; }

    // State read by the dialog.
    bool rowVisible(int row) const { return row >= 0 && row < m_detectNum; }
    bool ticked(int row, int d) const { return m_ticked[row][d]; }
    bool enabled(int row, int d) const { return m_enabled[row][d]; }
    int rowOfDetect(int d) const { return m_rowOfDetect[d]; }
    int triggerInput(int row) const { return m_trigger[row]; }
    int triggerBase(int row) const { return m_base[row]; }
    int cutMode(int row) const { return m_cut[row]; }
    // Physical inputs offered by the row's trigger combo, in item order.
    QVector<int> triggerItems(int row) const;
    // The current item of the row's trigger combo, -1 when none.
    int triggerItem(int row) const;

    // Labels in language `lan`: trigger item names of a row, and the caption
    // of detection d's box (named after the output that detection drives).
    QStringList triggerNames(int row, int lan) const;
    QString detectionName(int d, int lan) const;

private:
    void layoutRow(int row, int base);
    void updateTrigger(int row, int base);
    void setBox(int row, int d, bool ticked, bool report);
    void setBoxEnabled(int row, int d, bool enable);
    void boxChanged(int row, int d, bool ticked);
    void applyExclusion(int row, int d, bool ticked);
    void rebuildBoxes();

    int m_detectNum = 8;
    int m_rowOfDetect[kDetections];
    int m_cut[kRows];
    int m_trigger[kRows];
    int m_base[kRows];
    bool m_ticked[kRows][kDetections];
    bool m_enabled[kRows][kDetections];
    int m_in[8];
    int m_out[8];
};

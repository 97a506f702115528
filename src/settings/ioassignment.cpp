/*
 * Holds the plan in two linked forms: m_rowOfDetect, which is loaded and stored, and the grid of
 * ticks and enabled flags, which the user's presses change. A press goes through setBox() to
 * boxChanged(), which records the detection's row and then closes or opens boxes in the other
 * rows. A new count first lays out the trigger ranges from the top row down and then rebuilds the
 * grid from m_rowOfDetect. store() leaves out the input and output functions, which serve here
 * only for labels.
 */
#include "settings/ioassignment.h"

#include "store/ionames.h"
#include "store/wizardpara.h"

IoAssignment::IoAssignment()
{
    for (int i = 0; i < 8; ++i) {
        m_rowOfDetect[i] = -1;
        m_cut[i] = 0;
        m_trigger[i] = 0;
        m_base[i] = 0;
        m_in[i] = 0;
        m_out[i] = 0;
        for (int d = 0; d < kDetections; ++d) {
            m_ticked[i][d] = false;
            m_enabled[i][d] = true;
        }
    }
}

void IoAssignment::load(const WizardPara& p)
{
    *this = IoAssignment();
    for (int i = 0; i < 8; ++i) {
        m_in[i] = p.inputFunction[i];
        m_out[i] = p.outputFunction[i];
        const int row = p.detectRow[i];
        m_rowOfDetect[i] = (row >= 0 && row < kRows) ? row : -1;
        m_cut[i] = p.rowCutMode[i];
        m_trigger[i] = p.rowTriggerInput[i];
    }
    const int n = p.multiDetectCount;
    // Comes last, because it lays out the rows and inputs copied above.
    setDetectNum(n >= 2 && n <= 8 ? n : 2);
}

bool IoAssignment::store(WizardPara& p) const
{
    if (!lastDetectionAssigned())
        return false;
    p.multiDetectCount = m_detectNum;
    for (int r = 0; r < kRows; ++r) {
        p.rowTriggerInput[r] = m_trigger[r];
        // This array is indexed by detection, the other two by row; one loop serves both because
        // there are eight of each. Hidden rows are written too.
        p.detectRow[r] = m_rowOfDetect[r];
        p.rowCutMode[r] = m_cut[r];
    }
    return true;
}

void IoAssignment::setDetectNum(int n)
{
    if (n < 2 || n > 8)
        return;
    m_detectNum = n;
    int base = 0;
    for (int r = 0; r < n; ++r) {
        layoutRow(r, base);
        // A row's input is the lowest choice of the next row: with n = 4 and stored inputs 0, 2, 5
        // the third row starts at 2 and its 5 is cut to 3, so the fourth row offers only 3.
        base = m_trigger[r];
    }
    rebuildBoxes();
}

void IoAssignment::layoutRow(int row, int base)
{
    const int n = m_detectNum;
    if (base >= n) {
        m_base[row] = n - 1;
        m_trigger[row] = n - 1;
        return;
    }
    m_base[row] = base;
    if (m_trigger[row] >= n)
        m_trigger[row] = n - 1;
}

QVector<int> IoAssignment::triggerItems(int row) const
{
    QVector<int> items;
    for (int k = m_base[row]; k < m_detectNum; ++k)
        items << k;
    return items;
}

int IoAssignment::triggerItem(int row) const
{
    // Items count from the row's base: base 2 with input 3 is item 1, while base 2 with input 1
    // gives -1.
    const int i = m_trigger[row] - m_base[row];
    return (i >= 0 && i < triggerItems(row).size()) ? i : -1;
}

bool IoAssignment::chooseTrigger(int row, int item)
{
    if (row < 0 || row >= kRows || item < 0 || item >= triggerItems(row).size())
        return false;
    m_trigger[row] = m_base[row] + item;
    // Every row below offers only inputs from the one above on.
    for (int r = row + 1; r < kRows; ++r)
        updateTrigger(r, m_trigger[r - 1]);
    return true;
}

// Raises an input that is now below the base and leaves a higher one alone: when the top row of 0,
// 2, 5 picks 3, the rows become 3, 3, 5.
void IoAssignment::updateTrigger(int row, int base)
{
    const int diff = m_trigger[row] - base;
    m_base[row] = base;
    if (diff < 0)
        m_trigger[row] = base;
}

void IoAssignment::setCutMode(int row, int mode)
{
    if (row >= 0 && row < kRows && mode >= 0 && mode <= 2)
        m_cut[row] = mode;
}

bool IoAssignment::setTicked(int row, int detection, bool ticked)
{
    if (!rowVisible(row) || detection < 0 || detection >= m_detectNum)
        return false;
    if (!m_enabled[row][detection] || m_ticked[row][detection] == ticked)
        return false;
    setBox(row, detection, ticked, true);
    return true;
}

// With `report` false only the tick changes; m_rowOfDetect and the other rows' boxes stay as they
// are, which rebuildBoxes() relies on.
void IoAssignment::setBox(int row, int d, bool ticked, bool report)
{
    // A box that is not checkable cannot be ticked.
    if (ticked && !m_enabled[row][d])
        return;
    if (m_ticked[row][d] == ticked)
        return;
    m_ticked[row][d] = ticked;
    if (report)
        boxChanged(row, d, ticked);
}

void IoAssignment::setBoxEnabled(int row, int d, bool enable)
{
    // Unticked with report, so that the detection gives up its row as well and does not stay
    // assigned to a closed box.
    if (!enable)
        setBox(row, d, false, true);
    m_enabled[row][d] = enable;
}

void IoAssignment::boxChanged(int row, int d, bool ticked)
{
    m_rowOfDetect[d] = ticked ? row : -1;
    applyExclusion(row, d, ticked);
    if (ticked)
        return;
    // An untick frees exactly what no remaining tick forbids.
    for (int i = 0; i < m_detectNum; ++i)
        for (int j = 0; j < m_detectNum; ++j)
            if (m_ticked[i][j])
                applyExclusion(i, j, true);
}

// Keeps detections in order across rows. With four detections, a tick of detection 2 in row 1
// closes 2 and 3 in row 0, and 0 to 2 in rows 2 and 3. The row itself is skipped, so it can hold
// several detections.
void IoAssignment::applyExclusion(int row, int d, bool ticked)
{
    for (int i = 0; i < m_detectNum; ++i) {
        if (i == row)
            continue;
        const int from = i < row ? d : 0;
        const int to = i < row ? m_detectNum - 1 : d;
        for (int j = from; j <= to && j < kDetections; ++j)
            setBoxEnabled(i, j, !ticked);
    }
}

void IoAssignment::rebuildBoxes()
{
    for (int r = 0; r < kRows; ++r) {
        for (int d = 0; d < kDetections; ++d) {
            setBoxEnabled(r, d, true);
            // Boxes inside the shown grid are cleared quietly, so their
            // detections keep their rows; a ticked box outside it drops
            // its detection's row.
            const bool shown = rowVisible(r) && d < m_detectNum;
            setBox(r, d, false, !shown);
        }
    }
    for (int d = 0; d < kDetections; ++d) {
        const int row = m_rowOfDetect[d];
        if (row == -1)
            continue;
        setBox(row, d, true, true);
        // A stored plan out of order: the box stays unticked, and so the
        // detection is shown and kept without a row.
        if (!m_ticked[row][d])
            m_rowOfDetect[d] = -1;
    }
}

void IoAssignment::reset()
{
    for (int r = 0; r < kRows; ++r)
        for (int d = 0; d < kDetections; ++d) {
            // Each untick applies the exclusions of the remaining ticks again and may close boxes
            // this loop has already opened; the last untick opens them for good.
            setBoxEnabled(r, d, true);
            setBox(r, d, false, true);
        }
}

void IoAssignment::setFunctions(const int (&in)[8], const int (&out)[8])
{
    for (int k = 0; k < 8; ++k) {
        m_in[k] = in[k];
        m_out[k] = out[k];
    }
}

QStringList IoAssignment::triggerNames(int row, int lan) const
{
    QStringList names;
    for (int k : triggerItems(row))
        names << IoNames::inputFunction(m_in[k], lan);
    return names;
}

QString IoAssignment::detectionName(int d, int lan) const
{
    // The last detection takes output 0 and the others take the outputs from 1 up: with four
    // detections, 0, 1, 2, 3 map to 1, 2, 3, 0.
    const int output = d < m_detectNum - 1 ? d + 1 : 0;
    return IoNames::outputFunction(m_out[output], lan);
}

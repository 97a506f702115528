#pragma once
// What the inspection cycle leaves behind: operation-record lines, the
// shot and NG counters and the production statistics.

class QString;

class CycleRecords
{
public:
    virtual ~CycleRecords() = default;

    virtual void record(const QString& text) = 0;
    virtual void countShot(int c) = 0; // gAllNum
    virtual void countNg(int c) = 0;   // gFailNum
    virtual void countWrite() = 0;     // "count.txt", after every change of the two
    // Detection d was evaluated (per-camera results of the cycle); `last` =
    // the cycle's last detection, whose end saves the statistics.
    virtual void detectionDone(int d, bool last) = 0;
};

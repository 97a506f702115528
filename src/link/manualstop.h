#pragma once
// The link's manual-stop record: start of the current or last stop of
// detection, its time slot and the minutes of all closed stops. Kept in
// "./cnt_net/data/ManualStop" as the body of the last stop message.

#include <QByteArray>
#include <QtGlobal>

struct CNT_Path_ManualStop {
    CNT_Path_ManualStop();

    bool valid = true;
    qint64 utc = 0;                    // ms since 1970 UTC
    QByteArray stop_check_timeslot;    // "hh:mm---:--" while open, "hh:mm-hh:mm" once closed
    qint32 stop_check_timelen = 0;     // minutes of all closed stops
    qint32 timeout_time = 0;
    QByteArray operator_id = "--";
    QByteArray disalarm_operator_id = "--";
    QByteArray stop_check_reason = "--";

    // Detection stopped (runState 3) opens a stop at nowMs; running again
    // closes an open one and adds its whole minutes. The operator texts
    // become `operatorName` either way.
    void apply(int runState, qint64 nowMs, const QByteArray& operatorName);

    // Takes the members of a stored body in their order, each only while the
    // ones before it were there. False when the text is not JSON (the record is
    // unchanged); a missing member leaves `valid` false.
    bool parse(const QByteArray& text);

    // Writes `length` bytes to the record file, replacing its content.
    static bool SaveToFile(const char* data, int length);
    static const char* filePath();
};

// The stop message's state member: 1 stopped, 0 detecting, 2 otherwise.
int ManualStopState(int runState);

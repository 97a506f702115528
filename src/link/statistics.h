#pragma once
// The link's production-statistics record: device totals, and below them one
// entry per camera, per detection of a camera and per ROI that raised alarms.
// Kept in "./cnt_net/data/Statistics" as the body of the last statistics
// message. Plain values and functions, so tests call them directly.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

struct param_roi;

struct CNT_Path_Statistics_Alarm {
    CNT_Path_Statistics_Alarm() = default;
    qint32 alarm_area_num = 0;               // ROI number from 1
    QByteArray alarm_algorithm_type = "----";
    qint32 alarm_result = 0;                 // alarms of this ROI
};

struct CNT_Path_Statistics_Detect {
    CNT_Path_Statistics_Detect() = default;
    qint32 time = 0;                         // detection number from 1
    qint32 ng_sum = 0;
    qint32 produce = 0;
    qint32 monitor_times = 0;
    qint32 ok_num = 0;
    qint32 ok_rate = 0;                      // 1/10000
    qint32 not_ok_num = 0;
    qint32 not_ok_rate = 0;                  // 1/10000
    QMap<int, CNT_Path_Statistics_Alarm> alarm;  // ROI index 0..49
};

struct CNT_Path_Statistics_Camera {
    CNT_Path_Statistics_Camera() = default;
    QByteArray camera_id = "1";              // camera number from 1
    qint32 disalarm_timeout_time = 0;
    qint32 last_monitor_period = 0;
    qint32 now_monitor_period = 0;           // ms of the newest alarm
    qint32 average_monitor_period = 0;       // ms, mean of the newest alarms
    QMap<int, CNT_Path_Statistics_Detect> ng_monitors;  // detection index 0..7
};

// What a statistics message reads of the device besides the record.
struct StatisticsInputs {
    qint64 nowMs = 0;
    qint32 stopMinutes = 0;      // closed manual stops
    int numCamera = 0;
    int allNum[8] = {};
    int failNum[8] = {};
    qint64 cavities = 0;
    qint64 cycleTenths = 0;      // the current cycle time in tenths of a second
    QByteArray productName;
    qint64 productSerial = 0;
    qint64 productPlanned = 0;
    qint32 newestAlarmMs = 0;
    qint32 meanAlarmMs = 0;
};

struct CNT_Path_Statistics {
    CNT_Path_Statistics();

    bool valid = true;
    QByteArray product_name = "no set";
    QByteArray product_serial = "1";
    qint32 products_num = 10000;
    qint64 start_utc = 0;
    qint64 real_produce = 0;
    qint64 utc_watch_total = 0;
    qint64 total_stop_alarm_timelen = 0;
    qint32 watch_count_total = 0;
    qint32 ng_count_total = 0;
    qint32 ng_notification_rate = 0;         // 1/10000
    qint64 watch_circle = 0;                 // ms
    QMap<int, CNT_Path_Statistics_Camera> cameras;  // camera index 0..7

    // Back to the starting values, counting from nowMs.
    void reset(qint64 nowMs);

    enum class Load { NotJson, Gap, Whole };
    // Takes a stored body over the reset record. NotJson: nothing changes;
    // Gap: a top-level member was missing (what came before it stays).
    Load parse(const QByteArray& text);

    // One alarm of one ROI; missing entries are made, outermost first.
    void countAlarm(int camera, int detection, int roi);

    // Recomputes the totals and every entry from `in`. False when an entry's
    // key is out of range: the record must be discarded.
    bool recompute(const StatisticsInputs& in);

    // The statistics message's body (state: 0 detecting, 1 stopped, 2 otherwise).
    QByteArray body(const QString& deviceId, int state, qint64 nowMs, const QString& ngImage) const;

    static const char* filePath();
    // Replaces the record file with `length` bytes of `data`.
    static bool SaveToFile(const char* data, int length);
};

// The statistics message's state member by the main window's run state.
int StatisticsState(int runState);
// Mean of the newest alarm durations: with more than 100 kept the oldest goes
// (one per call); 0 when none.
qint32 TrimmedMeanAlarm(QVector<qint32>& ngTimes);

// What a per-detection report reads of the device.
struct StatisticsOnceInputs {
    qint64 nowMs = 0;
    int runState = 0;
    int trigger = 0;
    bool result = false;
    int numCamera = 0;
    int allNum[8] = {};
    int failNum[8] = {};
    QByteArray productName;
    qint64 productSerial = 0;
    qint64 productPlanned = 0;
    qint64 productCavities = 0;
    QByteArray operatorName;
};
QByteArray StatisticsOnceBody(const QString& deviceId, const QList<param_roi>& results,
                              const StatisticsOnceInputs& in);
QString StatisticsOnceState(int runState);
QString StatisticsOnceMethod(int trigger);

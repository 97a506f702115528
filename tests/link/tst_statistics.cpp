// The production-statistics record: alarm counting, the totals and rates of
// a statistics message, the mean alarm time, the record file and its reload,
// the reset, and the per-detection report; against the test relay for what
// goes on the wire.

#include "base/globals.h"
#include "base/types.h"
#include "common/readfile.h"
#include "common/testfolder.h"
#include "link/linkhost.h"
#include "link/network.h"
#include "link/statistics.h"
#include "store/newdatabase.h"
#include "store/wizardpara.h"
#include "linkon.h"
#include "relay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>
#include <functional>

// Checks the statistics code at three levels: CNT_Path_Statistics and the free functions on plain
// inputs, CNT_Net with its record file in a temporary folder, and CNT_Net talking to a relay over
// a socket. Around each test, init points the globals gpWPara and LinkHost at this object's
// members and cleanup clears them again. The tests with a CNT_Net write their files before
// constructing it, because the constructor loads what it finds there. The metatype declaration
// lets param_roi travel in the data columns.
Q_DECLARE_METATYPE(param_roi)

namespace {

// Text that doesn't parse gives an empty object rather than an error, so a broken message shows up
// as missing values in the comparisons that follow.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Stands in for the main window: a test sets the plain fields and the link reads them through the
// overrides. The counters are indexed by zero-based camera without a range check, so c must stay
// within 0 to 7.
struct Window : LinkHost {
    int run = RunState::Detecting;
    int all[8] = {};
    int fail[8] = {};
    int cycle = 0;
    int runState() const override { return run; }
    int allNum(int c) const override { return all[c]; }
    int failNum(int c) const override { return fail[c]; }
    int cycleTime() const override { return cycle; }
};

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void countingAlarms();
    void totals_data();
    void totals();
    void meanAlarmTime_data();
    void meanAlarmTime();
    void stateTexts_data();
    void stateTexts();
    void keyOutOfRangeDiscards_data();
    void keyOutOfRangeDiscards();
    void bodyReloads();
    void loadStopsAtGaps_data();
    void loadStopsAtGaps();
    void largeRecordReloadedWhole();
    void resetThenMessage();
    void onceBody_data();
    void onceBody();
    void namesArriveIntact();

private:
    WizardPara m_params;
    Window m_window;
};

// Runs before each test function and again before each data row, so parameters and counters set by
// one row can't leak into the next. The members are reset in place, which keeps the installed
// pointers good for the whole run.
void TestStatistics::init()
{
    m_params = WizardPara();
    m_params.cntNetEnable = 1;
    gpWPara = &m_params;
    m_window = Window();
    LinkHost::install(&m_window);
    numCamera = 2;
}

void TestStatistics::cleanup()
{
    LinkHost::install(nullptr);
    gpWPara = nullptr;
}

// countAlarm takes zero-based indexes and uses them as map keys, while the stored ids are
// one-based: camera 1 is kept under key 1 with camera_id "2", and ROI 4 gets alarm_area_num 5. A
// repeated call raises the count of the same entry; another detection of the same camera gets its
// own entry without adding a camera.
void TestStatistics::countingAlarms()
{
    CNT_Path_Statistics s;
    s.countAlarm(1, 0, 4);
    const CNT_Path_Statistics_Alarm& a = s.cameras[1].ng_monitors[0].alarm[4];
    QCOMPARE(a.alarm_area_num, 5);
    QCOMPARE(a.alarm_algorithm_type, QByteArray("----"));
    QCOMPARE(a.alarm_result, 1);
    QCOMPARE(s.cameras[1].camera_id, QByteArray("2"));
    QCOMPARE(s.cameras[1].ng_monitors[0].time, 1);
    s.countAlarm(1, 0, 4);
    s.countAlarm(1, 3, 4);
    QCOMPARE(s.cameras[1].ng_monitors[0].alarm[4].alarm_result, 2);
    QCOMPARE(s.cameras[1].ng_monitors[3].alarm[4].alarm_result, 1);
    QCOMPARE(s.cameras.size(), 1);
}

void TestStatistics::totals_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QList<int>>("all");
    QTest::addColumn<QList<int>>("fail");
    QTest::addColumn<int>("cavities");
    QTest::addColumn<int>("stopMinutes");
    QTest::addColumn<qint64>("watchCount");
    QTest::addColumn<qint64>("ngCount");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("realProduce");
    QTest::addColumn<qint64>("okRate1");     // camera 1's detection entry
    QTest::addColumn<qint64>("watched");     // ms, counting began an hour ago
    // The totals take the largest count over the cameras, not the sum: 120 inspected and 9 failed.
    // The rate is in hundredths of a percent, 9 * 10000 / 120 = 750, and production is (120 - 9) *
    // 4 cavities = 444. Camera 1 alone gives (80 - 9) * 10000 / 80 = 8875.
    QTest::newRow("largest counts") << 2 << QList<int>{120, 80} << QList<int>{3, 9} << 4 << 0 << 120LL << 9LL
                                    << 750LL << 444LL << 8875LL << 3600000LL;
    // With one camera in use, camera 1's 500 and 90 don't reach the totals, but its own detection
    // entry is still filled: (500 - 90) * 10000 / 500 = 8200.
    QTest::newRow("unused camera left out") << 1 << QList<int>{120, 500} << QList<int>{3, 90} << 1 << 0 << 120LL
                                            << 3LL << 250LL << 117LL << 8200LL << 3600000LL;
    // With zero inspected the rates must come out as 0 instead of dividing by zero.
    QTest::newRow("nothing inspected") << 2 << QList<int>{0, 0} << QList<int>{0, 0} << 4 << 0 << 0LL << 0LL << 0LL
                                       << 0LL << 0LL << 3600000LL;
    // 340000 * 10000 is 3400000000, which is more than a signed 32-bit integer holds, so the rates
    // need 64-bit arithmetic. Camera 1's 10000 * 10000 / 350000 is 285.7 and is cut to 285, not
    // rounded.
    QTest::newRow("beyond 300000") << 2 << QList<int>{400000, 350000} << QList<int>{300001, 340000} << 8 << 0
                                   << 400000LL << 340000LL << 8500LL << 480000LL << 285LL << 3600000LL;
    // Three stop minutes take 3 * 60000 = 180000 ms off the hour. Camera 1 inspected nothing, so
    // its rate is 0 although it has a failure.
    QTest::newRow("3 stop minutes") << 2 << QList<int>{10, 0} << QList<int>{1, 0} << 1 << 3 << 10LL << 1LL
                                    << 1000LL << 9LL << 0LL << 3600000LL - 180000;
    // 61 stop minutes exceed the 60 that passed since counting began; the watched time stops at 0
    // instead of going negative.
    QTest::newRow("stops longer than counting") << 2 << QList<int>{10, 0} << QList<int>{1, 0} << 1 << 61 << 10LL
                                                << 1LL << 1000LL << 9LL << 0LL << 0LL;
}

// Feeds one row through recompute and reads the results back from the JSON that body makes, so
// both the arithmetic and the field mapping are checked. The countAlarm call is needed first: it
// creates the entry for camera 1, detection 0, which is later read as the first element of both
// arrays.
void TestStatistics::totals()
{
    QFETCH(int, cameras);
    QFETCH(QList<int>, all);
    QFETCH(QList<int>, fail);
    QFETCH(int, cavities);
    QFETCH(int, stopMinutes);
    const qint64 now = 1767225600000;
    CNT_Path_Statistics s;
    s.start_utc = now - 3600000;
    // More than 32 bits can hold. The total must arrive whole, while last_monitor_period is
    // expected as the same value narrowed to 32 bits: 5000000000 - 4294967296 = 705032704.
    s.total_stop_alarm_timelen = 5000000000LL;
    s.countAlarm(1, 0, 0);
    StatisticsInputs in;
    in.nowMs = now;
    in.stopMinutes = stopMinutes;
    in.numCamera = cameras;
    // Counts are supplied for both cameras even when numCamera is 1, so that recompute has to
    // leave the unused one out by itself.
    for (int c = 0; c < all.size(); ++c) {
        in.allNum[c] = all[c];
        in.failNum[c] = fail[c];
    }
    in.cavities = cavities;
    in.cycleTenths = 123;
    in.productName = "产品A";
    in.productSerial = 77;
    in.productPlanned = 5000;
    QVERIFY(s.recompute(in));
    const QJsonObject b = json(s.body(QStringLiteral("dev"), 0, now, QStringLiteral("null")));
    QTEST(b.value("watch_count_total").toInteger(), "watchCount");
    QTEST(b.value("ng_count_total").toInteger(), "ngCount");
    QTEST(b.value("ng_notification_rate").toInteger(), "rate");
    QTEST(b.value("real_produce").toInteger(), "realProduce");
    QTEST(b.value("utc_watch_total").toInteger(), "watched");
    // The cycle time goes in as tenths, 123, and comes out multiplied by 100.
    QCOMPARE(b.value("watch_circle").toInteger(), 12300);
    QCOMPARE(b.value("total_stop_alarm_timelen").toInteger(), 5000000000LL);
    QCOMPARE(b.value("product_name").toString(), QStringLiteral("产品A"));
    QCOMPARE(b.value("product_serial").toString(), QStringLiteral("77"));
    const QJsonObject cam = b.value("camera").toObject().value("ng").toArray().at(0).toObject();
    QCOMPARE(cam.value("camera_id").toString(), QStringLiteral("2"));
    QCOMPARE(cam.value("disalarm_timeout_time").toInt(), 1);
    QCOMPARE(cam.value("last_monitor_period").toInteger(), qint64(qint32(5000000000LL)));
    const QJsonObject det = cam.value("ng_monitors").toArray().at(0).toObject();
    QCOMPARE(det.value("monitor_times").toInteger(), qint64(all[1]));
    QCOMPARE(det.value("ok_num").toInteger(), qint64(all[1] - fail[1]));
    QTEST(det.value("ok_rate").toInteger(), "okRate1");
    QCOMPARE(det.value("produce").toInt(), 5000);
    QCOMPARE(det.value("time").toInt(), 1);
}

void TestStatistics::meanAlarmTime_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("mean");
    // Entries 1000, 1001, ...: the mean of the newest n is 1000 + count - (n+1)/2.
    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("one") << 1 << 1 << 1000;
    // The entries 1000 to 1099 average 1049.5, and the fraction is dropped.
    QTest::newRow("100 kept") << 100 << 100 << 1049;
    // The oldest entry, 1000, goes; 1001 to 1100 average 1050.5, cut to 1050.
    QTest::newRow("101: newest 100") << 101 << 100 << 1050;
    // One call drops a single entry, so 101 remain rather than 100: 1001 to 1101, whose mean is
    // exactly 1051.
    QTest::newRow("102: newest 101") << 102 << 101 << 1051;
}

// TrimmedMeanAlarm shortens the caller's vector as well as returning the mean, so the size has to
// be checked after the call.
void TestStatistics::meanAlarmTime()
{
    QFETCH(int, count);
    QVector<qint32> times;
    for (int i = 0; i < count; ++i)
        times << 1000 + i;
    QTEST(int(TrimmedMeanAlarm(times)), "mean");
    QTEST(int(times.size()), "left");
}

void TestStatistics::stateTexts_data()
{
    QTest::addColumn<int>("runState");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("detecting") << 1 << 0 << QStringLiteral("正在检测");
    QTest::newRow("re-sampling") << 2 << 2 << QStringLiteral("模板训练中");
    QTest::newRow("stopped") << 3 << 1 << QStringLiteral("停止检测");
    // Shares state 2 with re-sampling but has no text, so the number alone doesn't tell the two
    // apart.
    QTest::newRow("other") << 0 << 2 << QString();
}

void TestStatistics::stateTexts()
{
    QFETCH(int, runState);
    QTEST(StatisticsState(runState), "state");
    QTEST(StatisticsOnceState(runState), "text");
}

// Ids in the file are one-based. Camera "10" becomes index 9 and detection 9 becomes index 8,
// while the highest index used elsewhere in these tests is 7. Both records have their fields
// complete, so the key is what gets them refused.
void TestStatistics::keyOutOfRangeDiscards_data()
{
    QTest::addColumn<QByteArray>("camera");
    QTest::newRow("camera 10") << QByteArray(R"({"camera_id":"10","disalarm_timeout_time":0,
        "last_monitor_period":0,"now_monitor_period":0,"average_monitor_period":0,"ng_monitors":[]})");
    QTest::newRow("detection 9") << QByteArray(R"({"camera_id":"1","disalarm_timeout_time":0,
        "last_monitor_period":0,"now_monitor_period":0,"average_monitor_period":0,"ng_monitors":[
        {"time":9,"ng_sum":0,"produce":0,"monitor_times":0,"ok_num":0,"ok_rate":0,"not_ok_num":0,
         "not_ok_rate":0,"alarm":[]}]})");
}

// The bad key passes the load and is caught at the first send, which deletes the record file,
// queues nothing and empties the cameras. The second send then works from the cleared state and
// writes a new file, so one bad record costs one message and doesn't block the link for good.
void TestStatistics::keyOutOfRangeDiscards()
{
    QFETCH(QByteArray, camera);
    TestFolder folder;
    QVERIFY(writeLinkOnDb());
    folder.write(QStringLiteral("cnt_net/data/Statistics"),
                 R"({"product_name":"p","product_serial":"1","products_num":1,"start_utc":1,"real_produce":0,
        "utc_watch_total":0,"total_stop_alarm_timelen":0,"watch_count_total":0,"ng_count_total":0,
        "ng_notification_rate":0,"watch_circle":0,"camera":{"ng":[)" + camera + "]}}");
    CNT_Net net;
    QCOMPARE(net.statistics.cameras.size(), 1);
    net.CNT_SendStatistics(QStringLiteral("null"));
    QVERIFY(!QFile::exists(QStringLiteral("cnt_net/data/Statistics")));
    QCOMPARE(net.queuedCount(), 0);
    QVERIFY(net.statistics.cameras.isEmpty());
    net.CNT_SendStatistics(QStringLiteral("null"));
    // No relay is connected in this test, so a message that was accepted stays in the queue, where
    // it can be counted.
    QCOMPARE(net.queuedCount(), 1);
    const QJsonObject b = json(readFile(QStringLiteral("cnt_net/data/Statistics")));
    QVERIFY(b.value("camera").toObject().value("ng").toArray().isEmpty());
}

// A record must survive body and parse without loss, since the file is how counting continues
// after a restart. The start time and stop total need 64 bits, and cameras 0 and 7 leave a gap
// between them, so the keys must come from the stored ids and not from array positions.
void TestStatistics::bodyReloads()
{
    CNT_Path_Statistics s;
    s.start_utc = 1700000000123;
    s.total_stop_alarm_timelen = 9000000000LL;
    s.countAlarm(0, 1, 2);
    s.countAlarm(7, 7, 49);
    s.countAlarm(7, 7, 49);
    StatisticsInputs in;
    in.nowMs = 1700000999999;
    in.numCamera = 8;
    in.allNum[7] = 3;
    in.productName = "名字";
    QVERIFY(s.recompute(in));
    const QByteArray text = s.body(QStringLiteral("dev"), 1, in.nowMs, QStringLiteral("./x.jpg"));
    CNT_Path_Statistics back;
    QCOMPARE(back.parse(text), CNT_Path_Statistics::Load::Whole);
    QVERIFY(back.valid);
    QCOMPARE(back.start_utc, s.start_utc);
    QCOMPARE(back.total_stop_alarm_timelen, s.total_stop_alarm_timelen);
    QCOMPARE(back.product_name, QByteArray("名字"));
    QCOMPARE(back.cameras.keys(), (QList<int>{0, 7}));
    QCOMPARE(back.cameras[7].ng_monitors[7].alarm[49].alarm_result, 2);
    QCOMPARE(back.cameras[7].ng_monitors[7].monitor_times, 3);
    // Writing the reloaded record again must give the same bytes, which also covers the fields not
    // compared one by one above.
    QCOMPARE(back.body(QStringLiteral("dev"), 1, in.nowMs, QStringLiteral("./x.jpg")), text);
}

// The load column holds the number of the Load result: 0 for text that isn't JSON, 1 when a
// top-level field is missing, and 2 when those fields are complete, even if the camera part ends
// early. Values read before a gap are kept.
void TestStatistics::loadStopsAtGaps_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("load");
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("rois");   // of camera 0, detection 0
    // Has no braces of its own, so that a row can close it as it is or append a camera part.
    const QByteArray top = R"("product_name":"p","product_serial":"1","products_num":1,"start_utc":1,
        "real_produce":0,"utc_watch_total":0,"total_stop_alarm_timelen":0,"watch_count_total":0,
        "ng_count_total":0,"ng_notification_rate":0,"watch_circle":0)";
    // The second of three ROIs lacks its type and result. Reading ends there, so the complete
    // third one is dropped too and one ROI remains.
    const QByteArray cam = R"({"camera_id":"1","disalarm_timeout_time":0,"last_monitor_period":0,
        "now_monitor_period":0,"average_monitor_period":0,"ng_monitors":[{"time":1,"ng_sum":0,"produce":0,
        "monitor_times":0,"ok_num":0,"ok_rate":0,"not_ok_num":0,"not_ok_rate":0,"alarm":[
        {"alarm_area_num":1,"alarm_algorithm_type":"x","alarm_result":4},{"alarm_area_num":2},
        {"alarm_area_num":3,"alarm_algorithm_type":"x","alarm_result":4}]}]})";
    // Nothing is read, so the product name is still the "no set" that reset put there.
    QTest::newRow("not json") << QByteArray("{\"product_name\":") << 0 << QByteArray("no set") << 0 << 0;
    QTest::newRow("top-level gap") << QByteArray(R"({"product_name":"p","products_num":1})") << 1
                                   << QByteArray("p") << 0 << 0;
    QTest::newRow("no cameras") << "{" + top + "}" << 2 << QByteArray("p") << 0 << 0;
    QTest::newRow("ROI gap ends the ROIs") << "{" + top + R"(,"camera":{"ng":[)" + cam + "]}}" << 2
                                           << QByteArray("p") << 1 << 1;
    // The second camera has an id and nothing else; it isn't added, and the first one stays.
    QTest::newRow("camera gap ends the cameras")
        << "{" + top + R"(,"camera":{"ng":[)" + cam + R"(,{"camera_id":"2"}]}})" << 2 << QByteArray("p") << 1 << 1;
}

void TestStatistics::loadStopsAtGaps()
{
    QFETCH(QByteArray, text);
    CNT_Path_Statistics s;
    s.reset(5);
    QTEST(int(s.parse(text)), "load");
    QTEST(s.product_name, "product");
    QTEST(int(s.cameras.size()), "cameras");
    // value() returns an empty default for an absent camera or detection, so rows without cameras
    // count 0 ROIs and the maps aren't changed by looking.
    QTEST(int(s.cameras.value(0).ng_monitors.value(0).alarm.size()), "rois");
}

// 8 cameras * 8 detections * 10 ROIs make 640 alarm entries. The size check makes sure that the
// record really exceeds 8192 bytes, so a reload that stopped at that length would fail here. The
// first CNT_Net is gone before the second one loads the file.
void TestStatistics::largeRecordReloadedWhole()
{
    TestFolder folder;
    QVERIFY(writeLinkOnDb());
    {
        CNT_Net net;
        for (int c = 0; c < 8; ++c)
            for (int d = 0; d < 8; ++d)
                for (int r = 0; r < 10; ++r)
                    net.ChkandAddStaticticsItem(c, d, r);
        net.CNT_SendStatistics(QStringLiteral("null"));
    }
    const QByteArray stored = readFile(QStringLiteral("cnt_net/data/Statistics"));
    QVERIFY2(stored.size() > 8192, QByteArray::number(stored.size()).constData());
    CNT_Net net;
    QVERIFY(net.statistics.valid);
    QCOMPARE(net.statistics.cameras.size(), 8);
    // The last camera and detection are the ones a shortened read would lose first.
    QCOMPARE(net.statistics.cameras[7].ng_monitors[7].alarm.size(), 10);
}

// Fills the record, the manual stop and the folder of failed messages first, so that finding them
// empty or gone after the reset means something.
void TestStatistics::resetThenMessage()
{
    TestFolder folder;
    QVERIFY(writeLinkOnDb());
    folder.write(QStringLiteral("cnt_net/data/ManualStop"),
                 R"({"utc":1,"stop_check_timeslot":"08:00-09:00","stop_check_timelen":600,"timeout_time":0,
        "operator_id":"a","disalarm_operator_id":"a","stop_check_reason":"--"})");
    CNT_Net net;
    QCOMPARE(net.manualStop.stop_check_timelen, 600);
    net.ChkandAddStaticticsItem(0, 0, 0);
    net.CNT_AddNgTimes(4000);
    net.CNT_SendStatistics(QStringLiteral("null"));
    QVERIFY(QFile::exists(QStringLiteral("cnt_net/data/Statistics")));
    // Puts a file in the folder, so the reset has to remove a folder that isn't empty.
    folder.write(QStringLiteral("cnt_net/cnt_fail/a.txt"), "x");

    // Taken before the reset, so the new start_utc can't be earlier unless the old one was kept.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    net.ResetStatistics();
    QVERIFY(!QFile::exists(QStringLiteral("cnt_net/data/ManualStop")));
    QVERIFY(!QFile::exists(QStringLiteral("cnt_net/cnt_fail")));
    QCOMPARE(net.manualStop.stop_check_timelen, 0);
    net.CNT_SendStatistics(QStringLiteral("null"));
    const QJsonObject b = json(readFile(QStringLiteral("cnt_net/data/Statistics")));
    // The message may follow the reset within the same millisecond, so 0 is allowed, but a
    // negative time is not.
    QVERIFY(b.value("utc_watch_total").toInteger() >= 0);
    QVERIFY(b.value("start_utc").toInteger() >= before);
    QCOMPARE(b.value("total_stop_alarm_timelen").toInteger(), 0);
    QVERIFY(b.value("camera").toObject().value("ng").toArray().isEmpty());
}

void TestStatistics::onceBody_data()
{
    QTest::addColumn<QList<param_roi>>("results");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("array");   // compact JSON of "array"
    // Fixes the algorithm values so that rows differ only in their indexes and the result flag.
    auto roi = [](int c, int d, int r, int ok) {
        param_roi p;
        p.cameraId = c;
        p.detectId = d;
        p.roiId = r;
        p.algorithmType = 6;
        p.algorithmResult = 88;
        p.algorithmPremin = 10;
        p.algorithmPremax = 90;
        p.resultOk = ok;
        return p;
    };
    QTest::newRow("empty list") << QList<param_roi>{} << 1 << QStringLiteral("开模到位") << QByteArray("[]");
    // Detection index 5 is left out, but its camera is still listed, with an empty detect_array
    // and its counters.
    QTest::newRow("detection 5 only") << QList<param_roi>{roi(1, 5, 0, 0)} << 4 << QString()
                                      << QByteArray(R"([{"camera_id":2,"detect_array":[],"device_all":50,"device_ng":5}])");
    // Two cameras are in use, indexes 0 and 1, so index 2 gives no camera entry.
    QTest::newRow("camera not in use") << QList<param_roi>{roi(2, 0, 0, 0)} << -1 << QStringLiteral("成品手动抓拍")
                                       << QByteArray("[]");
    // Camera index 1 comes first in the results, so camera_id 2 precedes camera_id 1; its two ROIs
    // share one detection although another camera's result lies between them. Within an object the
    // keys are alphabetical, as QJsonObject keeps them.
    QTest::newRow("grouped by first appearance")
        << QList<param_roi>{roi(1, 0, 3, 1), roi(0, 1, 0, 0), roi(1, 0, 4, 0)} << -2 << QStringLiteral("模腔手动抓拍")
        << QByteArray(R"([{"camera_id":2,"detect_array":[{"detect_id":1,"roi_array":[)"
                      R"({"algorithm_premax":90,"algorithm_premin":10,"algorithm_result":88,"algorithm_type":6,"is_alarm":1,"roi_id":4},)"
                      R"({"algorithm_premax":90,"algorithm_premin":10,"algorithm_result":88,"algorithm_type":6,"is_alarm":0,"roi_id":5}]}],)"
                      R"("device_all":50,"device_ng":5},)"
                      R"({"camera_id":1,"detect_array":[{"detect_id":2,"roi_array":[)"
                      R"({"algorithm_premax":90,"algorithm_premin":10,"algorithm_result":88,"algorithm_type":6,"is_alarm":0,"roi_id":1}]}],)"
                      R"("device_all":40,"device_ng":4}])");
}

// The counters are fixed at 40 and 4 for camera 0 and at 50 and 5 for camera 1, which is where the
// rows' device_all and device_ng come from. Comparing compact JSON text checks the array order
// together with the values.
void TestStatistics::onceBody()
{
    QFETCH(QList<param_roi>, results);
    QFETCH(int, trigger);
    StatisticsOnceInputs in;
    in.nowMs = 42;
    in.runState = 1;
    in.trigger = trigger;
    in.numCamera = 2;
    in.allNum[0] = 40;
    in.failNum[0] = 4;
    in.allNum[1] = 50;
    in.failNum[1] = 5;
    const QJsonObject b = json(StatisticsOnceBody(QStringLiteral("dev"), results, in));
    QTEST(b.value("detect_method").toString(), "method");
    QTEST(QJsonDocument(b.value("array").toArray()).toJson(QJsonDocument::Compact), "array");
}

// Follows non-ASCII names from the parameters to the bytes the relay receives. The port has to be
// chosen before the folder is made, because it goes into the settings there, and CNT_Net comes
// after both.
void TestStatistics::namesArriveIntact()
{
    const quint16 port = freeLinkPort();
    TestFolder folder(QStringLiteral("[link]\nport=%1\n").arg(port));
    QVERIFY(writeLinkOnDb());
    WizardPara::setText(m_params.operatorName, QStringLiteral("张三丰"));
    WizardPara::setText(m_params.productName, QStringLiteral("外壳-黑"));
    m_params.productCavities = 2;
    m_window.all[0] = 10;
    m_window.fail[0] = 1;
    CNT_Net net;
    TestRelay relay;
    relay.connectTo(port);
    // Without a connection the messages would not go straight to the relay, so the sends wait for
    // it.
    QTRY_VERIFY(net.connected);
    param_roi r;
    net.CNT_SendStatistics_Once({r}, true, 1);
    net.ChkandAddStaticticsItem(0, 0, 0);
    net.CNT_SendStatistics(QStringLiteral("./cnt_net/cnt_alarmimage/1.jpg"));
    QTRY_COMPARE(relay.frames.size(), 2);
    QCOMPARE(relay.frames[0].type, 18);
    const QJsonObject once = json(relay.frames[0].body);
    QCOMPARE(once.value("product_operator").toString(), QStringLiteral("张三丰"));
    QCOMPARE(once.value("product_name").toString(), QStringLiteral("外壳-黑"));
    QCOMPARE(once.value("result").toInt(), 1);
    QCOMPARE(once.value("utc").toInteger(), net.bindUtc);
    QCOMPARE(relay.frames[1].type, 7);
    const QJsonObject stats = json(relay.frames[1].body);
    QCOMPARE(stats.value("product_name").toString(), QStringLiteral("外壳-黑"));
    // (10 - 1) good cycles * 2 cavities = 18.
    QCOMPARE(stats.value("real_produce").toInteger(), 18);
    QCOMPARE(stats.value("ng_image").toString(), QStringLiteral("./cnt_net/cnt_alarmimage/1.jpg"));
    // The relay and the record file must get the same bytes, so a reload continues from what was
    // last reported.
    QCOMPARE(relay.frames[1].body, readFile(QStringLiteral("cnt_net/data/Statistics")));
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"

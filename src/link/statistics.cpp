/*
 * Keeps the production record and builds two JSON messages, one from the record and one from
 * single detection results. The record nests maps by camera, detection and ROI; their keys count
 * from 0, while the numbers in the JSON count from 1. Parsing fills the record from a stored body,
 * counting an alarm adds entries, and recomputing overwrites the derived figures from the device's
 * counters. A message built before recomputing therefore carries the older figures. The detection
 * message uses only its arguments and leaves the record alone.
 */
#include "link/statistics.h"

#include "base/types.h"
#include "link/linkbodies.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <cjson/cJSON.h>
#include <cstdio>

CNT_Path_Statistics::CNT_Path_Statistics()
{
    start_utc = QDateTime::currentMSecsSinceEpoch();
}

void CNT_Path_Statistics::reset(qint64 nowMs)
{
    product_name = "no set";
    product_serial = "1";
    products_num = 10000;
    start_utc = nowMs;
    total_stop_alarm_timelen = 0;
    // `start_utc` was set to the same time above, so this gives 0.
    utc_watch_total = nowMs - start_utc;
    watch_count_total = 0;
    ng_count_total = 0;
    ng_notification_rate = 0;
    cameras.clear();
}

namespace {

// cJSON returns null for a null object as well as for a missing key, so lookups can be chained and
// only the last result needs a check.
const cJSON* member(const cJSON* object, const char* key)
{
    return cJSON_GetObjectItemCaseSensitive(object, key);
}

// The array member `key` of `object`, null when there is none.
const cJSON* arrayOf(const cJSON* object, const char* key)
{
    const cJSON* it = member(object, key);
    return cJSON_IsArray(it) ? it : nullptr;
}

// Writes `out` only when the member is a number; otherwise the caller's value stays. The other
// take functions keep the same rule, which lets defaults survive a gap.
bool takeInt(const cJSON* object, const char* key, qint32* out)
{
    const cJSON* it = member(object, key);
    if (!cJSON_IsNumber(it))
        return false;
    *out = it->valueint;
    return true;
}

// Reads the double because cJSON's integer field is an int, too small for milliseconds since 1970.
// A double holds whole numbers exactly up to 2^53, far above such times.
bool takeLong(const cJSON* object, const char* key, qint64* out)
{
    const cJSON* it = member(object, key);
    if (!cJSON_IsNumber(it))
        return false;
    *out = static_cast<qint64>(it->valuedouble);
    return true;
}

// The bytes are copied into `out`, so the text outlives the JSON tree.
bool takeText(const cJSON* object, const char* key, QByteArray* out)
{
    const cJSON* it = member(object, key);
    if (!cJSON_IsString(it))
        return false;
    *out = it->valuestring;
    return true;
}

void addNumber(cJSON* object, const char* name, qint64 value)
{
    ccJSON_AddItemToObject(object, name, static_cast<long>(value));
}

void addBytes(cJSON* object, const char* name, const QByteArray& value)
{
    cJSON_AddItemToObject(object, name, cJSON_CreateString(value.constData()));
}

// Rate in 1/10000 of `part` in `whole`, 0 when there is no whole.
qint32 rate(qint64 part, qint64 whole)
{
    // 3 of 200 gives 150, that is 1.5 %. The fraction is cut off, and the product is formed in 64
    // bits before it is narrowed.
    return whole > 0 ? static_cast<qint32>(part * 10000 / whole) : 0;
}

} // namespace

// Entries are inserted into the maps as they stand, without clearing them, so the caller resets
// the record first. The length is passed along, so the text needs no closing zero byte.
CNT_Path_Statistics::Load CNT_Path_Statistics::parse(const QByteArray& text)
{
    cJSON* root = cJSON_ParseWithLength(text.constData(), static_cast<size_t>(text.size()));
    if (!root)
        return Load::NotJson;
    valid = false;
    // The chain stops at the first missing or mistyped member. Without "start_utc", for example,
    // name, serial and planned number are already taken over, while `real_produce` and everything
    // after it keep their old values. `valid` then stays false.
    const bool top = takeText(root, "product_name", &product_name)
                     && takeText(root, "product_serial", &product_serial)
                     && takeInt(root, "products_num", &products_num) && takeLong(root, "start_utc", &start_utc)
                     && takeLong(root, "real_produce", &real_produce)
                     && takeLong(root, "utc_watch_total", &utc_watch_total)
                     && takeLong(root, "total_stop_alarm_timelen", &total_stop_alarm_timelen)
                     && takeInt(root, "watch_count_total", &watch_count_total)
                     && takeInt(root, "ng_count_total", &ng_count_total)
                     && takeInt(root, "ng_notification_rate", &ng_notification_rate)
                     && takeLong(root, "watch_circle", &watch_circle);
    if (!top) {
        cJSON_Delete(root);
        return Load::Gap;
    }
    // A missing "camera" or "ng" gives a null list. The loop then runs zero times and the load
    // still counts as whole, with no cameras added.
    const cJSON* list = arrayOf(member(root, "camera"), "ng");
    const cJSON* cam = nullptr;
    cJSON_ArrayForEach(cam, list)
    {
        CNT_Path_Statistics_Camera c;
        // An incomplete camera ends the camera list. Those before it stay, and the result is still
        // Whole, since only top-level members decide on a gap.
        if (!(takeText(cam, "camera_id", &c.camera_id)
              && takeInt(cam, "disalarm_timeout_time", &c.disalarm_timeout_time)
              && takeInt(cam, "last_monitor_period", &c.last_monitor_period)
              && takeInt(cam, "now_monitor_period", &c.now_monitor_period)
              && takeInt(cam, "average_monitor_period", &c.average_monitor_period)))
            break;
        const cJSON* dets = arrayOf(cam, "ng_monitors");
        const cJSON* det = nullptr;
        cJSON_ArrayForEach(det, dets)
        {
            CNT_Path_Statistics_Detect d;
            // A gap here ends only this camera's detections; the camera itself is still inserted
            // with the ones read so far. ROI entries below follow the same pattern.
            if (!(takeInt(det, "time", &d.time) && takeInt(det, "ng_sum", &d.ng_sum)
                  && takeInt(det, "produce", &d.produce) && takeInt(det, "monitor_times", &d.monitor_times)
                  && takeInt(det, "ok_num", &d.ok_num) && takeInt(det, "ok_rate", &d.ok_rate)
                  && takeInt(det, "not_ok_num", &d.not_ok_num) && takeInt(det, "not_ok_rate", &d.not_ok_rate)))
                break;
            const cJSON* rois = arrayOf(det, "alarm");
            const cJSON* roi = nullptr;
            cJSON_ArrayForEach(roi, rois)
            {
                CNT_Path_Statistics_Alarm a;
                if (!(takeInt(roi, "alarm_area_num", &a.alarm_area_num)
                      && takeText(roi, "alarm_algorithm_type", &a.alarm_algorithm_type)
                      && takeInt(roi, "alarm_result", &a.alarm_result)))
                    break;
                // Numbers from 1 become keys from 0: area 3 is stored under key 2. A repeated
                // number replaces the earlier entry.
                d.alarm.insert(a.alarm_area_num - 1, a);
            }
            c.ng_monitors.insert(d.time - 1, d);
        }
        // "2" becomes key 1. Text that is not a number converts to 0 and lands under key -1, which
        // recompute() later rejects.
        cameras.insert(c.camera_id.toInt() - 1, c);
    }
    cJSON_Delete(root);
    valid = true;
    return Load::Whole;
}

// Keys are taken as given. recompute() checks camera and detection keys, but not ROI keys.
void CNT_Path_Statistics::countAlarm(int camera, int detection, int roi)
{
    auto cam = cameras.find(camera);
    if (cam == cameras.end()) {
        CNT_Path_Statistics_Camera c;
        c.camera_id = QByteArray::number(camera + 1);
        cam = cameras.insert(camera, c);
    }
    auto det = cam->ng_monitors.find(detection);
    if (det == cam->ng_monitors.end()) {
        CNT_Path_Statistics_Detect d;
        d.time = detection + 1;
        det = cam->ng_monitors.insert(detection, d);
    }
    // The first alarm for camera 0, detection 1, ROI 4 creates camera "1", detection 2 and area 5
    // with a count of 1. The next one for the same place finds all three entries and only raises
    // the count to 2.
    auto it = det->alarm.find(roi);
    if (it != det->alarm.end()) {
        ++it->alarm_result;
        return;
    }
    CNT_Path_Statistics_Alarm a;
    a.alarm_area_num = roi + 1;
    a.alarm_result = 1;
    det->alarm.insert(roi, a);
}

// With a start at 0, a time of 600000 ms and 2 stop minutes, the watched time is 480000 ms. The
// minutes are widened before multiplying, as the product would leave 32 bits from 35792 minutes
// on. Alarm counts per ROI are not touched here.
bool CNT_Path_Statistics::recompute(const StatisticsInputs& in)
{
    // The closed stops are not watched; a stop record longer than the
    // counting (a reset of one without the other) never makes it negative.
    utc_watch_total = qMax<qint64>(0, in.nowMs - start_utc - qint64(in.stopMinutes) * 60000);
    // Both counter arrays hold 8 entries, so the camera count is limited to that.
    const int n = qBound(0, in.numCamera, 8);
    qint64 all = 0;
    qint64 fail = 0;
    for (int c = 0; c < n; ++c) {
        // The totals are the largest counters, not sums, and the two maxima may come from
        // different cameras. Totals of 100 and 98 with failures of 5 and 7 give 100 and 7.
        all = qMax<qint64>(all, in.allNum[c]);
        fail = qMax<qint64>(fail, in.failNum[c]);
    }
    watch_count_total = static_cast<qint32>(all);
    ng_count_total = static_cast<qint32>(fail);
    ng_notification_rate = rate(fail, all);
    // With 100 checks, 7 failures and 4 cavities this is 93 * 4 = 372 parts.
    real_produce = (all - fail) * in.cavities;
    // Tenths of a second to milliseconds: 125 becomes 12500.
    watch_circle = in.cycleTenths * 100;
    product_name = in.productName;
    product_serial = QByteArray::number(in.productSerial);
    products_num = static_cast<qint32>(in.productPlanned);

    for (auto cam = cameras.begin(); cam != cameras.end(); ++cam) {
        // The key indexes the counter arrays below, so it must be checked first. On false, the
        // totals and earlier entries have already been changed.
        if (cam.key() < 0 || cam.key() > 7)
            return false;
        cam->disalarm_timeout_time = 1;
        cam->last_monitor_period = static_cast<qint32>(total_stop_alarm_timelen);
        cam->now_monitor_period = in.newestAlarmMs;
        cam->average_monitor_period = in.meanAlarmMs;
        // The inputs count per camera only, so every detection of a camera receives the same
        // figures.
        const qint64 camAll = in.allNum[cam.key()];
        const qint64 camFail = in.failNum[cam.key()];
        for (auto det = cam->ng_monitors.begin(); det != cam->ng_monitors.end(); ++det) {
            if (det.key() < 0 || det.key() > 7)
                return false;
            det->ng_sum = static_cast<qint32>(camFail);
            det->produce = static_cast<qint32>(in.productPlanned);
            det->monitor_times = static_cast<qint32>(camAll);
            det->ok_num = static_cast<qint32>(camAll - camFail);
            // Both rates are cut off separately and need not add up to 10000: with 1 failure in 3
            // checks they are 6666 and 3333.
            det->ok_rate = rate(camAll - camFail, camAll);
            det->not_ok_num = static_cast<qint32>(camFail);
            det->not_ok_rate = rate(camFail, camAll);
        }
    }
    return true;
}

// The keys that parse() requires must all be written here under the same names, or a saved body no
// longer loads whole. Device id, state, time and image are extra members that parse() does not
// read.
QByteArray CNT_Path_Statistics::body(const QString& deviceId, int state, qint64 nowMs, const QString& ngImage) const
{
    cJSON* root = cJSON_CreateObject();
    ccJSON_AddItemToObject(root, "device_id", deviceId);
    addNumber(root, "state", state);
    addBytes(root, "product_name", product_name);
    addBytes(root, "product_serial", product_serial);
    addNumber(root, "products_num", products_num);
    addNumber(root, "start_utc", start_utc);
    addNumber(root, "real_produce", real_produce);
    addNumber(root, "utc_watch_total", utc_watch_total);
    addNumber(root, "total_stop_alarm_timelen", total_stop_alarm_timelen);
    addNumber(root, "watch_count_total", watch_count_total);
    addNumber(root, "ng_count_total", ng_count_total);
    addNumber(root, "ng_notification_rate", ng_notification_rate);
    addNumber(root, "watch_circle", watch_circle);
    addNumber(root, "utc", nowMs);
    ccJSON_AddItemToObject(root, "ng_image", ngImage);
    cJSON* camera = cJSON_CreateObject();
    cJSON* ng = cJSON_CreateArray();
    for (auto cam = cameras.cbegin(); cam != cameras.cend(); ++cam) {
        cJSON* c = cJSON_CreateObject();
        // The number comes from the map key, not from the stored `camera_id`, so it fits the
        // entry's place.
        addBytes(c, "camera_id", QByteArray::number(cam.key() + 1));
        addNumber(c, "disalarm_timeout_time", cam->disalarm_timeout_time);
        addNumber(c, "last_monitor_period", cam->last_monitor_period);
        addNumber(c, "now_monitor_period", cam->now_monitor_period);
        addNumber(c, "average_monitor_period", cam->average_monitor_period);
        cJSON* dets = cJSON_CreateArray();
        // QMap iterates in ascending key order, so detections and ROIs come out sorted by index.
        for (const CNT_Path_Statistics_Detect& d : cam->ng_monitors) {
            cJSON* o = cJSON_CreateObject();
            addNumber(o, "time", d.time);
            addNumber(o, "ng_sum", d.ng_sum);
            addNumber(o, "produce", d.produce);
            addNumber(o, "monitor_times", d.monitor_times);
            addNumber(o, "ok_num", d.ok_num);
            addNumber(o, "ok_rate", d.ok_rate);
            addNumber(o, "not_ok_num", d.not_ok_num);
            addNumber(o, "not_ok_rate", d.not_ok_rate);
            cJSON* rois = cJSON_CreateArray();
            for (const CNT_Path_Statistics_Alarm& a : d.alarm) {
                cJSON* r = cJSON_CreateObject();
                addNumber(r, "alarm_area_num", a.alarm_area_num);
                addBytes(r, "alarm_algorithm_type", a.alarm_algorithm_type);
                addNumber(r, "alarm_result", a.alarm_result);
                cJSON_AddItemToArray(rois, r);
            }
            cJSON_AddItemToObject(o, "alarm", rois);
            cJSON_AddItemToArray(dets, o);
        }
        cJSON_AddItemToObject(c, "ng_monitors", dets);
        cJSON_AddItemToArray(ng, c);
    }
    // Each child passes to its parent when it is added, so only `root` is left to hand over at the
    // end.
    cJSON_AddItemToObject(camera, "ng", ng);
    cJSON_AddItemToObject(root, "camera", camera);
    return CNT_PrintJson(root);
}

const char* CNT_Path_Statistics::filePath()
{
    return "./cnt_net/data/Statistics";
}

bool CNT_Path_Statistics::SaveToFile(const char* data, int length)
{
    // Written aside and renamed: a kill leaves the old record or the new one.
    QSaveFile f(QString::fromLatin1(filePath()));
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "open: %s\n", f.errorString().toLocal8Bit().constData());
        return false;
    }
    // The result needs no check here: QSaveFile remembers a write error, and commit() then returns
    // false and keeps the old file.
    f.write(data, length);
    return f.commit();
}

int StatisticsState(int runState)
{
    if (runState == RunState::Detecting)
        return 0;
    if (runState == RunState::Stopped)
        return 1;
    return 2;
}

// Changes the caller's list before averaging: of 101 durations the first is removed and the mean
// covers the remaining 100. The sum is 64 bits wide, so adding many long durations does not
// overflow.
qint32 TrimmedMeanAlarm(QVector<qint32>& ngTimes)
{
    if (ngTimes.size() > 100)
        ngTimes.removeFirst();
    if (ngTimes.isEmpty())
        return 0;
    qint64 sum = 0;
    for (qint32 t : ngTimes)
        sum += t;
    return static_cast<qint32>(sum / ngTimes.size());
}

// A state without a text gives an empty string, which is still reported.
QString StatisticsOnceState(int runState)
{
    switch (runState) {
    case 1: return QStringLiteral("正在检测");
    case 2: return QStringLiteral("模板训练中");
    case 3: return QStringLiteral("停止检测");
    default: return {};
    }
}

// Positive codes name machine signals (mould open, safety door, ejector pin); negative ones are
// manual snapshots of the finished part or the cavity.
QString StatisticsOnceMethod(int trigger)
{
    switch (trigger) {
    case 1: return QStringLiteral("开模到位");
    case 2: return QStringLiteral("安全门");
    case 3: return QStringLiteral("顶针");
    case -1: return QStringLiteral("成品手动抓拍");
    case -2: return QStringLiteral("模腔手动抓拍");
    default: return {};
    }
}

// Groups a flat result list by camera and detection, in order of first appearance, so the list
// need not be sorted. Camera/detection/ROI indices 0/1/0, 0/1/2 and 1/0/0 give camera 1 with
// detection 2 holding ROIs 1 and 3, then camera 2 with detection 1 holding ROI 1.
QByteArray StatisticsOnceBody(const QString& deviceId, const QList<param_roi>& results,
                              const StatisticsOnceInputs& in)
{
    cJSON* root = cJSON_CreateObject();
    ccJSON_AddItemToObject(root, "device_id", deviceId);
    addNumber(root, "utc", in.nowMs);
    ccJSON_AddItemToObject(root, "state", StatisticsOnceState(in.runState));
    ccJSON_AddItemToObject(root, "detect_method", StatisticsOnceMethod(in.trigger));
    addBytes(root, "product_name", in.productName);
    addBytes(root, "product_serial", QByteArray::number(in.productSerial));
    addNumber(root, "product_num", in.productPlanned);
    addNumber(root, "product_moldcavity", in.productCavities);
    addBytes(root, "product_operator", in.operatorName);
    addNumber(root, "result", in.result ? 1 : 0);
    cJSON* array = cJSON_CreateArray();
    const int n = qBound(0, in.numCamera, 8);
    auto findBy = [](cJSON* list, const char* key, int value) -> cJSON* {
        cJSON* it = nullptr;
        cJSON_ArrayForEach(it, list)
        {
            // The member is read without a null check, so each object put in these lists must
            // carry the key. The loop below adds it right after creating the object.
            if (cJSON_GetObjectItemCaseSensitive(it, key)->valueint == value)
                return it;
        }
        return nullptr;
    };
    for (const param_roi& r : results) {
        // `n` is at most 8, so this also guards the counter arrays read below.
        if (r.cameraId < 0 || r.cameraId >= n)
            continue;
        cJSON* cam = findBy(array, "camera_id", r.cameraId + 1);
        if (!cam) {
            cam = cJSON_CreateObject();
            addNumber(cam, "camera_id", r.cameraId + 1);
            addNumber(cam, "device_ng", in.failNum[r.cameraId]);
            addNumber(cam, "device_all", in.allNum[r.cameraId]);
            // The empty array is attached at once because the lookup further down expects to find
            // it.
            cJSON_AddItemToObject(cam, "detect_array", cJSON_CreateArray());
            cJSON_AddItemToArray(array, cam);
        }
        // Tested after the camera was added: a result with a detection index outside 0 to 4 still
        // makes its camera appear with its counters, but adds no detection.
        if (r.detectId < 0 || r.detectId > 4)
            continue;
        cJSON* dets = cJSON_GetObjectItemCaseSensitive(cam, "detect_array");
        cJSON* det = findBy(dets, "detect_id", r.detectId + 1);
        if (!det) {
            det = cJSON_CreateObject();
            addNumber(det, "detect_id", r.detectId + 1);
            cJSON_AddItemToObject(det, "roi_array", cJSON_CreateArray());
            cJSON_AddItemToArray(dets, det);
        }
        // ROIs are appended without a search, so a repeated result appears twice.
        cJSON* roi = cJSON_CreateObject();
        addNumber(roi, "roi_id", r.roiId + 1);
        addNumber(roi, "algorithm_type", r.algorithmType);
        addNumber(roi, "algorithm_result", r.algorithmResult);
        addNumber(roi, "algorithm_premin", r.algorithmPremin);
        addNumber(roi, "algorithm_premax", r.algorithmPremax);
        addNumber(roi, "is_alarm", r.resultOk);
        cJSON_AddItemToArray(cJSON_GetObjectItemCaseSensitive(det, "roi_array"), roi);
    }
    cJSON_AddItemToObject(root, "array", array);
    return CNT_PrintJson(root);
}

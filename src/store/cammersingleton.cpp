/*
 * Moves the regions of one camera between fixed arrays and a table of name and value text rows in
 * the parameter database. A "detect" row holds the region count and the detection's parameters, a
 * "ROI" row one region; the RowText methods write what LoadDatafromFile and ParseRoiRow read, so
 * both sides must change together. cameraIndex selects the table and has to be set before loading
 * or saving. Loading puts default regions in for rows it cannot use, while saving replaces the
 * whole table content in one transaction. Masks are kept outside, in RoiMasks.
 */
#include "store/cammersingleton.h"

#include "base/recordhost.h"
#include "base/types.h"
#include "store/roimasks.h"
#include "store/rowtable.h"
#include "store/storehost.h"
#include "store/wizardpara.h"
#include "vision/imaging/checkinrange.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <glog/logging.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

// A member that manages memory, such as a QString, a std::vector or a cv::Mat, stops the build
// here: a block copy would duplicate its pointer.
static_assert(std::is_trivially_copyable_v<CammerSingleton>, "the ROI store is copied as one block");
// Padding bytes have no defined value, so two equal stores could differ under memcmp. A
// floating-point member fails this test as well.
static_assert(std::has_unique_object_representations_v<CammerSingleton>,
              "the ROI store is compared bytewise: no padding allowed");

namespace {

// The parameter database for one load or save: the main window's connection
// when it is open, else a connection of our own for the duration of the call.
// A missing "PARAM.db" is not created here (the main window repairs it).
class ParamDb
{
public:
    ParamDb()
    {
        const QString shared = QLatin1String(WizardPara::kConnection);
        if (QSqlDatabase::contains(shared)) {
            // database() tries to open a connection that is closed. If it stays closed, the code
            // goes on to a connection of its own.
            m_db = QSqlDatabase::database(shared);
            if (m_db.isOpen())
                return;
        }
        // Opening an SQLite database creates a missing file, so the test has to come first. The
        // empty handle then makes isOpen() false.
        if (!QFile::exists(QStringLiteral("PARAM.db"))) {
            m_db = QSqlDatabase();
            return;
        }
        // A non-empty m_own marks the connection as ours to close. The name is fixed, so two
        // objects with their own connection must not be alive at the same time.
        m_own = QStringLiteral("cammerStore");
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_own);
        m_db.setDatabaseName(QStringLiteral("PARAM.db"));
        if (!m_db.open())
            LOG(WARNING) << "ROI store: PARAM.db does not open";
    }
    ~ParamDb()
    {
        // The shared connection stays open for its owner.
        if (m_own.isEmpty())
            return;
        m_db.close();
        // The handle is dropped before removeDatabase, which expects that nothing uses the
        // connection any more; otherwise Qt warns that it is still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_own);
    }
    ParamDb(const ParamDb&) = delete;
    ParamDb& operator=(const ParamDb&) = delete;

    bool isOpen() const { return m_db.isOpen(); }

    // Creates the table when the file lacks it (columns name, value).
    void ensureTable(const QString& table)
    {
        QSqlQuery q(m_db);
        // An SQL identifier cannot be bound as a value, so the table name is put into the text
        // here and in the statements below. It comes from TableName.
        q.exec(QStringLiteral("create table if not exists %1 (name text, value text)").arg(table));
    }

    // False only when the file answers that it has no such table.
    bool hasTable(const QString& table)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"));
        q.addBindValue(table);
        // A query that fails counts as "table present", so a locked or faulty file is not reported
        // as a table that was missing.
        return !q.exec() || !q.next() || q.value(0).toInt() > 0;
    }

    // Value of row `name`; false when there is no such row.
    bool value(const QString& table, const QString& name, QString* out)
    {
        return RowTable::read(m_db, table, name, out);
    }

    void write(const QString& table, const QString& name, const QString& text)
    {
        RowTable::write(m_db, table, name, text);
    }

    // The names of every row of `table`, read once.
    QSet<QString> names(const QString& table, bool* ok)
    {
        QSet<QString> out;
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // On success *ok is left alone, so the caller must start it as true.
        if (!q.exec(QStringLiteral("select name from %1").arg(table))) {
            *ok = fail(q);
            return out;
        }
        while (q.next())
            out.insert(q.value(0).toString());
        return out;
    }

    // Succeeds even when no row has this name, since SQL treats an update of zero rows as no
    // error. The caller must know that the row exists.
    bool update(const QString& table, const QString& name, const QString& text)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("update %1 set value=? where name=?").arg(table));
        q.addBindValue(text);
        q.addBindValue(name);
        return q.exec() || fail(q);
    }

    // Does not look for an existing row. The table as ensureTable makes it has no unique key, so a
    // second insert would leave two rows of one name.
    bool insert(const QString& table, const QString& name, const QString& text)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(table));
        q.addBindValue(name);
        q.addBindValue(text);
        return q.exec() || fail(q);
    }

    bool remove(const QString& table, const QString& name)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("delete from %1 where name=?").arg(table));
        q.addBindValue(name);
        return q.exec() || fail(q);
    }

    bool begin() { return RowTable::begin(m_db, &m_error); }
    bool finish(bool ok) { return RowTable::finish(m_db, ok, &m_error); }
    std::string error() const { return m_error.toStdString(); }

private:
    // Returns false so that it can end an "exec() || fail(q)" expression, and keeps the error text
    // because the query is gone once the caller returns.
    bool fail(const QSqlQuery& q)
    {
        m_error = q.lastError().text();
        return false;
    }

    QSqlDatabase m_db;
    QString m_own;
    QString m_error;
};

// Decimal integers separated by any run of white space. A number missing at
// the end reads as 0; a token that is no integer in range reads as 0 and
// marks the row bad.
class RowNumbers
{
public:
    explicit RowNumbers(const QString& text)
        : m_tokens(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    {
    }
    // The 64-bit result has room for unsigned 32-bit values such as packed radii. The position
    // advances past a bad token too, so later numbers keep their places: "12 x 7" gives 12, 0, 7
    // and a bad row.
    qint64 next(qint64 lo = INT_MIN, qint64 hi = INT_MAX)
    {
        // Running out of numbers does not mark the row bad: "3 25" read as three numbers gives 3,
        // 25, 0.
        if (m_pos >= m_tokens.size())
            return 0;
        bool ok = false;
        const qint64 v = m_tokens.at(m_pos++).toLongLong(&ok, 10);
        if (!ok || v < lo || v > hi) {
            m_bad = true;
            return 0;
        }
        return v;
    }
    // The default bounds are those of int, so the cast loses nothing.
    int nextInt() { return int(next()); }
    bool bad() const { return m_bad; }

private:
    QStringList m_tokens;
    int m_pos = 0;
    bool m_bad = false;
};

QString detectName(int d) { return QStringLiteral("detect%1").arg(d); }
QString roiName(int d, int j) { return QStringLiteral("ROI%1-%2").arg(d).arg(j); }

bool indexOk(int d, int j)
{
    // Callers that have only a detection to check pass 0 for j.
    return d >= 0 && d < CammerSingleton::kDetections && j >= 0 && j < CammerSingleton::kMaxRois;
}

int clampedCount(int count) { return std::clamp(count, 0, CammerSingleton::kMaxRois); }

// Packed radii of a stored circle: second radius in the high 16 bits, first in the low.
int32_t packRadii(int32_t outer, int32_t inner)
{
    // Outer 50 and inner 20 give 20 * 65536 + 50 = 1310770. An inner radius of 32768 or more makes
    // the signed result negative, which ParseRoiRow reads back correctly.
    const quint32 v = (quint32(inner & 0xFFFF) << 16) | quint32(outer & 0xFFFF);
    return int32_t(v);
}

} // namespace

bool CammerSingleton::operator==(const CammerSingleton& other) const
{
    return std::memcmp(this, &other, sizeof(CammerSingleton)) == 0;
}

// Tables count cameras from 0, unlike the template folders: camera 0 has the table "cammer0".
QString CammerSingleton::TableName(int camera) { return QStringLiteral("cammer%1").arg(camera); }

QString CammerSingleton::DetectRowText(int d) const
{
    if (!indexOk(d, 0))
        return QString();
    // The count is limited as in SaveDatatoFile, so the row does not claim more regions than that
    // writes.
    QString s = QString::number(clampedCount(roiCount[d]));
    for (int k = 0; k < kDetectParams; ++k)
        s += QLatin1Char(' ') + QString::number(detectParam[d][k]);
    return s;
}

QString CammerSingleton::RoiRowText(int d, int j) const
{
    if (!indexOk(d, j))
        return QString();
    QString s;
    // Six numbers lead every region row, whatever its shape. roiCavity is indexed by j alone, so
    // regions with the same j share one value across the detections.
    for (int v : {roiParam1[d][j], roiParam2[d][j], roiParam3[d][j], roiFunction[d][j], roiKind[d][j], roiCavity[j]})
        s += QString::number(v) + QLatin1Char(' ');
    switch (roiKind[d][j]) {
    case RoiKind::Rect: {
        const QRect& r = roiRect[d][j].rect;
        // The corners are Qt's inclusive ones, and ParseRoiRow rebuilds the QRect from the same
        // two points, so the rectangle comes back unchanged. The leading 0 stands where a polygon
        // has its point count.
        s += QStringLiteral("0 %1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
        break;
    }
    case RoiKind::Circle: {
        const Circle& c = roiCircle[d][j];
        s += QStringLiteral("0 %1 %2 %3").arg(c.cx).arg(c.cy).arg(packRadii(c.outerR, c.innerR));
        break;
    }
    case RoiKind::Polygon: {
        const RePolygon& p = roiPolygon[d][j];
        // The count is limited before it is written and used, so the number in the row matches the
        // points that follow and the loop stays inside the array.
        const int n = std::clamp(int(p.count), 0, RePolygon::kMaxPoints);
        s += QString::number(n) + QLatin1Char(' ');
        for (int k = 0; k < n; ++k)
            s += QString::number(p.points[k].x()) + QLatin1Char(' ') + QString::number(p.points[k].y()) + QLatin1Char(' ');
        break;
    }
    default:
        break;
    }
    return s;
}

// Stands in for a region row that is missing or unreadable. The kind is set along with the
// rectangle, so BuildMask can follow directly whatever the slot held before.
void CammerSingleton::SetDefaultRoi(int d, int j)
{
    if (!indexOk(d, j))
        return;
    roiParam1[d][j] = 3;
    roiParam2[d][j] = 25;
    roiParam3[d][j] = 100;
    roiFunction[d][j] = RoiFunc::Defect;
    roiKind[d][j] = RoiKind::Rect;
    roiCavity[j] = 0;
    // Both corners belong to the rectangle, so it is 51 pixels wide and high.
    roiRect[d][j].rect.setCoords(50, 50, 100, 100);
}

// Sets the image rectangle of the active shape before asking it for the mask, so the call works on
// the shape itself and not only on the result. A bad index or an unknown kind gives an empty
// matrix.
cv::Mat CammerSingleton::BuildMask(int d, int j)
{
    if (!indexOk(d, j))
        return cv::Mat();
    switch (roiKind[d][j]) {
    case RoiKind::Rect:
        roiRect[d][j].setImageRect();
        return roiRect[d][j].UpdateMask();
    case RoiKind::Circle:
        roiCircle[d][j].setImageRect();
        return roiCircle[d][j].UpdateMask();
    case RoiKind::Polygon:
        roiPolygon[d][j].setImageRect();
        return roiPolygon[d][j].UpdateMask();
    default:
        return cv::Mat();
    }
}

// Only reads the box of the active shape; unlike BuildMask it does not call setImageRect first. A
// bad index or an unknown kind gives an empty rectangle.
cv::Rect CammerSingleton::RoiBox(int d, int j) const
{
    if (!indexOk(d, j))
        return cv::Rect();
    switch (roiKind[d][j]) {
    case RoiKind::Rect: return roiRect[d][j].imageBox();
    case RoiKind::Circle: return roiCircle[d][j].imageBox();
    case RoiKind::Polygon: return roiPolygon[d][j].imageBox();
    default: return cv::Rect();
    }
}

// Reads and checks the numbers before storing them, so a false return leaves the slot as it was. d
// and j are not checked here: the caller keeps them in range, as the loops of LoadDatafromFile do.
bool CammerSingleton::ParseRoiRow(int d, int j, const QString& value)
{
    RowNumbers row(value);
    const int p1 = row.nextInt(), p2 = row.nextInt(), p3 = row.nextInt();
    const int function = row.nextInt(), kind = row.nextInt();
    int cavity = row.nextInt();
    if (row.bad())
        return false;
    // A cavity that is a number but out of range becomes 0 and the row is kept, whereas a token
    // that is no integer rejects the row above.
    if (cavity < 0 || cavity > kMaxCavity)
        cavity = 0;

    auto point = [&row]() {
        // The two declarations are evaluated from left to right, so x takes the first number and y
        // the second.
        int x = row.nextInt(), y = row.nextInt();
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        return QPoint(x, y);
    };
    switch (kind) {
    case RoiKind::Rect: {
        row.next(); // leading 0
        // The points are read in separate statements because the order in which function arguments
        // are evaluated is not fixed: inside the QRect call the corners could change places.
        const QPoint a = point();
        const QPoint b = point();
        if (row.bad())
            return false;
        roiRect[d][j].rect = QRect(a, b);
        break;
    }
    case RoiKind::Circle: {
        row.next();
        const QPoint c = point();
        // The packed value may be stored signed or unsigned: -1 and 4294967295 give the same 32
        // bits, hence the upper bound of UINT_MAX. 1310770 splits into outer 50 and inner 20.
        const quint32 r = quint32(row.next(INT_MIN, UINT_MAX) & 0xFFFFFFFF);
        if (row.bad())
            return false;
        Circle& circle = roiCircle[d][j];
        circle.cx = c.x();
        circle.cy = c.y();
        circle.outerR = int32_t(r & 0xFFFF);
        circle.innerR = int32_t(r >> 16);
        // The radii as stored: the engine limits every box to the frame.
        circle.UpdateRect();
        break;
    }
    case RoiKind::Polygon: {
        const qint64 n = row.next();
        // The count is tested before memory is reserved for it, so a damaged row cannot ask for a
        // huge block. A polygon without points is rejected as well.
        if (row.bad() || n < 1 || n > RePolygon::kMaxPoints)
            return false;
        // Read aside first so that a bad row leaves the slot as it was.
        std::vector<QPoint> pts;
        pts.reserve(size_t(n));
        for (int k = 0; k < int(n); ++k)
            pts.push_back(point());
        if (row.bad())
            return false;
        roiPolygon[d][j] = RePolygon(int(n), pts.data());
        break;
    }
    default:
        // No shape for this kind: the slot keeps what its shapes held.
        break;
    }
    // Reached only when the shape was accepted, so kind, parameters and shape change together.
    roiParam1[d][j] = p1;
    roiParam2[d][j] = p2;
    roiParam3[d][j] = p3;
    roiFunction[d][j] = function;
    roiKind[d][j] = kind;
    roiCavity[j] = cavity;
    return true;
}

int CammerSingleton::LoadDatafromFile(void* view)
{
    // The cast is unchecked: the pointer must have been made from a RoiMasks*, since a pointer to
    // another type would be read as masks.
    return LoadDatafromFile(static_cast<RoiMasks*>(view));
}

int CammerSingleton::LoadDatafromFile(RoiMasks* view)
{
    // The old masks go before the first early return, so they do not outlast the regions they
    // belonged to. Without a view only the store is filled.
    if (view) {
        for (auto& row : view->roiMask)
            for (cv::Mat& m : row)
                m.release();
    }
    ParamDb db;
    const bool cameraOk = cameraIndex >= 0 && cameraIndex < 8;
    if (!db.isOpen() || !cameraOk) {
        if (!cameraOk)
            LOG(WARNING) << "ROI store: no table for camera " << cameraIndex;
        // The camera is left without regions and the result is still 0, so a return of 0 alone
        // does not tell that rows were read.
        std::fill(std::begin(roiCount), std::end(roiCount), 0);
        return 0;
    }
    int fileErrors = 0;
    const QString table = TableName(cameraIndex);
    if (!db.hasTable(table)) {
        // Made anew, empty: the camera has no region to inspect until set up.
        db.ensureTable(table);
        LOG(WARNING) << "ROI store: table " << table.toStdString() << " missing, made anew: camera " << cameraIndex + 1
                     << " has no regions";
        InsertRecordLine(QStringLiteral("Camera %1: ROI table %2 was missing, made anew without regions")
                             .arg(cameraIndex + 1)
                             .arg(table));
        ++fileErrors;
    }
    for (int d = 0; d < kDetections; ++d) {
        QString value;
        // A detection without a row gets one with count 0. This is not counted as an error, and
        // its parameters keep the values they had.
        if (!db.value(table, detectName(d), &value)) {
            roiCount[d] = 0;
            db.write(table, detectName(d), QStringLiteral("0"));
            continue;
        }
        RowNumbers row(value);
        const qint64 count = row.next();
        // Taken before the parameters are read, because a bad token among them would set the same
        // flag. Only the count decides whether regions are loaded; a bad parameter simply becomes
        // 0.
        const bool countBad = row.bad();
        for (int k = 0; k < kDetectParams; ++k)
            detectParam[d][k] = int32_t(row.next());
        if (countBad || count < 0 || count > kMaxRois) {
            LOG(WARNING) << "ROI store: " << table.toStdString() << " " << detectName(d).toStdString()
                         << " with a bad ROI count (\"" << value.simplified().section(' ', 0, 0).toStdString()
                         << "\"): no ROIs loaded";
            ++fileErrors;
            roiCount[d] = 0;
            continue;
        }
        roiCount[d] = int32_t(count);
        int missing = 0;
        for (int j = 0; j < roiCount[d]; ++j) {
            QString text;
            const bool found = db.value(table, roiName(d, j), &text);
            if (!found || !ParseRoiRow(d, j, text)) {
                if (found)
                    LOG(WARNING) << "ROI store: unreadable row " << table.toStdString() << " "
                                 << roiName(d, j).toStdString() << ", default ROI put in";
                else
                    ++missing;
                SetDefaultRoi(d, j);
            }
            // Built even without a view, since BuildMask also sets the shape's image rectangle.
            cv::Mat mask = BuildMask(d, j);
            if (view)
                view->roiMask[d][j] = mask;
        }
        // A count above the rows there are: the default ROI stands in for each missing one.
        if (missing > 0) {
            LOG(WARNING) << "ROI store: " << table.toStdString() << " " << detectName(d).toStdString() << " counts "
                         << roiCount[d] << " ROIs, " << missing << " of their rows missing: default ROIs put in";
            ++fileErrors;
        }
    }
    return fileErrors;
}

void CammerSingleton::SaveDatatoFile()
{
    if (cameraIndex < 0 || cameraIndex >= 8)
        return;
    ParamDb db;
    if (!db.isOpen())
        return;
    const QString table = TableName(cameraIndex);
    // The whole store in one transaction: after a failure or a crash the
    // table holds either the last save or this one, never a mixture. (A
    // missing table is made first, on its own: inside the transaction the
    // statement costs a write of the schema on every save.)
    db.ensureTable(table);
    if (!db.begin()) {
        LOG(WARNING) << "ROI store of camera " << cameraIndex << " not saved: " << db.error();
        return;
    }
    bool ok = true;
    // Read once, so that each row goes straight to an update or an insert without a lookup of its
    // own. The set is not refreshed during the save, which is enough because each name is put only
    // once.
    const QSet<QString> present = db.names(table, &ok);
    auto put = [&](const QString& name, const QString& text) {
        // After the first failure the remaining puts do nothing, and finish(false) ends the
        // transaction.
        ok = ok && (present.contains(name) ? db.update(table, name, text) : db.insert(table, name, text));
    };
    for (int d = 0; d < kDetections && ok; ++d) {
        put(detectName(d), DetectRowText(d));
        const int count = clampedCount(roiCount[d]);
        for (int j = 0; j < count; ++j)
            put(roiName(d, j), RoiRowText(d, j));
        // Rows past the count are removed: when a detection goes from 5 regions to 3, its rows 3
        // and 4 are deleted, so a later, larger count cannot bring old regions back.
        for (int j = count; j < kMaxRois && ok; ++j)
            if (present.contains(roiName(d, j)))
                ok = db.remove(table, roiName(d, j));
    }
    if (!db.finish(ok)) {
        LOG(WARNING) << "ROI store of camera " << cameraIndex << " not saved, the table keeps the last save: "
                     << db.error();
        return;
    }
    // Announced only after the transaction has succeeded, for every detection and not just the
    // changed ones.
    for (int d = 0; d < kDetections; ++d)
        StoreHost::instance().roiDetectionSaved(cameraIndex, d);
}

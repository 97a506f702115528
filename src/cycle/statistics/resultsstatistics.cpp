/*
 * Moves the production counters between memory, the rows of the statistics table and a line-based
 * text form. A cycle is first added in memory; the save and load paths then go through shared row
 * helpers, so the stored number lists are formatted and parsed in one place. Row names are built
 * from a camera index, where a negative index means the whole. The functions keep no state of
 * their own and work on the caller's counters and query. Counters passed to an update or a load
 * need eight detections in each list, which the initialiser provides.
 */
#include "cycle/statistics/resultsstatistics.h"

#include "base/globals.h"
#include "store/carriedtable.h"
#include "store/newdatabase.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <glog/logging.h>

#include <algorithm>

namespace {

constexpr int kCameras = 8;
// Must not exceed the second dimension of the arrays in DetectResult, which updateCount indexes up
// to this limit.
constexpr int kDetections = 8;
constexpr int kUnusedDetections = 12; // stored zeros after the eight pairs
constexpr int kLockWaitMs = 150;      // longest wait for each lock of a save

QList<CountDetect> zeroedDetections()
{
    return QList<CountDetect>(kDetections);
}

// Blank-separated decimal integers of a stored text, at most `max`.
QList<int> numbers(const QString& text, int max)
{
    // Skipping empty parts drops the blank that ends each stored text, and `max` cuts off the
    // twelve padding zeros of a detection row. A word that is not a number becomes 0 and keeps its
    // place, so later numbers do not shift.
    QList<int> out;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size() && i < max; ++i)
        out << words[i].toInt();
    return out;
}

// The first row of `name` into okText/ngText (left as they are when there is
// no row). False only when the statement failed, with the reason in
// *failure when given.
bool readRow(QSqlQuery& query, const QString& name, QString& okText, QString& ngText, QString* failure)
{
    // A statement that cannot be made (the file held by another process, a
    // missing table) names its own cause, not that of running it unmade.
    if (!query.prepare(QStringLiteral("select value1 ,value2 from resstatistics where name=?"))) {
        if (failure)
            *failure = query.lastError().text();
        return false;
    }
    query.addBindValue(name);
    if (!query.exec()) {
        if (failure)
            *failure = query.lastError().text();
        return false;
    }
    // next() returns false both when there is no row and when reading fails. Only the error check
    // below tells them apart: an absent row is a success with the texts unchanged.
    if (query.next()) {
        okText = query.value(0).toString();
        ngText = query.value(1).toString();
    } else if (query.lastError().isValid()) {
        if (failure)
            *failure = query.lastError().text();
        return false;
    }
    // Ends the select so that it no longer holds its read lock on the file while the query object
    // lives on.
    query.finish();
    return true;
}

// A detections row: one OK and one NG count per detection.
void setDetections(const QString& okText, const QString& ngText, QList<CountDetect>& detect)
{
    // At most eight numbers come back, so `detect` must already hold eight entries. A shorter text
    // changes only the leading ones: "4 2 " sets detections 0 and 1 and leaves the rest.
    const QList<int> ok = numbers(okText, kDetections);
    const QList<int> ng = numbers(ngText, kDetections);
    for (int d = 0; d < ok.size(); ++d)
        detect[d].ok = ok[d];
    for (int d = 0; d < ng.size(); ++d)
        detect[d].ng = ng[d];
}

// A totals row: one OK and one NG count.
void setPair(const QString& okText, const QString& ngText, int32_t& ok, int32_t& ng)
{
    // An empty text yields no number and leaves the counter as it was, which is how a missing row
    // keeps the zero set beforehand.
    const QList<int> okValue = numbers(okText, 1);
    const QList<int> ngValue = numbers(ngText, 1);
    if (!okValue.isEmpty())
        ok = okValue[0];
    if (!ngValue.isEmpty())
        ng = ngValue[0];
}

// With a missing row both texts stay empty, so the result is true and `detect` is unchanged. False
// means the statement itself failed.
bool loadDetections(QSqlQuery& query, const QString& name, QList<CountDetect>& detect, QString* failure = nullptr)
{
    QString okText, ngText;
    if (!readRow(query, name, okText, ngText, failure))
        return false;
    setDetections(okText, ngText, detect);
    return true;
}

bool loadPair(QSqlQuery& query, const QString& name, int32_t& ok, int32_t& ng, QString* failure = nullptr)
{
    QString okText, ngText;
    if (!readRow(query, name, okText, ngText, failure))
        return false;
    setPair(okText, ngText, ok, ng);
    return true;
}

// An update that matches no row still succeeds in SQL, so true does not prove that the row exists.
// The values are bound in the order of the question marks, the name last.
bool updateRow(QSqlQuery& query, const QString& name, const QString& okText, const QString& ngText)
{
    if (!query.prepare(QStringLiteral("update resstatistics set value1 = ?, value2 = ? where name = ?")))
        return false;
    query.addBindValue(okText);
    query.addBindValue(ngText);
    query.addBindValue(name);
    return query.exec();
}

// A negative camera names the row of the whole: -1 gives "C_D", 3 gives "C3_D".
QString detectRowName(int camera)
{
    return camera < 0 ? QStringLiteral("C_D") : QStringLiteral("C%1_D").arg(camera);
}

QString cameraRowName(int camera)
{
    return camera < 0 ? QStringLiteral("C") : QStringLiteral("C%1").arg(camera);
}

} // namespace

void ResultsStatistics::initStuCountAllCamera(CountAllCamera& all)
{
    all.ng = 0;
    all.ok = 0;
    all.detect = zeroedDetections();
    // Clearing first keeps the list at eight cameras when counters already in use are reset;
    // appending alone would make it sixteen.
    all.camera.clear();
    for (int c = 0; c < kCameras; ++c) {
        CountCamera camera;
        camera.detect = zeroedDetections();
        all.camera << camera;
    }
}

// Counts per camera first and collects for each detection whether any camera performed it and
// whether all of those were OK. Example: cameras 0 and 1 both perform detection 2, camera 0 OK and
// camera 1 NG. Camera 0 gains one OK, camera 1 one NG, and the total of detection 2 and the whole
// gain a single NG each, not one per camera.
void ResultsStatistics::updateCount(CountAllCamera& all, DetectResult result)
{
    bool performed[kDetections] = {};
    bool allOk[kDetections];
    std::fill(std::begin(allOk), std::end(allOk), true);

    // The smallest of the three limits keeps the index inside the result arrays and the camera
    // list, whatever numCamera holds.
    const int cameras = std::min({numCamera, kCameras, int(all.camera.size())});
    for (int c = 0; c < cameras; ++c) {
        CountCamera& camera = all.camera[c];
        bool cameraOk = true;
        for (int d = 0; d < kDetections && d < camera.detect.size(); ++d) {
            // A skipped detection touches no counter, and its result is not read.
            if (!result.done[c][d])
                continue;
            performed[d] = true;
            if (result.ok[c][d]) {
                ++camera.detect[d].ok;
            } else {
                ++camera.detect[d].ng;
                allOk[d] = false;
                cameraOk = false;
            }
        }
        // A camera in use that performed no detection has no NG and is counted as OK.
        if (cameraOk)
            ++camera.ok;
        else
            ++camera.ng;
    }

    bool cycleOk = true;
    for (int d = 0; d < kDetections && d < all.detect.size(); ++d) {
        // A detection no camera performed keeps its total and cannot turn the cycle NG.
        if (!performed[d])
            continue;
        if (allOk[d]) {
            ++all.detect[d].ok;
        } else {
            ++all.detect[d].ng;
            cycleOk = false;
        }
    }
    if (cycleOk)
        ++all.ok;
    else
        ++all.ng;
}

QString ResultsStatistics::countText(int value)
{
    return QString::number(value) + QLatin1Char(' ');
}

// Always yields twenty numbers, since entries missing from `detect` are written as 0. An empty
// list therefore gives the text of a zeroed detection row, which saveCount and writeTemplate rely
// on.
QString ResultsStatistics::detectText(const QList<CountDetect>& detect, bool ok)
{
    QString text;
    for (int d = 0; d < kDetections; ++d)
        text += countText(d < detect.size() ? (ok ? detect[d].ok : detect[d].ng) : 0);
    for (int i = 0; i < kUnusedDetections; ++i)
        text += countText(0);
    return text;
}

bool ResultsStatistics::saveCount(CountAllCamera all, QSqlQuery& query, const QStringList& carried)
{
    // One transaction, all rows or none; the lock is waited for only
    // briefly, so that a file another process holds never stalls the caller
    // (which keeps the counts and saves them again).
    int oldTimeout = -1;
    // The connection's own time-out is remembered so that it can be put back at the end; -1 means
    // it could not be read and nothing is restored.
    if (query.exec(QStringLiteral("pragma busy_timeout")) && query.next())
        oldTimeout = query.value(0).toInt();
    query.finish();
    query.exec(QStringLiteral("pragma busy_timeout = %1").arg(kLockWaitMs));
    // Taking the write lock at the start makes a file held by another process fail here, before
    // any row is changed.
    bool ok = query.exec(QStringLiteral("begin immediate"));
    for (int k = 0; k < kCameras && ok; ++k) {
        const CountCamera camera = k < all.camera.size() ? all.camera[k] : CountCamera();
        ok = updateRow(query, detectRowName(k), detectText(camera.detect, true), detectText(camera.detect, false))
          && updateRow(query, cameraRowName(k), countText(camera.ok), countText(camera.ng));
    }
    ok = ok && updateRow(query, detectRowName(-1), detectText(all.detect, true), detectText(all.detect, false))
      && updateRow(query, cameraRowName(-1), countText(all.ok), countText(all.ng));
    // The marks are committed or rolled back together with the counts, so a part is not marked
    // without its cycles being stored, nor the reverse.
    for (const QString& id : carried)
        ok = ok && CarriedTable::mark(query, id, 1);
    ok = ok && query.exec(QStringLiteral("commit"));
    if (!ok) {
        // The error is read before the rollback, because the next statement on this query replaces
        // it.
        LOG(WARNING) << "statistics not saved now (" << query.lastError().text().toStdString()
                     << "), kept for the next save";
        // Also needed when only the commit failed: a commit refused by a lock leaves the
        // transaction open.
        query.exec(QStringLiteral("rollback"));
    }
    query.finish();
    if (oldTimeout >= 0)
        query.exec(QStringLiteral("pragma busy_timeout = %1").arg(oldTimeout));
    query.finish();
    return ok;
}

// Each row is read by itself and failures are ignored, so a row that cannot be read stays zero.
// Where a failed read must not pass for zero counts, readCount is the one to use.
void ResultsStatistics::loadCount(CountAllCamera& all, QSqlQuery& query)
{
    initStuCountAllCamera(all);
    for (int k = 0; k < kCameras; ++k) {
        loadDetections(query, detectRowName(k), all.camera[k].detect);
        loadPair(query, cameraRowName(k), all.camera[k].ok, all.camera[k].ng);
    }
    loadDetections(query, detectRowName(-1), all.detect);
    loadPair(query, cameraRowName(-1), all.ok, all.ng);
}

bool ResultsStatistics::readCount(CountAllCamera& all, QSqlQuery& query, QString* why)
{
    // Rows are collected in a local copy, and `all` is assigned only after the commit, so a
    // failure halfway leaves no mixture of old and new counters.
    CountAllCamera read;
    initStuCountAllCamera(read);
    QString failure;
    auto detections = [&](const QString& name, QList<CountDetect>& detect) {
        return loadDetections(query, name, detect, &failure);
    };
    auto pair = [&](const QString& name, int32_t& ok, int32_t& ng) {
        return loadPair(query, name, ok, ng, &failure);
    };

    // One read transaction: every row from the same state of the file.
    bool ok = query.exec(QStringLiteral("begin"));
    if (!ok)
        failure = query.lastError().text();
    for (int k = 0; k < kCameras && ok; ++k)
        ok = detections(detectRowName(k), read.camera[k].detect) && pair(cameraRowName(k), read.camera[k].ok, read.camera[k].ng);
    ok = ok && detections(detectRowName(-1), read.detect) && pair(cameraRowName(-1), read.ok, read.ng);
    // Ends the last select before the commit, so that no open statement keeps the read going.
    query.finish();
    if (ok && !query.exec(QStringLiteral("commit"))) {
        failure = query.lastError().text();
        ok = false;
    }
    if (!ok)
        query.exec(QStringLiteral("rollback"));
    query.finish();
    // Written on success too, where it clears the caller's text.
    if (why)
        *why = failure;
    if (ok)
        all = read;
    return ok;
}

// Adds entry by entry up to the shorter list and never lengthens `into`; entries only `more` has
// are dropped, hence the need for both to be initialised.
void ResultsStatistics::addCount(CountAllCamera& into, const CountAllCamera& more)
{
    auto addDetect = [](QList<CountDetect>& to, const QList<CountDetect>& from) {
        for (int d = 0; d < to.size() && d < from.size(); ++d) {
            to[d].ok += from[d].ok;
            to[d].ng += from[d].ng;
        }
    };
    into.ok += more.ok;
    into.ng += more.ng;
    addDetect(into.detect, more.detect);
    for (int c = 0; c < into.camera.size() && c < more.camera.size(); ++c) {
        into.camera[c].ok += more.camera[c].ok;
        into.camera[c].ng += more.camera[c].ng;
        addDetect(into.camera[c].detect, more.camera[c].detect);
    }
}

QString ResultsStatistics::countsText(const CountAllCamera& all)
{
    QStringList lines;
    auto row = [&](const QString& name, const QString& ok, const QString& ng) {
        // With 5 OK and 1 NG the first line is "C|5 |1 "; the blanks belong to the values as
        // stored.
        lines << name + QLatin1Char('|') + ok + QLatin1Char('|') + ng;
    };
    row(cameraRowName(-1), countText(all.ok), countText(all.ng));
    row(detectRowName(-1), detectText(all.detect, true), detectText(all.detect, false));
    for (int k = 0; k < kCameras; ++k) {
        const CountCamera camera = k < all.camera.size() ? all.camera[k] : CountCamera();
        row(cameraRowName(k), countText(camera.ok), countText(camera.ng));
        row(detectRowName(k), detectText(camera.detect, true), detectText(camera.detect, false));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool ResultsStatistics::countsFromText(const QString& text, CountAllCamera& all)
{
    CountAllCamera read;
    initStuCountAllCamera(read);
    // Lets only digits and blanks through, so a minus sign or a letter rejects the text instead of
    // being read as 0. Empty values pass and leave zeros.
    static const QRegularExpression numbersOnly(QStringLiteral("^[0-9 ]*$"));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() != 3 || !numbersOnly.match(parts[1]).hasMatch() || !numbersOnly.match(parts[2]).hasMatch())
            return false;
        const QString& name = parts[0];
        bool found = false;
        // Starts at -1 to try the names of the whole as well. A name that occurs twice is
        // accepted, and the later line overwrites the earlier one.
        for (int k = -1; k < kCameras && !found; ++k) {
            if (name == cameraRowName(k)) {
                // Both branches of each conditional are lvalues of the same type, so setPair gets
                // a reference to the chosen counter and not to a copy.
                setPair(parts[1], parts[2], k < 0 ? read.ok : read.camera[k].ok, k < 0 ? read.ng : read.camera[k].ng);
                found = true;
            } else if (name == detectRowName(k)) {
                setDetections(parts[1], parts[2], k < 0 ? read.detect : read.camera[k].detect);
                found = true;
            }
        }
        if (!found)
            return false;
    }
    all = read;
    return true;
}

bool ResultsStatistics::countsTextWhole(const QString& text)
{
    static const QRegularExpression counter(QStringLiteral("^[0-9]+ $"));
    static const QRegularExpression detections(QStringLiteral("^([0-9]+ ){%1}$").arg(kDetections + kUnusedDetections));
    // Starts with all 18 names and loses one per line. removeOne fails for an unknown name and for
    // a second occurrence, and whatever is left at the end was absent from the text.
    QStringList missing{cameraRowName(-1), detectRowName(-1)};
    for (int k = 0; k < kCameras; ++k)
        missing << cameraRowName(k) << detectRowName(k);
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() != 3 || !missing.removeOne(parts[0]))
            return false;
        const QRegularExpression& form = parts[0].endsWith(QLatin1String("_D")) ? detections : counter;
        if (!form.match(parts[1]).hasMatch() || !form.match(parts[2]).hasMatch())
            return false;
    }
    return missing.isEmpty();
}

bool ResultsStatistics::writeTemplate(const QString& file)
{
    return NewDatabase::write(file, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        bool ok = query.exec(QStringLiteral("create table resstatistics (name text, value1 text, value2 text)"));
        const QString zeroDetections = detectText({}, true);
        // Every row has to be created here, because saving only updates and would pass over a
        // missing one without an error.
        QStringList names{cameraRowName(-1), detectRowName(-1)};
        for (int k = 0; k < kCameras; ++k)
            names << cameraRowName(k) << detectRowName(k);
        for (const QString& name : names) {
            const bool detectRow = name.endsWith(QLatin1String("_D"));
            const QString zero = detectRow ? zeroDetections : countText(0);
            query.prepare(QStringLiteral("insert into resstatistics values(?, ?, ?)"));
            query.addBindValue(name);
            query.addBindValue(zero);
            query.addBindValue(zero);
            // exec() stands first so that each insert is still tried after a failure, while `ok`
            // remembers any earlier one.
            ok = query.exec() && ok;
        }
        return ok;
    });
}

#include "store/startupstores.h"

#include "base/globals.h"
#include "base/programend.h"
#include "base/recordhost.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "store/passwordhash.h"
#include "store/rowtable.h"
#include "store/wizardpara.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace {

const StartupStores::Database kDatabases[] = {
    {StartupStores::kParamConnection, "PARAM.db", "./paraGroup/default/PARAM.db", true, "sysparam", true, 160, 100},
    {StartupStores::kStatConnection, "ResStatistics.db", "ResStatisticsNULL.db", true, "resstatistics", false, 135,
     100},
    {StartupStores::kRunTimeConnection, "RunTime.db", "RunTimeNULL.db", true, "runTime", false, 135, 100},
    {StartupStores::kRecordConnection, "RECORD.db", "RECORDNULL.db", true, "RECORD", false, 135, 300},
    {StartupStores::kSerialConnection, "SN.db", "./paraGroup/default/SN.db", true, "sysparam", true, 160, 100},
};

const int gBusyTryMs = 1000;
const int gBusyLogEveryMs = 10000;

enum class Health { Sound, Busy, Broken };

struct Verdict {
    Verdict() = default;
    Verdict(Health h, QString w, QString d = {}) : health(h), why(std::move(w)), detail(std::move(d)) {}
    Health health = Health::Sound;
    QString why;    // the cause in one short line (it goes into the record)
    QString detail; // the whole report behind it, for the log; may be empty
};

// SQLite's primary result code of a failed step (Qt hands the extended one
// over as text).
int sqliteCode(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

bool busyCode(int code)
{
    return code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */;
}

Verdict failed(const QSqlError& e, const QString& step)
{
    Verdict v;
    v.health = busyCode(sqliteCode(e)) ? Health::Busy : Health::Broken;
    v.why = step + QStringLiteral(": ") + e.text().simplified();
    return v;
}

// A quick check that found problems: its rows hold one problem a line,
// each database's headed by "*** in database main ***", up to a hundred of
// them. The cause names the first and how many there are; the whole report
// is the detail.
Verdict quickCheckFailed(const QStringList& rows)
{
    const QString whole = rows.join(QLatin1Char('\n'));
    QStringList problems;
    for (const QString& line : whole.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("*** ")))
            problems << line.simplified();
    }
    QString first = problems.isEmpty() ? whole.simplified() : problems.first();
    if (first.size() > 120)
        first = first.left(117) + QStringLiteral("...");
    QString why = QStringLiteral("quick check: ") + first;
    if (problems.size() > 1)
        why += QStringLiteral(" (%1 problems reported)").arg(problems.size());
    return {Health::Broken, why, whole};
}

// The columns, in order, that the stores' rows are read and written by:
// "sysparam" (name, value); the counters' "resstatistics" and the run
// time's "runTime" (name, value1, value2); the operation record's "RECORD"
// (recordtime, recordpassword, remarks). A table of other columns (a
// foreign file, a damaged or edited one) is no such store.
QStringList expectedColumns(const QString& table)
{
    if (table == QLatin1String("sysparam"))
        return {QStringLiteral("name"), QStringLiteral("value")};
    if (table == QLatin1String("resstatistics") || table == QLatin1String("runTime"))
        return {QStringLiteral("name"), QStringLiteral("value1"), QStringLiteral("value2")};
    if (table == QLatin1String("RECORD"))
        return {QStringLiteral("recordtime"), QStringLiteral("recordpassword"), QStringLiteral("remarks")};
    return {};
}

Verdict examineColumns(const QSqlDatabase& db, const QString& table)
{
    const QStringList expected = expectedColumns(table);
    if (expected.isEmpty())
        return {};
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma table_info(%1)").arg(table)))
        return failed(q.lastError(), QStringLiteral("columns"));
    QStringList columns;
    while (q.next())
        columns << q.value(1).toString().toLower();
    if (q.lastError().isValid())
        return failed(q.lastError(), QStringLiteral("columns"));
    if (columns != expected)
        return {Health::Broken,
                QStringLiteral("table %1 has the columns (%2), not (%3)")
                    .arg(table, columns.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")))};
    return {};
}

// Looks at `file` through a private connection: a database that SQLite
// opens, that passes its quick check and that holds `table` (any table when
// null; of the columns its rows are read by, see expectedColumns) is sound; one another
// process holds locked is busy, not broken. The connection may write, so
// that SQLite can roll back the journal a save interrupted by a crash left
// behind.
Verdict examine(const QString& file, const char* table)
{
    Verdict v;
    const QString name = QStringLiteral("startupCheck");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(gBusyTryMs));
        if (!db.open()) {
            v = failed(db.lastError(), QStringLiteral("open"));
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("pragma quick_check"))) {
                v = failed(q.lastError(), QStringLiteral("quick check"));
            } else if (!q.next()) {
                v = q.lastError().isValid() ? failed(q.lastError(), QStringLiteral("quick check"))
                                            : Verdict{Health::Broken, QStringLiteral("quick check gave nothing")};
            } else if (q.value(0).toString() != QLatin1String("ok")) {
                QStringList rows;
                do
                    rows << q.value(0).toString();
                while (q.next());
                v = quickCheckFailed(rows);
            } else {
                q.finish();
                const QString name = QLatin1String(table ? table : "");
                q.prepare(QStringLiteral(
                    "select count(*) from sqlite_master where type='table' and (? = '' or name = ? collate nocase)"));
                q.addBindValue(name);
                q.addBindValue(name);
                if (!q.exec() || !q.next())
                    v = failed(q.lastError(), QStringLiteral("tables"));
                else if (q.value(0).toInt() < 1)
                    v = {Health::Broken,
                         name.isEmpty() ? QStringLiteral("no table") : QStringLiteral("no table ") + name};
                else if (!name.isEmpty())
                    v = examineColumns(db, name);
            }
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}

// Waits while another process holds `file` locked; then its verdict.
Verdict examineWaiting(const QString& file, const char* table)
{
    QElapsedTimer waited;
    waited.start();
    qint64 logged = -1;
    for (;;) {
        const Verdict v = examine(file, table);
        if (v.health != Health::Busy) {
            if (logged >= 0)
                LOG(INFO) << "database " << file.toStdString() << " free again after " << waited.elapsed() << " ms";
            return v;
        }
        if (ProgramEnd::requested()) {
            // Told to end while the file is held: nothing is open but these
            // connections, nothing is written yet; the wait can last for ever.
            LOG(WARNING) << "ending while " << file.toStdString()
                         << " is held by another process: the start-up stops here";
            StartupStores::closeDatabases();
            google::FlushLogFiles(google::GLOG_INFO);
            std::_Exit(0);
        }
        if (logged < 0 || waited.elapsed() - logged >= gBusyLogEveryMs) {
            LOG(WARNING) << "database " << file.toStdString() << " is held by another process ("
                         << v.why.toStdString() << "), waiting for it";
            logged = waited.elapsed();
        }
        QThread::msleep(50);
    }
}

// A name beside `file` that no file has yet: "<file>.broken-<time>[-n]".
QString asideName(const QString& file)
{
    const QString base = file + QStringLiteral(".broken-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    return name;
}

// Puts the recovery copy in place of `file`: copied to a temporary file
// beside it first, then renamed over; the broken file (and a journal of its
// own) is kept aside under a new name. Nothing is removed when there is
// nothing to put in its place.
bool restore(const QString& file, const QString& templateFile, bool checkTemplate, const char* table,
             QString* keptAs)
{
    Verdict source = QFileInfo::exists(templateFile) ? Verdict{} : Verdict{Health::Broken, QStringLiteral("missing")};
    if (checkTemplate && source.health == Health::Sound)
        source = examine(templateFile, table);
    if (source.health != Health::Sound) {
        LOG(ERROR) << "recovery copy " << templateFile.toStdString() << " unusable (" << source.why.toStdString()
                   << "): " << file.toStdString() << " kept as it is";
        return false;
    }
    const QString temp = file + QStringLiteral(".restoring");
    QFile::remove(temp);
    if (!QFile::copy(templateFile, temp)) {
        LOG(ERROR) << "cannot copy " << templateFile.toStdString() << " beside " << file.toStdString()
                   << ": " << file.toStdString() << " kept as it is";
        QFile::remove(temp);
        return false;
    }
    {
        QFile f(temp);
        if (f.open(QIODevice::ReadWrite))
            ::fsync(f.handle());
    }
    if (QFileInfo::exists(file)) {
        const QString aside = asideName(file);
        if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0) {
            LOG(ERROR) << "cannot move " << file.toStdString() << " aside: kept as it is";
            QFile::remove(temp);
            return false;
        }
        LOG(WARNING) << "broken " << file.toStdString() << " kept as " << aside.toStdString();
        *keptAs = aside;
        // A journal left by the broken file must not be played into the copy.
        for (const char* tail : {"-journal", "-wal", "-shm"}) {
            const QString side = file + QLatin1String(tail);
            if (QFileInfo::exists(side))
                std::rename(QFile::encodeName(side).constData(), QFile::encodeName(aside + QLatin1String(tail)).constData());
        }
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        LOG(ERROR) << "cannot put " << temp.toStdString() << " in place of " << file.toStdString();
        return false;
    }
    return true;
}

// English of text k (the language is not known yet), or `fallback` before
// the table is filled.
QString english(int k, const char* fallback)
{
    return gaLanStr[k][1].isEmpty() ? QString::fromLatin1(fallback) : gaLanStr[k][1];
}

} // namespace

const StartupStores::Database* StartupStores::databases(int* count)
{
    if (count)
        *count = int(sizeof kDatabases / sizeof kDatabases[0]);
    return kDatabases;
}

bool StartupStores::openRepairing(const Database& d, const Announce& announce)
{
    const QString connection = QLatin1String(d.connection);
    const QString file = QLatin1String(d.file);
    const QString templateFile = QLatin1String(d.templateFile);
    // A missing file is not opened: SQLite would make an empty one.
    Verdict v;
    if (!QFileInfo::exists(file)) {
        v = {Health::Broken, QStringLiteral("missing")};
    } else if (d.checkContent && d.waitWhenBusy) {
        v = examineWaiting(file, d.table);
    } else if (d.checkContent) {
        v = examine(file, d.table);
        if (v.health == Health::Busy) {
            LOG(WARNING) << "database " << file.toStdString() << " is held by another process (" << v.why.toStdString()
                         << "), opened without a look into it";
            v = Verdict{};
        }
    }
    const bool sound = v.health == Health::Sound;
    if (!sound) {
        LOG(ERROR) << "database " << file.toStdString() << " unusable (" << v.why.toStdString() << "), restoring "
                   << templateFile.toStdString();
        if (!v.detail.isEmpty())
            LOG(ERROR) << "quick check of " << file.toStdString() << ":\n" << v.detail.toStdString();
        const QString warning = d.warningText == 160
            ? english(160, "System parameter file error, please \r\n restore parameter group \r\n or contact supplier")
            : english(d.warningText, "Database failed to open, please restart!");
        LOG(WARNING) << warning.toStdString();
        if (announce)
            announce(warning);
        QString keptAs;
        if (restore(file, templateFile, d.checkContent, d.table, &keptAs)) {
            // What the operator must know stays in the record.
            InsertRecordLine(keptAs.isEmpty() ? QStringLiteral("%1 missing, replaced by %2").arg(file, templateFile)
                                              : QStringLiteral("%1 damaged (%2), kept as %3 and replaced by %4")
                                                    .arg(file, v.why, keptAs, templateFile));
            QThread::msleep(d.pauseMs);
            // Told to end meanwhile (the panel is going down): the next
            // start takes the fresh copy without a reboot.
            if (ProgramEnd::requested())
                LOG(WARNING) << "no reboot after restoring " << file.toStdString() << ": the program is ending";
            else
                SystemActions::run(QStringLiteral("reboot"));
        }
    }

    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.close();
    db.setDatabaseName(file);
    if (!QFileInfo::exists(file))
        LOG(ERROR) << "database " << file.toStdString() << " missing, not opened";
    else if (!db.open())
        LOG(ERROR) << "database " << file.toStdString() << " does not open: " << db.lastError().text().toStdString();
    else if (!sound && d.checkContent && examine(file, d.table).health != Health::Sound)
        LOG(ERROR) << "database " << file.toStdString() << " still unusable";
    return sound;
}

int StartupStores::openDatabases(const Announce& announce)
{
    int repairs = 0;
    for (const Database& d : kDatabases)
        if (!openRepairing(d, announce))
            ++repairs;
    return repairs;
}

void StartupStores::loadParameters(int* curSide)
{
    if (!gpWPara)
        gpWPara = new WizardPara;
    gpWPara->LoadDatafromFile(curSide);
    if (!gpWParaBak)
        gpWParaBak = new WizardPara;
    hashBackupPasswords();
}

int StartupStores::hashBackupPasswords(const QString& groups)
{
    int hashed = 0;
    const QStringList names = QDir(groups).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& group : names) {
        const QString file = groups + QLatin1Char('/') + group + QStringLiteral("/PARAM.db");
        if (!QFileInfo::exists(file))
            continue;
        const QString name = QStringLiteral("backupPassword");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            QString stored;
            if (db.open() && RowTable::read(db, QStringLiteral("sysparam"), QStringLiteral("password"), &stored)
                && !stored.isEmpty() && !PasswordHash::isHash(stored.toUtf8())) {
                // The old bytes are wiped from the file's free space too.
                QSqlQuery q(db);
                q.exec(QStringLiteral("pragma secure_delete = on"));
                q.prepare(QStringLiteral("update sysparam set value=? where name='password'"));
                q.addBindValue(QString::fromLatin1(PasswordHash::make(stored)));
                if (q.exec()) {
                    ++hashed;
                    LOG(WARNING) << "clear password in " << file.toStdString() << " replaced by its hash";
                } else {
                    LOG(ERROR) << "clear password in " << file.toStdString()
                               << " cannot be replaced: " << q.lastError().text().toStdString();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    return hashed;
}

void StartupStores::applyStartOptions()
{
    if (!gpWPara)
        return;
    gTempNum = gpWPara->templateCount;
    gisGrayHue = gpWPara->grayChannel;
    gisColor = gpWPara->colorCamera != 0;
    gisCut = gpWPara->noLensOptimize ? 0 : 1;
}

QString StartupStores::loadedSummary()
{
    if (!gpWPara)
        return QStringLiteral("parameters not loaded");
    const WizardPara& p = *gpWPara;
    return QStringLiteral("parameters: machine type %1, detections %2 (slots %3), language %4, "
                          "templates %5, NG/OK records %6/%7, colour %8, gray channel %9, "
                          "lens optimisation %10, serial port %11, bound serials %12, link %13")
        .arg(p.machineType)
        .arg(gDNum)
        .arg(p.detectSlots)
        .arg(gLan)
        .arg(p.templateCount)
        .arg(p.ngRecordCount)
        .arg(p.okRecordCount)
        .arg(p.colorCamera)
        .arg(p.grayChannel)
        .arg(gisCut)
        .arg(p.serialPort)
        .arg(p.serialCount)
        .arg(p.cntNetEnable ? QStringLiteral("on") : QStringLiteral("off"));
}

void StartupStores::closeDatabases()
{
    for (const Database& d : kDatabases) {
        const QString c = QLatin1String(d.connection);
        if (!QSqlDatabase::contains(c))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(c, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(c);
    }
}

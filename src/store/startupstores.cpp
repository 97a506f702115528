#include "store/startupstores.h"

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "store/wizardpara.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <glog/logging.h>

namespace {

const StartupStores::Database kDatabases[] = {
    {StartupStores::kParamConnection, "PARAM.db", "./paraGroup/default/PARAM.db", true, 160, 100},
    {StartupStores::kStatConnection, "ResStatistics.db", "ResStatisticsNULL.db", false, 135, 100},
    {StartupStores::kRunTimeConnection, "RunTime.db", "RunTimeNULL.db", false, 135, 100},
    {StartupStores::kRecordConnection, "RECORD.db", "RECORDNULL.db", false, 135, 300},
    {StartupStores::kSerialConnection, "SN.db", "./paraGroup/default/SN.db", true, 160, 100},
};

// The file opens as a database and holds table "sysparam" (an empty file,
// as a stray open of a missing file leaves behind, does not).
bool readable(QSqlDatabase& db)
{
    if (!db.open())
        return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("select count(*) from sqlite_master where type='table' and name='sysparam'"))
        && q.next() && q.value(0).toInt() == 1;
}

bool usable(QSqlDatabase& db, const StartupStores::Database& d)
{
    return d.checkContent ? readable(db) : db.open();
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
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    // A missing file is not opened: SQLite would make an empty one.
    if (QFile::exists(file) && usable(db, d))
        return true;
    db.close();

    LOG(ERROR) << "database " << file.toStdString() << " missing or unreadable, restoring "
               << templateFile.toStdString();
    const QString warning = d.warningText == 160
        ? english(160, "System parameter file error, please \r\n restore parameter group \r\n or contact supplier")
        : english(d.warningText, "Database failed to open, please restart!");
    LOG(WARNING) << warning.toStdString();
    if (announce)
        announce(warning);
    // A damaged file is kept aside for inspection.
    if (QFile::exists(file)) {
        const QString aside = file + QStringLiteral(".broken-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        if (!QFile::rename(file, aside))
            LOG(ERROR) << "cannot set " << file.toStdString() << " aside";
        else
            LOG(WARNING) << "damaged " << file.toStdString() << " kept as " << aside.toStdString();
    }
    if (!QFile::copy(templateFile, file))
        LOG(ERROR) << "cannot copy " << templateFile.toStdString() << " to " << file.toStdString();
    QThread::msleep(d.pauseMs);
    SystemActions::run(QStringLiteral("reboot"));
    if (!QFile::exists(file) || !usable(db, d))
        LOG(ERROR) << "database " << file.toStdString() << " still unusable";
    return false;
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

#include "store/startupstores.h"

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "store/wizardpara.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <glog/logging.h>

namespace {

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

} // namespace

bool StartupStores::openRepairing(const QString& connection, const QString& file, const QString& templateFile,
                                  const Announce& announce)
{
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    // A missing file is not opened: SQLite would make an empty one.
    if (QFile::exists(file) && readable(db))
        return true;
    db.close();

    LOG(ERROR) << "database " << file.toStdString() << " missing or unreadable, restoring "
               << templateFile.toStdString();
    const QString english = gaLanStr[160][1].isEmpty()
        ? QStringLiteral("System parameter file error, please \r\n restore parameter group \r\n or contact supplier")
        : gaLanStr[160][1];
    LOG(WARNING) << english.toStdString();
    if (announce)
        announce(english);
    QFile::remove(file);
    if (!QFile::copy(templateFile, file))
        LOG(ERROR) << "cannot copy " << templateFile.toStdString() << " to " << file.toStdString();
    QThread::msleep(100);
    SystemActions::run(QStringLiteral("reboot"));
    if (!QFile::exists(file) || !readable(db))
        LOG(ERROR) << "database " << file.toStdString() << " still unreadable";
    return false;
}

int StartupStores::openDatabases(const Announce& announce)
{
    int repairs = 0;
    if (!openRepairing(QLatin1String(kParamConnection), QStringLiteral("PARAM.db"),
                       QStringLiteral("./paraGroup/default/PARAM.db"), announce))
        ++repairs;
    if (!openRepairing(QLatin1String(kSerialConnection), QStringLiteral("SN.db"),
                       QStringLiteral("./paraGroup/default/SN.db"), announce))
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
    for (const char* name : {kParamConnection, kSerialConnection}) {
        const QString c = QLatin1String(name);
        if (!QSqlDatabase::contains(c))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(c, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(c);
    }
}

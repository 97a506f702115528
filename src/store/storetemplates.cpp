/*
 * Builds the first databases of a working folder. layOut drives the work: for each store it has
 * the matching writer create the recovery copy, then copies that file to the live place. The
 * parameter writer takes its rows from WizardPara::storedRows, so a new file has the row names and
 * position order that a later save updates and a load reads.
 */
#include "store/storetemplates.h"

#include "store/newdatabase.h"
#include "store/passwordhash.h"
#include "store/wizardpara.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool exec(QSqlDatabase& db, const QString& statement, const QVariantList& values = {})
{
    QSqlQuery q(db);
    // Table names cannot be bound as values, so callers put them into the statement text and bind
    // only the row contents.
    q.prepare(statement);
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// The record a new device starts from: the constructed values with the
// loader's fallbacks where zero is out of range.
WizardPara newDeviceParameters()
{
    WizardPara p;
    // An exposure time or gain of 0 lies inside the range the loader accepts (0 to 10000) and
    // would stay 0, so the start values are set here. Contrast and gamma of 0 would become 100 on
    // loading.
    for (int c = 0; c < 8; ++c) {
        p.exposeTime[c] = 30;
        p.adjustPlus[c] = 32;
        p.contrast[c] = 100;
        p.gamma[c] = 100;
    }
    p.outInitState[2] = 1;  // the alarm output idles closed
    for (int i = 4; i <= 7; ++i)
        p.outInitState[i] = 1;  // group outputs, as the standard type plans them
    p.filterSize = 3;
    p.alarmArea = 100;
    p.templateCount = 10;
    p.motionCorrection = -1;
    p.diffMultiplier = 2;
    p.maxOffset = 8000;
    p.captureSpeed = 12;
    p.inputTimeout = 60;
    p.minSpot = 3;
    p.volume = 70;
    p.enableDefectAlgo = 1;
    for (int d = 0; d < 8; ++d)
        p.detectRow[d] = -1;
    WizardPara::setText(p.cntNetCard, QStringLiteral("null"));
    WizardPara::setText(p.password, PasswordHash::make(QString()));
    return p;
}

} // namespace

bool StoreTemplates::writeParamTemplate(const QString& file)
{
    return NewDatabase::write(file, [](QSqlDatabase& db) {
        bool ok = exec(db, QStringLiteral("create table sysparam (name text, value text)"));
        // The 0 is the stored UI language, position 13 of "system2". exec stands before "&& ok",
        // so the later rows are still tried after a failure while the result stays false.
        for (const WizardPara::StoredRow& row : newDeviceParameters().storedRows(0))
            ok = exec(db, QStringLiteral("insert into sysparam values(?, ?)"), {row.name, row.value}) && ok;
        for (int c = 0; c < 8; ++c) {
            const QString table = QStringLiteral("cammer%1").arg(c);
            ok = exec(db, QStringLiteral("create table %1 (name text, value text)").arg(table)) && ok;
            for (int d = 0; d < 8; ++d)
                ok = exec(db, QStringLiteral("insert into %1 values(?, '0 0 0 0 0 0 0 0 0')").arg(table),
                          {QStringLiteral("detect%1").arg(d)})
                  && ok;
        }
        return ok;
    });
}

bool StoreTemplates::writeSerialTemplate(const QString& file)
{
    return NewDatabase::write(file, [](QSqlDatabase& db) {
        bool ok = exec(db, QStringLiteral("create table sysparam (name text, value text)"));
        for (int i = 0; i < 8; ++i)
            ok = exec(db, QStringLiteral("insert into sysparam values(?, '0')"), {QStringLiteral("serialNB%1").arg(i)})
              && ok;
        return ok;
    });
}

bool StoreTemplates::layOut(const QString& dir)
{
    const QDir d(dir);
    bool ok = d.mkpath(QStringLiteral("paraGroup/default"));
    struct Template {
        const char* name;
        bool (*write)(const QString&);
    };
    const Template templates[] = {{"PARAM.db", &writeParamTemplate}, {"SN.db", &writeSerialTemplate}};
    // The recovery copy comes first because the live file is copied from it. If only the live file
    // is missing, it is restored from the recovery copy already there, not from fresh values.
    for (const Template& t : templates) {
        const QString name = QLatin1String(t.name);
        const QString live = d.filePath(name);
        const QString recovery = d.filePath(QStringLiteral("paraGroup/default/") + name);
        if (!QFile::exists(recovery))
            ok = t.write(recovery) && ok;
        if (!QFile::exists(live))
            ok = QFile::copy(recovery, live) && ok;
    }
    return ok;
}

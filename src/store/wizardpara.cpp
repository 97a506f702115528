/*
 * Moves the parameter record between memory and the name/value rows of "sysparam". One table of
 * field pointers, rowFields, serves both directions: saving joins the fields into text, loading
 * splits the text back into the same fields. A load then repairs ranges, replaces a clear password
 * by its hash and derives the detection plan, the IO names and the serial count, in that order.
 * Loading any record, the edit copy included, also writes the globals gLan, gDNum, gaName and
 * gSerialNB. A save is one transaction and is reported upward only when it succeeded.
 */
#include "store/wizardpara.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "store/detectionplan.h"
#include "store/ionames.h"
#include "store/passwordhash.h"
#include "store/rowtable.h"
#include "store/serialstore.h"
#include "store/storehost.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <glog/logging.h>

#include <atomic>
#include <cstring>

WizardPara* gpWPara = nullptr;
WizardPara* gpWParaBak = nullptr;

namespace {

const QString kTable = QStringLiteral("sysparam");

// Written by SaveDatatoFile and LoadDatafromFile, and only when they run on gpWPara, so work on
// the edit copy does not change what other threads see.
std::atomic<int> linkSwitchMirror{0};

QSqlDatabase paramDb()
{
    return QSqlDatabase::database(QLatin1String(WizardPara::kConnection));
}

// The fields stored at positions 1..n of numeric row `name`, in order.
// Position 1 of "numFailDetect" is written from machineTypePending and read
// into machineType.
QVector<int32_t*> rowFields(WizardPara& p, const QString& name, bool forSaving, int32_t* lan)
{
    // Both ends are included: from 0 to 3 adds four fields.
    auto range = [](QVector<int32_t*>& v, int32_t* a, int from, int to) {
        for (int i = from; i <= to; ++i)
            v << &a[i];
    };
    // Filler positions all point to the one field `spare`. Saving writes its value into each of
    // them; loading lets the last one read win, which in the order of kLoadRows is position 20 of
    // "system11".
    auto spares = [&p](QVector<int32_t*>& v, int n) {
        for (int i = 0; i < n; ++i)
            v << &p.spare;
    };
    // The order below is the file format. Moving a field or inserting one mid-row would give the
    // numbers in existing files another meaning. A field added at the end reads 0 from an old row,
    // so 0 must be acceptable to it or be replaced in repair. An unknown name gives an empty list,
    // which loads nothing and saves as an empty text.
    QVector<int32_t*> v;
    if (name == QLatin1String("trigInDelay")) {
        range(v, p.trigInDelay, 0, 7);
    } else if (name == QLatin1String("exposeTime")) {
        // Cameras 0 to 3 only; the values of cameras 4 and 5 are in "system5" and those of 6 and 7
        // in "system6". The same split holds for sharpness, contrast and gain.
        range(v, p.exposeTime, 0, 3);
    } else if (name == QLatin1String("sharp")) {
        range(v, p.sharp, 0, 3);
    } else if (name == QLatin1String("contrast")) {
        range(v, p.contrast, 0, 3);
    } else if (name == QLatin1String("adjustPlus")) {
        range(v, p.adjustPlus, 0, 3);
    } else if (name == QLatin1String("numFailDetect")) {
        // Saving the pending type leaves the running type alone: the new one takes effect when the
        // row is next loaded.
        v << (forSaving ? &p.machineTypePending : &p.machineType) << &p.moldSide << &p.autoExpose
          << &p.autoWDR << &p.saveProductOkRecord << &p.enableBlackArea << &p.enableWhiteArea
          << &p.enableSimilarity;
    } else if (name == QLatin1String("numAllDetect")) {
        // This row carries the gamma of all eight cameras, whatever its name suggests.
        range(v, p.gamma, 0, 7);
    } else if (name == QLatin1String("isPswUsed")) {
        v << &p.isPswUsed;
    } else if (name == QLatin1String("system1")) {
        v << &p.semiAuto << &p.enableFirstDetect << &p.cavityFollowsProduct << &p.motionCorrection
          << &p.stopClampWhenStopped << &p.screenSound << &p.preCutClamp << &p.recheckCount
          << &p.okRecordCount << &p.autoGenerateArea;
    } else if (name == QLatin1String("system2")) {
        // `lan` is position 13. It is not a field of the record: loading passes the address of
        // gLan, saving the address of a local copy.
        v << &p.cutEjectorWhenClamp << &p.templateCount << &p.minSpot << &p.ngRecordCount
          << &p.ejectorPulse << &p.clampPulse << &p.ngEjectorPulseNoAlarm << &p.cutClampTimedAfterOk
          << &p.productNoEjectorControl << &p.pswNoDetect << &p.pswAddTemplate
          << &p.pswIgnoreAlarmPoint << lan << &p.spareOutputFunction
          << &p.maxOffset << &p.screenOffSeconds << &p.captureSpeed << &p.inputTimeout;
    } else if (name == QLatin1String("system3")) {
        v << &p.spareInputFunction << &p.doorClearsAlarm << &p.diffMultiplier << &p.enableDefectAlgo
          << &p.enableSpotAlgo << &p.enableIgnoreArea << &p.enableManualLocate << &p.showAllParams
          << &p.autoLogoutSeconds << &p.oneNotMold << &p.doorTriggersDetect;
    } else if (name == QLatin1String("system4")) {
        v << &p.templateAutoUpdate;
        range(v, p.ipAddr, 0, 3);
        range(v, p.netMask, 0, 3);
        range(v, p.gateway, 0, 3);
        v << &p.filterSize << &p.alarmArea;
    } else if (name == QLatin1String("system5") || name == QLatin1String("system6")) {
        // For "system5" c is 4, so positions 1 to 8 hold exposure, gain, sharpness and contrast of
        // cameras 4 and 5, two each; positions 9 to 12 differ between the two rows.
        const int c = name == QLatin1String("system5") ? 4 : 6;
        range(v, p.exposeTime, c, c + 1);
        range(v, p.adjustPlus, c, c + 1);
        range(v, p.sharp, c, c + 1);
        range(v, p.contrast, c, c + 1);
        if (c == 4)
            v << &p.okNgPulses << &p.rotationAngle << &p.cutEjectorOnProductAlarm << &p.externalTrigger;
        else
            v << &p.debounceTime << &p.doorBuzzer << &p.cutClampOnCavityAlarm << &p.spare;
    } else if (name == QLatin1String("system7")) {
        v << &p.serialPort << &p.colorCamera << &p.grayChannel << &p.showManualSnapshot;
        range(v, p.outInitState, 0, 2);
        // The idle states are not contiguous here: outInitState[0] to [2] are positions 5 to 7,
        // [3] is position 9, and [4] to [8] are positions 15 to 19.
        v << &p.noLensOptimize << &p.outInitState[3] << &p.showFactoryParams << &p.templateIsNg
          << &p.volume << &p.showRoiLive << &p.showCavityNo;
        range(v, p.outInitState, 4, 8);
        v << &p.enableWhiteCount;
    } else if (name == QLatin1String("system8")) {
        v << &p.multiDetectCount;
        range(v, p.rowTriggerInput, 0, 7);
        range(v, p.rowCutMode, 0, 7);
        v << &p.cutEjectorTimedAfterOk;
        // Two fillers bring the row to 20 positions, the length of its default text in
        // kCreatedRows.
        spares(v, 2);
    } else if (name == QLatin1String("system9")) {
        range(v, p.detectRow, 0, 7);
        spares(v, 12);
    } else if (name == QLatin1String("system10")) {
        range(v, p.inputFunction, 0, 7);
        range(v, p.outputFunction, 0, 7);
        spares(v, 4);
    } else if (name == QLatin1String("system11")) {
        range(v, p.hMirror, 0, 7);
        range(v, p.vMirror, 0, 7);
        spares(v, 4);
    } else if (name == QLatin1String("CntNet")) {
        v << &p.cntNetEnable << &p.videoType << &p.videoFpsIndex << &p.recordNgVideo << &p.alarmSms
          << &p.productCavities << &p.productPlanned << &p.productSerial;
    }
    return v;
}

using TextField = char (*)[WizardPara::kTextSize];

// The accessor returns a pointer to the whole array, not to its first character, so the size stays
// in the type and the field can be passed to text() and setText().
struct TextRow {
    const char* name;
    TextField (*field)(WizardPara&);
};

const TextRow kLinkTextRows[] = {
    {"CntNet_UseName", [](WizardPara& p) -> TextField { return &p.cntNetCard; }},
    {"CntNet_MsgTechName", [](WizardPara& p) -> TextField { return &p.techName; }},
    {"CntNet_MsgTechNum", [](WizardPara& p) -> TextField { return &p.techPhone; }},
    {"CntNet_ProName", [](WizardPara& p) -> TextField { return &p.productName; }},
    {"CntNet_Operator", [](WizardPara& p) -> TextField { return &p.operatorName; }},
};

const char* const kSaveNumericRows1[] = {"trigInDelay", "exposeTime", "sharp", "contrast", "adjustPlus",
                                         "numFailDetect", "numAllDetect", "isPswUsed"};
// The order differs from the saving order. That matters only for `spare`, which several rows
// write.
const char* const kLoadRows[] = {"trigInDelay", "exposeTime", "adjustPlus", "numFailDetect",
                                 "numAllDetect", "isPswUsed", "password", "system1", "system2",
                                 "system3", "system4", "sharp", "contrast", "system5", "system6",
                                 "system7", "system8", "system9", "system10", "system11", "CntNet"};

bool updateRow(const QString& name, const QString& value, QString* error = nullptr)
{
    QSqlQuery q(paramDb());
    q.prepare(QStringLiteral("update sysparam set value=? where name=?"));
    q.addBindValue(value);
    q.addBindValue(name);
    // An update that matches no row also succeeds in SQL, so true does not prove that the row
    // exists. Rows that may be missing have to be inserted first.
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QString numericValue(const WizardPara& p, const QString& name, int lan)
{
    // rowFields needs a writable address for the language, so it gets this local. The const_cast
    // below is harmless because the fields are only read.
    int32_t lanValue = lan;
    QStringList parts;
    for (const int32_t* f : rowFields(const_cast<WizardPara&>(p), name, true, &lanValue))
        parts << QString::number(*f);
    return parts.join(QLatin1Char(' '));
}

// The value of row `name`; false when there is none.
bool readRow(const QString& name, QString* value)
{
    return RowTable::read(paramDb(), kTable, name, value);
}

// Reads the positions of a numeric row: a position missing at the end reads
// 0, and from the first position that is not a number on every position
// reads 0.
void loadNumericRow(const QVector<int32_t*>& fields, const QString& value)
{
    // Empty parts are dropped, so a doubled or trailing blank does not shift the positions.
    const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool valid = true;
    for (int i = 0; i < fields.size(); ++i) {
        int n = 0;
        if (valid && i < parts.size()) {
            // toInt clears `valid` on a bad number and nothing sets it again, so the rest of the
            // row reads 0. With three fields, "5 x 7" loads as 5, 0, 0. Numbers beyond the last
            // field are ignored.
            n = parts[i].trimmed().toInt(&valid);
            if (!valid)
                n = 0;
        }
        *fields[i] = n;
    }
}

// Each text has 20 positions, as many as rowFields lists for the row. The single 1 in "system7" is
// position 7, outInitState[2], the same output that a new device's template sets to closed.
const char* const kCreatedRows[][2] = {
    {"system7", "0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {"system8", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {"system9", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {"system10", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {"system11", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
};

void createMissingRow(const QString& name)
{
    // A name outside this table is ignored, so no row is made for it.
    for (const auto& row : kCreatedRows) {
        if (name == QLatin1String(row[0])) {
            RowTable::insert(paramDb(), kTable, name, QString::fromLatin1(row[1]));
            return;
        }
    }
}

void keep(int32_t& v, int lo, int hi, int fallback)
{
    // Both limits are allowed values. A value outside goes to the fallback, not to the nearer
    // limit: a contrast of 20000 becomes 100, not 10000.
    if (v < lo || v > hi)
        v = fallback;
}

// Out-of-range values are replaced by fixed defaults.
void repair(WizardPara& p)
{
    for (int c = 0; c < 8; ++c) {
        keep(p.exposeTime[c], 0, 10000, 30);
        keep(p.adjustPlus[c], 0, 10000, 32);
        keep(p.sharp[c], 0, 10000, 0);
        // The lower limit is 1 here, so a 0 from a missing or unreadable position becomes 100.
        keep(p.contrast[c], 1, 10000, 100);
        keep(p.gamma[c], 1, 10000, 100);
    }
    // A freshly created "system8" row holds 0 here, which becomes 2.
    keep(p.multiDetectCount, 2, 8, 2);
    keep(p.machineType, 0, 4, 0);
    keep(p.preCutClamp, 0, 10000, 0);
    keep(p.recheckCount, 0, 10000, 0);
    keep(p.filterSize, 1, 100, 3);
    keep(p.alarmArea, 1, 100000, 100);
    keep(p.templateCount, 1, 50, 10);
    keep(p.ngRecordCount, 0, 10000, 0);
    keep(p.okRecordCount, 0, 10000, 0);
    keep(p.ejectorPulse, 0, 10000, 0);
    keep(p.clampPulse, 0, 10000, 0);
    keep(p.motionCorrection, -1, 0, -1);
    keep(p.rotationAngle, 0, 180, 0);
    keep(p.autoLogoutSeconds, 0, 10000, 0);
    keep(p.diffMultiplier, 0, 4, 2);
    keep(p.maxOffset, 1, 8000, 8000);
    // 0 means never and must survive. Other values need 30 to 9999, so 10 becomes 600.
    if (p.screenOffSeconds != 0)
        keep(p.screenOffSeconds, 30, 9999, 600);
    keep(p.captureSpeed, 0, 100, 12);
    // The cycle arms its input time-out in 64-bit milliseconds.
    keep(p.inputTimeout, 0, 100000000, 60);
    // The language was loaded straight into the global from "system2", so it is checked together
    // with the fields.
    if (gLan < 0 || gLan > 1)
        gLan = 0;
    keep(p.serialPort, 0, 100, 0);
    keep(p.minSpot, 1, 100, 3);
    keep(p.spare, 0, 100000000, 0);
    // Automatic shading holds the check state of its box (2 when ticked); an
    // earlier save stored 1 for ticked, which loads as ticked too.
    if (p.autoWDR != 0)
        p.autoWDR = 2;

    // Must follow the range check of machineType. Without this copy, a save after loading would
    // write a stale pending type into the file.
    p.machineTypePending = p.machineType;
    // At least one detection algorithm stays on: with all six switched off, defect detection is
    // turned on.
    if (!p.enableDefectAlgo && !p.enableSpotAlgo && !p.enableBlackArea && !p.enableWhiteArea
        && !p.enableSimilarity && !p.enableWhiteCount)
        p.enableDefectAlgo = 1;
}

} // namespace

WizardPara::WizardPara()
{
    // Clearing the object as one block also sets the unused bytes of the text fields, which sameAs
    // compares.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    detectEnabled[1] = 1;
    videoType = 1;
    videoFpsIndex = 3;
    productSerial = 10000;
    productCavities = 6;
    productPlanned = 1;
    multiDetectCount = 2;
}

bool WizardPara::sameAs(const WizardPara& other) const
{
    // The bytes behind a text's terminating NUL count too. Fields must therefore be changed
    // through setText, which clears them, or equal texts could compare as different.
    return std::memcmp(this, &other, sizeof(WizardPara)) == 0;
}

QString WizardPara::text(const char (&field)[kTextSize])
{
    // The length search stops at 100 bytes, so a field without a terminating NUL is not read past
    // its end.
    return QString::fromUtf8(field, int(strnlen(field, kTextSize)));
}

bool WizardPara::setText(char (&field)[kTextSize], const QByteArray& utf8)
{
    // The limit counts UTF-8 bytes, not characters: 33 characters of three bytes each make 99 and
    // fit, 34 do not.
    if (utf8.size() > kTextSize - 1)
        return false;
    // Clearing first supplies the terminating NUL and removes the tail of a longer old text.
    std::memset(field, 0, kTextSize);
    std::memcpy(field, utf8.constData(), utf8.size());
    return true;
}

bool WizardPara::setText(char (&field)[kTextSize], const QString& value)
{
    return setText(field, value.toUtf8());
}

bool WizardPara::CheckUserPassword(const QString& entered) const
{
    // An empty entry never logs in, whatever the stored value.
    if (entered.isEmpty())
        return false;
    return PasswordHash::verify(QByteArray(password, int(strnlen(password, kTextSize))), entered);
}

void WizardPara::SetUserPassword(const QString& clear)
{
    // The settings screen keeps the Latin-1 bytes of the text, at most 32.
    setText(password, PasswordHash::make(QString::fromLatin1(clear.toLatin1().left(32))));
}

bool WizardPara::linkEnabledForThreads()
{
    return linkSwitchMirror.load() != 0;
}

void WizardPara::SaveChkDBItem(const QString& name)
{
    QString value;
    // An existing row keeps its value.
    if (!readRow(name, &value))
        RowTable::insert(paramDb(), kTable, name, QStringLiteral("0"));
}

QVector<WizardPara::StoredRow> WizardPara::storedRows(int lan) const
{
    // The language comes in as a parameter, so a template can be built without touching gLan.
    QVector<StoredRow> rows;
    for (const char* row : kSaveNumericRows1)
        rows.push_back({QLatin1String(row), numericValue(*this, QLatin1String(row), lan), false});
    rows.push_back({QStringLiteral("password"), text(password), false});
    for (int i = 1; i <= 11; ++i) {
        const QString name = QStringLiteral("system%1").arg(i);
        rows.push_back({name, numericValue(*this, name, lan), false});
    }
    // From here on the rows are the link's, which a save inserts when the table lacks them.
    rows.push_back({QStringLiteral("CntNet"), numericValue(*this, QStringLiteral("CntNet"), lan), true});
    for (const TextRow& row : kLinkTextRows)
        rows.push_back({QLatin1String(row.name), text(*row.field(const_cast<WizardPara&>(*this))), true});
    return rows;
}

void WizardPara::SaveDatatoFile()
{
    // Every row in one transaction: after a failure or a crash the table
    // holds either the last save or this one, never a mixture.
    QSqlDatabase db = paramDb();
    QString error;
    bool ok = db.isOpen() && RowTable::begin(db, &error);
    if (ok) {
        for (const StoredRow& row : storedRows(gLan)) {
            // The inserted "0" is only a placeholder inside the transaction; the update right
            // after it writes the real value.
            QString value;
            if (row.createdWhenMissing && !readRow(row.name, &value))
                ok = RowTable::insert(db, kTable, row.name, QStringLiteral("0"));
            ok = ok && updateRow(row.name, row.value, &error);
            if (!ok)
                break;
        }
        // Runs after a failed row as well, with ok false, so that the transaction is ended either
        // way.
        ok = RowTable::finish(db, ok, &error);
    }
    if (!ok)
        LOG(WARNING) << "parameters not saved, PARAM.db keeps the last save: " << error.toStdString();

    // The mirror follows the record in memory, so it is set even when the file could not be
    // written.
    if (this == gpWPara)
        linkSwitchMirror.store(cntNetEnable);
    if (ok)
        StoreHost::instance().parametersSaved();
}

void WizardPara::LoadDatafromFile(int* curSide)
{
    for (const char* row : kLoadRows) {
        const QString name = QLatin1String(row);
        QString value;
        if (!readRow(name, &value)) {
            // The fields of a missing row keep their present values in this load; an inserted
            // default text is first read by the next one.
            createMissingRow(name);
            continue;
        }
        // The hash is text and has no entry in rowFields, so it must not go through the numeric
        // path.
        if (name == QLatin1String("password"))
            setText(password, value.toUtf8());
        else
            loadNumericRow(rowFields(*this, name, false, static_cast<int32_t*>(&gLan)), value);
    }
    for (const TextRow& row : kLinkTextRows) {
        QString value;
        if (readRow(QLatin1String(row.name), &value))
            setText(*row.field(*this), value.toUtf8());
    }

    // Must come before the plan is derived, which works from machineType and the other repaired
    // fields. The repaired values stay in memory until the next save.
    repair(*this);

    // An old clear password: keep only its hash, in memory and in the file,
    // with the old bytes wiped from the file's free space.
    const QByteArray stored(password, int(strnlen(password, kTextSize)));
    if (!stored.isEmpty() && !PasswordHash::isHash(stored)) {
        setText(password, PasswordHash::make(QString::fromUtf8(stored)));
        QSqlQuery(paramDb()).exec(QStringLiteral("pragma secure_delete = on"));
        // Only this row is rewritten, without waiting for a full save.
        updateRow(QStringLiteral("password"), text(password));
    }

    if (this == gpWPara)
        linkSwitchMirror.store(cntNetEnable);

    // The derived fields are not stored, so each load has to rebuild them.
    DeriveDetectPlan(curSide);
    BuildIoNames(true);
    serialCount = SerialStore::load(gSerialNB);
}

void WizardPara::DeriveDetectPlan(int* curSide)
{
    const DetectionPlan::Outcome out = DetectionPlan::derive(*this);
    gDNum = out.detections;
    // Types without a side of their own return kSideUnchanged, and the caller's value then stays
    // as it was.
    if (curSide && out.side != DetectionPlan::kSideUnchanged)
        *curSide = out.side;
}

void WizardPara::BuildIoNames(bool useNameFile)
{
    IoNames::build(*this, useNameFile, gaName);
}

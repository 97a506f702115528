#pragma once
// Opening the main window's five databases at start-up and loading the
// system parameters from them.
//
// In this order, files in the working folder: "PARAM.db" as "dbIn",
// "ResStatistics.db" as "dbRS", "RunTime.db" as "dbRTS", "RECORD.db" as
// "dbRecord", "SN.db" as "dbT". A file that is missing, and one that cannot
// be read as a database or lacks its table ("sysparam" of the columns
// (name, value), "resstatistics" and "runTime" of (name, value1, value2),
// "RECORD" of (recordtime, recordpassword, remarks)), is announced
// (English warning, logged and handed to the caller's `announce`, which
// shows it in the warning box and returns when the operator closed it),
// replaced by its template, and a
// reboot is requested through SystemActions; start-up then carries on with
// the fresh copy until the system ends the process. A file that SQLite
// cannot open as a database or that fails SQLite's quick check is broken
// too. A parameter or serial file another process holds locked is waited for
// (with a log line) and never taken for broken; a statistics, run-time or
// record file held locked is not looked into (its reader waits for it later, off
// the GUI thread). The template is copied to a temporary file beside the
// live one and renamed into place; a damaged file is kept aside as
// "<file>.broken-<time>", never deleted; a record line says what was
// replaced and where the old file went. Without a sound template the file
// stays as it is and no reboot is requested.

#include "store/serialstore.h"
#include "store/wizardpara.h"

#include <QString>

#include <functional>

namespace StartupStores {

using Announce = std::function<void(const QString& text)>;

constexpr const char* kParamConnection = WizardPara::kConnection;
constexpr const char* kSerialConnection = SerialStore::kConnection;
constexpr const char* kStatConnection = "dbRS";
constexpr const char* kRunTimeConnection = "dbRTS";
constexpr const char* kRecordConnection = "dbRecord";

// One database of the main window and how it is repaired.
struct Database {
    const char* connection;
    const char* file;
    const char* templateFile;
    bool checkContent;  // a file that exists but cannot be read is repaired too
    const char* table;  // the table a sound file holds (checkContent)
    bool waitWhenBusy;  // a file held by another process is waited for (else not examined)
    int warningText;    // text table entry of the (English) warning
    int pauseMs;        // pause between the copy and the reboot
};
// The five in the order they are opened.
const Database* databases(int* count);

// Opens `file` as `connection`, repairing it from `templateFile` when it is
// missing or unreadable. Returns false when a repair was needed.
bool openRepairing(const Database& d, const Announce& announce = {});

// All five in order; returns the number of files that needed a repair.
int openDatabases(const Announce& announce = {});

// Creates gpWPara and loads it (system parameters, language, detection plan,
// IO names, bound serials), then creates gpWParaBak as a plain copy holder;
// an old clear password left in a backup is replaced by its hash.
// `curSide` takes the active side of a two-sided machine type.
void loadParameters(int* curSide = nullptr);

// Replaces an old clear user password in the PARAM.db of every parameter
// group under `groups` (the recovery copy "default" among them) by its hash;
// returns how many were replaced.
int hashBackupPasswords(const QString& groups = QStringLiteral("./paraGroup"));

// Copies the start-up options of gpWPara into their globals: gTempNum,
// gisGrayHue, gisColor, gisCut (they take effect only at a start).
void applyStartOptions();

// One log line with what was loaded.
QString loadedSummary();

// Closes and removes the five connections (tests).
void closeDatabases();

}

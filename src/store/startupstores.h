#pragma once
// Opening the parameter and serial databases at start-up and loading the
// system parameters from them.
//
// "PARAM.db" is opened as connection "dbIn", "SN.db" as "dbT" (both in the
// working folder). A file another process holds locked is waited for (with a
// log line) and never taken for broken. A file that is missing, that SQLite
// cannot open as a database, that fails SQLite's quick check or that lacks
// its table "sysparam" is announced (English warning, logged and handed to the
// caller's `announce`, which shows it in the warning box and returns when the
// operator closed it) and replaced by its copy in "./paraGroup/default": the
// copy goes to a temporary file beside it and is renamed into place, the
// broken file is kept aside as "<file>.broken-<time>", and a reboot is
// requested through SystemActions; start-up then carries on with the fresh
// copy until the system ends the process. Without a sound copy the file stays
// as it is (nothing is removed) and no reboot is requested.

#include "store/serialstore.h"
#include "store/wizardpara.h"

#include <QString>

#include <functional>

namespace StartupStores {

using Announce = std::function<void(const QString& text)>;

constexpr const char* kParamConnection = WizardPara::kConnection;
constexpr const char* kSerialConnection = SerialStore::kConnection;

// Opens `file` as `connection`, repairing it from `templateFile` when it is
// missing or unreadable. Returns false when a repair was needed.
bool openRepairing(const QString& connection, const QString& file, const QString& templateFile,
                   const Announce& announce = {});

// How long one look at a locked file waits, and how often the wait is logged.
void setBusyWaitTiming(int tryMs, int logEveryMs);

// Both databases; returns the number of files that needed a repair.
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

// Closes and removes both connections (tests).
void closeDatabases();

}

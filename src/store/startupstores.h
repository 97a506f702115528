#pragma once
// Opening the parameter and serial databases at start-up and loading the
// system parameters from them.
//
// "PARAM.db" is opened as connection "dbIn", "SN.db" as "dbT" (both in the
// working folder). A file that is missing, cannot be read as a database or
// lacks its table "sysparam" is announced (English warning, logged and handed
// to the caller's `announce`, which shows it in the warning box and returns
// when the operator closed it), replaced by its copy in "./paraGroup/default",
// and a reboot is requested through SystemActions; start-up then carries on
// with the fresh copy until the system ends the process.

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

// Both databases; returns the number of repairs made.
int openDatabases(const Announce& announce = {});

// Creates gpWPara and loads it (system parameters, language, detection plan,
// IO names, bound serials), then creates gpWParaBak as a plain copy holder.
// `curSide` takes the active side of a two-sided machine type.
void loadParameters(int* curSide = nullptr);

// Copies the start-up options of gpWPara into their globals: gTempNum,
// gisGrayHue, gisColor, gisCut (they take effect only at a start).
void applyStartOptions();

// One log line with what was loaded.
QString loadedSummary();

// Closes and removes both connections (tests).
void closeDatabases();

}

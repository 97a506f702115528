#pragma once
// The device network's staging and install: what the settings screen's
// accept does with the edited network snapshot. Nothing here touches the
// host: system files are looked up under the device settings' system root
// and replaced whole and atomically (a temporary file beside them, then a
// rename); on a host without a private root in record mode the replacement
// is only recorded.
//
// Use from WizardParaWidget::accept:
//   const QString bad = NetworkSetup::validate(gpNet->netCardBak);   // before the question
//   if (!bad.isEmpty()) { warn MaintenanceTexts::text(MaintenanceTexts::NetworkInvalid).arg(bad); stay; }
//   ... const int mask = NetworkSetup::stage(gpNet->netCardBak, gpNet->netCard, *gpWParaBak,
//                                            *gpWPara, gpNet->serverInfoChanged);   // SaveNetParam
//   ... after saving, when mask != 0: NetworkSetup::install(gpNet->netCard);

#include "link/netcard.h"

#include <QByteArray>
#include <QString>

class WizardPara;

namespace NetworkSetup {

// Staging files, relative to the working folder.
QString interfacesStaging();   // "./cnt_net/ls_interfaces"
QString hostnameStaging();     // "./cnt_net/ls_hostname"
QString hostsStaging();        // "./cnt_net/ls_hosts"
QString macRegister();         // "./cnt_net/registermac.txt"

// The first value of the edited snapshot that may not reach a system file
// (card name, address, netmask, gateway of a wired card; the host name),
// described for the warning; empty when every value is good.
QString validate(const NetCard& edited);

// Compares the edited with the applied values, writes the staging files
// that changed and returns the change mask (1 cards, 2 link switch, 4 host
// name, 8 link card or video, 16 relay servers). With the link off the
// edited host name goes back to the applied one (after its files were
// written). Values that fail validate() are never written.
int stage(NetCard& edited, const NetCard& applied, const WizardPara& editPara,
          const WizardPara& appliedPara, bool serverInfoChanged);

// Copies the staging files over "/etc/network/interfaces", "/etc/hostname"
// and "/etc/hosts" (a staging file that is missing leaves its system file
// as it is), updates the MAC register from "/sys/class/net/<card>/address"
// and restarts the relay client. False when a system file could not be
// replaced (the rest still runs; `error` names it), and false without any
// change when a value of `cards` fails validate() (`error` describes it).
bool install(const NetCard& cards, QString* error = nullptr);

// Replaces the system file `absolute` ("/etc/hosts") with `bytes`, whole
// and atomically, under the system root.
bool replaceSystemFile(const QString& absolute, const QByteArray& bytes, QString* error = nullptr);
// Writes a working-folder file whole and atomically.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

}

#pragma once
// Body of the parameter report: every reported system parameter and one
// block per camera, as a JSON object printed by cJSON's formatted printer.

#include <QByteArray>
#include <QString>

class WizardPara;

struct ParamReportCounts {
    int all[8] = {};    // cycles inspected per camera
    int fail[8] = {};   // NG cycles per camera
};

// `serials` are the camera serials bound to cameras 1 to 8. The user password
// is not reported: its member is always empty.
QByteArray ParamReportBody(const WizardPara& p, const QString& deviceId, int lan, const char (&serials)[8][100],
                           const ParamReportCounts& counts);

#pragma once
// The stores one save of the kill test writes, by generation g: the system
// parameters (first and last rows of the table change with g) and the ROI
// store of camera 0 (ROI counts, parameters and rows change with g). Shared
// by the driver program and the test that checks what a kill left.

#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"

#include <QMap>
#include <QString>

#include <memory>

namespace SaveImages {

inline WizardPara params(int g)
{
    WizardPara p;
    for (int32_t& v : p.trigInDelay)
        v = g;
    p.exposeTime[0] = g % 1000;
    WizardPara::setText(p.operatorName, QStringLiteral("op%1").arg(g));
    return p;
}

inline std::unique_ptr<CammerSingleton> rois(int g)
{
    auto s = std::make_unique<CammerSingleton>(0);
    for (int d = 0; d < CammerSingleton::kDetections; ++d) {
        s->roiCount[d] = g % 2 ? 30 : 10;
        s->detectParam[d][0] = g;
        for (int j = 0; j < s->roiCount[d]; ++j) {
            s->SetDefaultRoi(d, j);
            s->roiParam1[d][j] = g;
        }
    }
    return s;
}

// The rows of table "sysparam" the parameter save writes, by name.
inline QMap<QString, QString> paramRows(int g)
{
    QMap<QString, QString> rows;
    for (const WizardPara::StoredRow& r : params(g).storedRows(0))
        rows.insert(r.name, r.value);
    return rows;
}

// Every row of table "cammer0" after a save of generation g.
inline QMap<QString, QString> roiRows(int g)
{
    const auto s = rois(g);
    QMap<QString, QString> rows;
    for (int d = 0; d < CammerSingleton::kDetections; ++d) {
        rows.insert(QStringLiteral("detect%1").arg(d), s->DetectRowText(d));
        for (int j = 0; j < s->roiCount[d]; ++j)
            rows.insert(QStringLiteral("ROI%1-%2").arg(d).arg(j), s->RoiRowText(d, j));
    }
    return rows;
}

} // namespace SaveImages

#pragma once
// Body of the ROI report of one camera and one detection: every ROI with its
// parameters, function, output group and shape points in view pixels.

#include <QByteArray>
#include <QString>

class CammerSingleton;

QByteArray RoiReportBody(const QString& deviceId, const CammerSingleton& store, int detect);

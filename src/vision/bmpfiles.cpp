/*
 * Saves one template of a camera view as a BMP file and passes the finished file to the network
 * link. WriteTemplate checks indexes and buffers, builds a gray or colour picture according to
 * gisColor, and reports the file only after Write succeeded. A null QImage carries a failed
 * conversion through to Write, which refuses it.
 */
#include "vision/bmpfiles.h"

#include "base/globals.h"
#include "link/network.h"
#include "store/wizardpara.h"
#include "vision/viewbuffers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <glog/logging.h>

#include <cstdio>
#include <cstring>

QImage BmpFiles::GrayPicture(const unsigned char* src)
{
    QImage img(gImageW, gImageH, QImage::Format_Indexed8);
    if (img.isNull() || !src)
        return QImage();
    QVector<QRgb> gray(256);
    for (int i = 0; i < 256; ++i)
        gray[i] = qRgb(i, i, i);
    img.setColorTable(gray);
    // Copied row by row because QImage aligns each 8-bit line to 4 bytes while the source rows are
    // packed: a width of 1278 takes 1280 bytes per line.
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(img.scanLine(y), src + size_t(y) * size_t(gImageW), size_t(gImageW));
    return img;
}

QImage BmpFiles::ColourPicture(const unsigned char* src)
{
    QImage img(gImageW, gImageH, QImage::Format_RGB32);
    if (img.isNull() || !src)
        return QImage();
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(img.scanLine(y), src + size_t(y) * size_t(gImageW) * 4, size_t(gImageW) * 4);
    return img;
}

bool BmpFiles::Write(const QImage& picture, const QString& file)
{
    const QString temp = file + QStringLiteral(".tmp");
    // The format is named because the .tmp suffix does not tell it. The rename replaces the target
    // in one step, so a reader finds the old picture or the new one, not a half-written file.
    if (picture.isNull() || !picture.save(temp, "BMP")
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

void BmpFiles::ReportToLink(const QString& file)
{
    if (gpWPara && gpWPara->cntNetEnable && gpNet && gpNet->serverOpen && gpNet->connected)
        gpNet->CNT_SendTempPic(QFileInfo(file).absoluteFilePath());
}

bool BmpFiles::WriteTemplate(const ViewBuffers& view, int d, int t)
{
    if (d < 0 || d >= ViewBuffers::kDetections || t < 0 || t >= int(view.pTemplate[d].size())
        || !view.HoldsTemplate(d, t) || !view.BuffersFitGeometry())
        return false;
    // Camera and detection count from 1 in the path, the template from 0: camera index 0,
    // detection 1, template 3 gives ./cammer12/template3.bmp.
    const QString folder = QStringLiteral("./cammer%1%2").arg(view.cameraIndex + 1).arg(d + 1);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/template%1.bmp").arg(t);
    const unsigned char* src = view.pTemplate[d][size_t(t)];
    if (!Write(gisColor ? ColourPicture(src) : GrayPicture(src), file)) {
        LOG(ERROR) << "camera " << view.cameraIndex + 1 << ": template " << t << " of detection " << d + 1
                   << " not saved";
        return false;
    }
    ReportToLink(file);
    return true;
}

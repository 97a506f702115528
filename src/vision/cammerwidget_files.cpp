#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "link/network.h"
#include "store/wizardpara.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <glog/logging.h>

#include <cstdio>
#include <cstring>

namespace {

QString cameraFolder(int camera, int detection)
{
    return QStringLiteral("./cammer%1%2").arg(camera + 1).arg(detection + 1);
}

// Copies the rows of `img` (w x h, bytesPerPixel each) into a packed buffer.
void copyRows(const QImage& img, unsigned char* dst, int bytesPerPixel)
{
    const size_t row = size_t(img.width()) * size_t(bytesPerPixel);
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(dst + size_t(y) * row, img.constScanLine(y), row);
}

} // namespace

void CammerWidget::LoadTemplates(int d)
{
    if (d < 0 || d >= kDetections || int(pTemplate[d].size()) < gTempNum || gTempNum < 1 || !BuffersFitGeometry())
        return;
    const int bytesPerPixel = gisColor ? 4 : 1;
    validTemplates[d] = 0;
    for (int j = 0; j < gTempNum; ++j) {
        QImage img(cameraFolder(cameraIndex, d) + QStringLiteral("/template%1.bmp").arg(j));
        const bool fits = !img.isNull() && img.width() == gImageW && img.height() == gImageH &&
                          int64_t(img.depth()) * gImageW * gImageH == int64_t(8) * gColorLen;
        unsigned char* slot = fits ? TemplateForWrite(d, j) : nullptr;
        if (slot) {
            copyRows(img, slot, bytesPerPixel);
            templateValid[d][size_t(j)] = 1;
            ++validTemplates[d];
        } else {
            // A slot without a template reads as zeros: its own buffer is
            // cleared, an empty slot is the shared zero view already.
            if (HoldsTemplate(d, j))
                std::memset(pTemplate[d][size_t(j)], 0, size_t(gColorLen));
            templateValid[d][size_t(j)] = 0;
        }
    }
    if (templateValid[d][0])
        return;
    // Slot 0 is always valid: without a picture it is a white box in the
    // middle half of the frame on black.
    unsigned char* slot = TemplateForWrite(d, 0);
    if (!slot)
        return;
    templateValid[d][0] = 1;
    ++validTemplates[d];
    const int x0 = gImageW / 4, x1 = 3 * (gImageW / 4);
    const int y0 = gImageH / 4, y1 = 3 * (gImageH / 4);
    for (int y = 0; y < gImageH; ++y) {
        unsigned char* row = slot + size_t(y) * size_t(gImageW) * size_t(bytesPerPixel);
        std::memset(row, 0, size_t(gImageW) * size_t(bytesPerPixel));
        if (y < y0 || y > y1)
            continue;
        const int last = std::min(x1, gImageW - 1);
        if (last >= x0)
            std::memset(row + size_t(x0) * size_t(bytesPerPixel), 255, size_t(last - x0 + 1) * size_t(bytesPerPixel));
    }
}

void CammerWidget::LoadIgnorePoint()
{
    if (!BuffersFitGeometry())
        return;
    const int detections = std::clamp(gDNum, 0, int(kDetections));
    for (int d = 0; d < detections; ++d) {
        QImage img(cameraFolder(cameraIndex, d) + QStringLiteral("/ignorepoint.bmp"));
        const bool fits = !img.isNull() && img.width() == gImageW && img.height() == gImageH;
        // The mask of a detection in use is the view's own; a new one is zero
        // already and takes memory only where points are written.
        const bool fresh = !HoldsIgnoreMask(d);
        unsigned char* mask = IgnoreMaskForWrite(d);
        if (!mask)
            continue;
        if (!fresh)
            std::memset(mask, 0, size_t(gImageLen));
        if (!fits)
            continue;
        if (img.depth() != 8)
            img = img.convertToFormat(QImage::Format_Grayscale8);
        copyRows(img, mask, 1);
    }
}

bool CammerWidget::SaveIgnorePoint(int d)
{
    if (d < 0 || d >= kDetections || !pIgnoreMask[d] || !BuffersFitGeometry())
        return false;
    const QString folder = cameraFolder(cameraIndex, d);
    QDir().mkpath(folder);
    QImage img(gImageW, gImageH, QImage::Format_Indexed8);
    QVector<QRgb> gray(256);
    for (int i = 0; i < 256; ++i)
        gray[i] = qRgb(i, i, i);
    img.setColorTable(gray);
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(img.scanLine(y), pIgnoreMask[d] + size_t(y) * size_t(gImageW), size_t(gImageW));
    // Written beside the old file and renamed over it, so a kill leaves one of both.
    const QString file = folder + QStringLiteral("/ignorepoint.bmp");
    const QString temp = file + QStringLiteral(".tmp");
    if (!img.save(temp, "BMP") || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(temp);
        LOG(ERROR) << "camera " << cameraIndex + 1 << ": ignore points of detection " << d + 1 << " not saved";
        return false;
    }
    if (gpWPara && gpWPara->cntNetEnable && gpNet && gpNet->serverOpen)
        gpNet->CNT_SendTempPic(QFileInfo(file).absoluteFilePath());
    return true;
}

// The camera view's picture: the view buffer as a 32-bit image, stretched
// over the view.
#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "vision/viewhost.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>

void CammerWidget::paintEvent(QPaintEvent*)
{
    // Views of cameras not in use draw nothing.
    if (cameraIndex >= numCamera || !pViewBuf || !pShowBuf || showImage.isNull())
        return;
    if (gisColor) {
        std::memcpy(pShowBuf, pViewBuf, size_t(gColorLen));
    } else {
        auto* out = reinterpret_cast<quint32*>(pShowBuf);
        for (int i = 0; i < gImageLen; ++i) {
            const quint32 g = pViewBuf[i];
            out[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rect(), showImage);
}

void CammerWidget::mousePressEvent(QMouseEvent* event)
{
    if (ViewHost::instance().viewPressed(cameraIndex)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

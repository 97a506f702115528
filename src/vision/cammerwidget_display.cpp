// Painting of the camera view: the picture of the chosen image source with
// its pixel overlays (defect pixels of an alarm, ignore points, the preview),
// the ROI outlines and labels, the status lines and the shape being drawn.

#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "link/network.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "ui/skin.h"
#include "vision/imaging/pixelconvert.h"
#include "vision/roidefaults.h"
#include "vision/roislot.h"
#include "vision/viewpicturehost.h"
#include "vision/viewscreenhost.h"
#include "vision/viewstatushost.h"
#include "vision/viewtoolhost.h"
#include "vision/viewoverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
const WizardPara& params()
{
    static const WizardPara neutral;
    return gpWPara ? *gpWPara : neutral;
}

int sized(bool large, int small, int big)
{
    return large ? big : small;
}

QPoint at(bool large, int xs, int ys, int xl, int yl)
{
    return large ? QPoint(xl, yl) : QPoint(xs, ys);
}

QString detectionText(int d)
{
    return LanStr(ViewOverlay::detectionName(params().machineType, d));
}

// State text and pen of the run state.
QString stateText(int runState, QColor* pen)
{
    if (runState == RunState::Resampling) {
        *pen = Qt::cyan;
        return LanStr(310);
    }
    if (runState == RunState::Stopped) {
        *pen = Qt::red;
        return LanStr(311);
    }
    *pen = Qt::green;
    return LanStr(312);
}
// Legend of the two size squares, in view pixels at the lower left of a view
// `viewHeight` high; the rectangles it took. It keeps clear of the view's
// lower edge as of its left one (10 pixels) on the small layout too.
QVector<QRect> paintLegend(QPainter& painter, bool large, int viewHeight)
{
    painter.save();
    painter.resetTransform();
    painter.setFont(Skin::uiFont(sized(large, 14, 30)));
    const int h = viewHeight - 1;
    const int boxW = sized(large, 100, 150), boxH = sized(large, 20, 25), side = sized(large, 20, 25);
    const int rows[2] = {h - sized(large, 59, 79), h - sized(large, 29, 39)};
    const QColor colours[2] = {Qt::blue, QColor(QStringLiteral("#E9967A"))};
    const int texts[2] = {22, 24};
    QVector<QRect> taken;
    for (int k = 0; k < 2; ++k) {
        const QRect box(10, rows[k], boxW, boxH), square(boxW + 10, rows[k], side, side);
        const QString text = QStringLiteral("%1 :").arg(LanStr(texts[k]));
        painter.setPen(colours[k]);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.fillRect(square, colours[k]);
        taken << painter.fontMetrics().boundingRect(box, Qt::AlignLeft | Qt::AlignVCenter, text) << square;
    }
    painter.restore();
    return taken;
}

// The filter size and alarm area of defect ROI j of detection d as two
// squares inside its image box.
void paintSizeSquares(QPainter& painter, const WizardPara& wp, const CammerSingleton& store, int d, int j,
                      const QRect& box)
{
    const int fs = wp.showAllParams ? store.roiParam1[d][j] : wp.filterSize;
    const int area = wp.showAllParams ? store.roiParam3[d][j] : wp.alarmArea;
    const int as = int(std::sqrt(double(std::max(0, area))));
    const int cx = (box.left() + box.right()) / 2, cy = (box.top() + box.bottom()) / 2;
    const int q = (box.right() - box.left()) / 4;
    const QPointF c1((cx - q) * gShowAW, cy * gShowAH), c2((cx + q) * gShowAW, cy * gShowAH);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::blue);
    painter.drawRect(QRectF(c1.x() - fs / 2.0, c1.y() - fs / 2.0, fs, fs));
    painter.setPen(QColor(QStringLiteral("#E9967A")));
    painter.drawRect(QRectF(c2.x() - as / 2.0, c2.y() - as / 2.0, as, as));
}

// The cyan ring around the chosen point of a selected polygon.
void paintHandleMark(QPainter& painter, QPoint h)
{
    painter.save();
    painter.setPen(QPen(Qt::cyan, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(h.x() - 5, h.y() - 5, 10, 10));
    painter.restore();
}

} // namespace

void CammerWidget::TimerShowAlarm()
{
    if (resultOk) {
        blinkState = 0;
        if (pAlarmTimer)
            pAlarmTimer->stop();
    } else {
        blinkState = blinkState ? 0 : 1;
    }
    update();
}

void CammerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void CammerWidget::buildShowImage()
{
    // A view without buffers of its own shows the shared zero picture as it is.
    if (!HoldsViewBuffers() || !pViewBuf || !pShowBuf || !BuffersFitGeometry())
        return;
    if (gisColor)
        std::memcpy(pShowBuf, pViewBuf, size_t(gColorLen));
    else
        Gray2RGBA(pViewBuf, pShowBuf, gImageW, gImageH);
    // The frame shared with the relay is converted again from this picture.
    if (gpNet)
        gpNet->frameShare().frameChanged(cameraIndex);
}

void CammerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int source = gSource;
    if (source == ImageSource::OkRecord || source == ImageSource::NgRecord) {
        paintRecord(painter, source);
        return;
    }
    if (source == ImageSource::RecentNg) {
        paintRecentNg(painter);
        return;
    }
    if (cameraIndex >= numCamera)
        return;
    paintInspection(painter, source);
}

void CammerWidget::paintRecord(QPainter& painter, int source)
{
    const bool large = gShowW > 1024;
    const ViewPictureHost::RecordPicture rec = ViewPictureHost::instance().recordPicture();
    const QString title = LanStr(source == ImageSource::OkRecord ? 216 : 217);
    if (rec.count > 0 && !rec.picture.isNull())
        painter.drawImage(rect(), rec.picture);
    painter.setFont(Skin::uiFont(sized(large, 20, 45)));
    painter.setPen(Qt::green);
    const int d = std::clamp(ViewScreenHost::instance().editDetect(), 0, 7);
    painter.drawText(at(large, 5, 20, 5, 40),
                     LanStr(218).arg(QString::number(rec.camera + 1), detectionText(d), title,
                                     QString::number(rec.count), QString::number(rec.index + 1), rec.name));
}

void CammerWidget::paintRecentNg(QPainter& painter)
{
    const bool large = gShowW > 1024;
    buildShowImage();
    if (!showImage.isNull())
        painter.drawImage(rect(), showImage);
    const int d = std::clamp(ViewScreenHost::instance().editDetect(), 0, 7);
    QColor pen;
    const QString state = stateText(ViewScreenHost::instance().runState(), &pen);
    painter.setFont(Skin::uiFont(sized(large, 20, 45)));
    painter.setPen(pen);
    painter.drawText(at(large, 5, 20, 5, 40),
                     LanStr(313).arg(QString::number(cameraIndex + 1), detectionText(d), state));
    painter.setFont(Skin::uiFont(sized(large, 16, 45)));
    painter.setPen(Qt::green);
    painter.drawText(at(large, 320, 22, 600, 40),
                     LanStr(314).arg(detectionText(d), QString::number(shownRecentNg + 1),
                                     QString::number(std::min(recentNgCount[d], 3))));
}

// What one paint of the Template, Live or None source shows: the store and
// detection, and how the main screen shows them.
struct CammerWidget::InspectionPaint {
    const WizardPara& wp;
    CammerSingleton* store; // the edit store for Template, else the applied one
    int source;             // ImageSource
    int show;               // ShowState
    int d;                  // the detection shown
    int count;              // its ROIs in the store
    bool tmpl;              // source Template
    bool large;             // large layout
};

// One text of the header, drawn from a baseline point, or in `box` with
// `flags` when it has one.
struct CammerWidget::HeaderText {
    QString text;
    QFont font;
    QColor pen;
    QPoint at;
    QRect box;
    int flags = 0;

    // Where it stands: its line's box.
    QRect rect() const
    {
        const QFontMetrics fm(font);
        if (!box.isNull())
            return fm.boundingRect(box, flags, text);
        return QRect(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
    }
};

void CammerWidget::paintInspection(QPainter& painter, int source)
{
    const ViewScreenHost& screen = ViewScreenHost::instance();
    const bool tmpl = source == ImageSource::Template;
    CammerSingleton* store = tmpl ? pSingletonEdit : pSingleton;
    const int d = std::clamp(tmpl ? screen.editDetect() : screen.curDetect(), 0, 7);
    const InspectionPaint p{params(),
                            store,
                            source,
                            screen.showState(),
                            d,
                            store ? std::clamp(int(store->roiCount[d]), 0, int(kRois)) : 0,
                            tmpl,
                            gShowW > 1024};

    buildShowImage();
    paintPixelOverlays(p);
    if (!showImage.isNull())
        painter.drawImage(rect(), showImage);

    painter.save();
    painter.scale(winScaleX, winScaleY);
    paintedLayout = {};
    const bool outlines = tmpl || p.show == ShowState::Result ||
                          (p.show == ShowState::AlarmStop && source == ImageSource::Live) ||
                          (p.show == ShowState::Live && p.wp.showRoiLive);
    // The header has its own room: the labels are placed clear of its lines
    // and it is drawn over the picture last. A label is drawn at its shape
    // only while no ROI is selected, when the template line has none.
    QVector<HeaderText> header = headerTexts(p, outlines, QString());
    QVector<QRect> headerRects;
    for (const HeaderText& t : header)
        headerRects << t.rect();
    QString templateLabel;
    if (outlines && store)
        templateLabel = paintOutlines(painter, p, headerRects);
    if (!templateLabel.isEmpty())
        header = headerTexts(p, outlines, templateLabel);
    paintHeader(painter, header);
    if (editState == 1)
        paintDrawnShape(painter);
    painter.restore();
}

// The pixel overlays, written into the display image only inside ROI boxes
// of the frame.
void CammerWidget::paintPixelOverlays(const InspectionPaint& p)
{
    if (!BuffersFitGeometry() || !HoldsViewBuffers() || !pShowBuf || !p.store)
        return;
    uint32_t* image = reinterpret_cast<uint32_t*>(pShowBuf);
    const auto overlay = [&](const unsigned char* mask, int j, uint32_t colour) {
        ViewOverlay::paintMasked(image, gImageW, gImageH, mask, RoiSlot(*p.store, p.d, j).imageBox(), colour);
    };
    if (p.show == ShowState::AlarmStop && p.source == ImageSource::Live && blinkState == 1 && pDefectMask)
        for (int j = 0; j < p.count; ++j)
            if (!roiOk[p.d][j])
                overlay(pDefectMask, j, ViewOverlay::kRed);
    if (p.tmpl && pIgnoreMask[p.d])
        for (int j = 0; j < p.count; ++j)
            overlay(pIgnoreMask[p.d], j, ViewOverlay::kCyan);
    if (showTestResult && selectedRoi >= 0 && selectedRoi < p.count && pDefectMask)
        overlay(pDefectMask, selectedRoi, ViewOverlay::kCyan);
}

// The legend and every ROI's outline with its label, clear of the header's
// lines `header`; the label kept for the template line when one ROI is
// selected.
QString CammerWidget::paintOutlines(QPainter& painter, const InspectionPaint& p, const QVector<QRect>& header)
{
    if (p.tmpl)
        paintedLayout.legend = paintLegend(painter, p.large, height());
    painter.setFont(Skin::uiFont(sized(p.large, 14, 30)));
    const bool oneSelected = p.tmpl && selectedRoi >= 0 && selectedRoi < p.count;
    QString templateLabel;
    // Each label in the 400 x 25 box whose lower edge is 2 above its shape's
    // anchor, in its outline's pen; those the header's lines take go below them.
    struct Label {
        QRect box;
        QString text;
        QPen pen;
    };
    QVector<Label> labels;
    QVector<QRect> texts;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    for (int j = 0; j < p.count; ++j) {
        const int f = RoiDefaults::shownFunction(p.store->roiFunction[p.d][j]);
        if (f == RoiFunc::Position && !p.tmpl)
            continue;
        if (oneSelected && moveMode != 2 && j != selectedRoi)
            continue;
        const QString text = paintRoi(painter, p, j, f);
        if (oneSelected) {
            templateLabel = text;
            continue;
        }
        const QPoint a = RoiSlot(*p.store, p.d, j).anchor();
        labels.push_back({QRect(a.x(), a.y() - 26, 400, 25), text, painter.pen()});
        texts << painter.fontMetrics().boundingRect(labels.back().box, flags, text);
    }
    const QVector<int> dy = ViewOverlay::placeLabels(texts, header);
    for (int k = 0; k < labels.size(); ++k) {
        painter.setPen(labels[k].pen);
        painter.drawText(labels[k].box.translated(0, dy[k]), flags, labels[k].text);
        paintedLayout.labels << painter.transform().mapRect(texts[k].translated(0, dy[k]));
    }
    return templateLabel;
}

// One ROI j with shown function f: its size squares, its defect rectangles,
// its outline and handle; returns its label, drawn in the outline's pen.
QString CammerWidget::paintRoi(QPainter& painter, const InspectionPaint& p, int j, int f)
{
    const CammerSingleton& store = *p.store;
    RoiSlot slot(*p.store, p.d, j);
    const QRect box = slot.imageBox();
    if (p.tmpl && (selectedRoi == -1 || j == selectedRoi) && f == RoiFunc::Defect && !box.isEmpty())
        paintSizeSquares(painter, p.wp, store, p.d, j, box);
    const bool ng = !resultOk && !roiOk[p.d][j];
    if (ng && p.show == ShowState::AlarmStop && p.source == ImageSource::Live)
        paintDefectRects(painter, p.d, j);
    const QColor pen = p.show == ShowState::Live ? QColor(Qt::darkBlue) : ng ? QColor(Qt::red) : QColor(Qt::green);
    painter.setPen(pen);
    slot.draw(painter);
    if (p.tmpl && j == selectedRoi && slot.kind() == RoiKind::Polygon && sizeHandle >= 0 &&
        sizeHandle < slot.handleCount())
        paintHandleMark(painter, store.roiPolygon[p.d][j].points[sizeHandle]);
    return ViewOverlay::label(j, p.count,
                              ViewOverlay::limit(f, store.roiParam2[p.d][j], store.roiParam3[p.d][j],
                                                 p.wp.alarmArea, p.wp.showAllParams != 0),
                              roiMeasure[p.d][j]);
}

// The blob boxes of ROI j of detection d, in image pixels.
void CammerWidget::paintDefectRects(QPainter& painter, int d, int j)
{
    painter.save();
    painter.resetTransform();
    painter.scale(showScaleX, showScaleY);
    painter.setPen(Qt::red);
    painter.setBrush(Qt::NoBrush);
    const int boxes = std::clamp(int(roiBlobRects[d][j][0][0]), 0, kBlobEntries - 1);
    for (int e = 1; e <= boxes; ++e) {
        const int32_t* b = roiBlobRects[d][j][e];
        painter.drawRect(b[0], b[1], b[2] - b[0], b[3] - b[1]);
    }
    painter.restore();
}

// The shape being drawn with the chosen tool.
void CammerWidget::paintDrawnShape(QPainter& painter)
{
    const int tool = ViewToolHost::instance().drawTool();
    painter.setPen(Qt::green);
    painter.setBrush(Qt::NoBrush);
    if (tool == DrawTool::Polygon) {
        painter.setPen(QPen(Qt::green, 2));
        const int n = std::clamp(polyCount, 0, int(polyPoints.size()));
        for (int k = 1; k < n; ++k)
            painter.drawLine(polyPoints[size_t(k - 1)], polyPoints[size_t(k)]);
        if (n > 0) {
            painter.setPen(Qt::cyan);
            painter.drawEllipse(QRect(polyPoints[0].x() - 5, polyPoints[0].y() - 5, 10, 10));
        }
    } else if (tool == DrawTool::Rect) {
        rubberRect.Draw(painter);
    } else if (tool == DrawTool::Circle) {
        rubberCircle.Draw(painter);
    }
}

QVector<CammerWidget::HeaderText> CammerWidget::headerTexts(const InspectionPaint& p, bool outlines,
                                                            const QString& templateLabel) const
{
    const bool large = p.large;
    QVector<HeaderText> out;
    const auto add = [&](const QString& text, int small, int big, const QColor& pen, QPoint where) {
        out.push_back({text, Skin::uiFont(sized(large, small, big)), pen, where, QRect(), 0});
    };
    // The result word and the mean gray value.
    if (outlines && (p.show == ShowState::Result || p.source == ImageSource::Live)) {
        const QColor pen = resultOk ? QColor(Qt::green) : QColor(Qt::red);
        add(resultOk ? QStringLiteral("OK") : QStringLiteral("NG"), 22, 45, pen, at(large, 15, 70, 5, 85));
        add(LanStr(367).arg(meanGray), 22, 45, pen, at(large, 620, 22, 1450, 40));
    }
    // The status line and the count-down of a running delay.
    QColor pen;
    const QString state = stateText(ViewScreenHost::instance().runState(), &pen);
    add(LanStr(313).arg(QString::number(cameraIndex + 1), detectionText(p.d), state), 20, 45, pen,
        at(large, 5, 20, 5, 40));
    const QString left = ViewOverlay::countDown(ViewStatusHost::instance().runningDelay());
    if (!left.isEmpty())
        add(left, 14, 45, pen, at(large, 270, 20, 525, 40));
    // The counters with the cavities in use, or the template line with the
    // positioning refusal under it.
    if (!p.tmpl) {
        const ViewStatusHost& status = ViewStatusHost::instance();
        add(LanStr(316).arg(QString::number(status.ngCount(cameraIndex)),
                            QString::number(status.shotCount(cameraIndex)),
                            QString::number(status.cameraFps(cameraIndex))),
            16, 40, Qt::green, at(large, 320, 22, 750, 40));
        if (large && p.show != ShowState::Setup && p.wp.showCavityNo && pSingleton) {
            add(QStringLiteral("%1").arg(LanStr(468)), 16, 40, Qt::green, QPoint(177, 85));
            int x = 352;
            bool first = true;
            for (int i = 1; i <= 8; ++i) {
                if (pSingleton->detectParam[1][i - 1] != 2)
                    continue;
                if (!first) {
                    add(QStringLiteral(","), 16, 40, Qt::green, QPoint(x, 85));
                    x += 10;
                }
                first = false;
                add(LanStr(469).arg(i), 16, 40, Qt::green, QPoint(x, 85));
                x += 60;
            }
        }
        return out;
    }
    add(LanStr(315).arg(QString::number(shownTemplate + 1), QString::number(validTemplates[p.d]), templateLabel), 16,
        40, Qt::green, at(large, 320, 22, 850, 40));
    add(gTempTime, 16, 40, Qt::green, at(large, 5, 43, 5, 85));
    if (!positioningRefusal.isEmpty()) {
        const int w = int(width() / std::max(winScaleX, 0.01)) - 20;
        out.push_back({positioningRefusal, Skin::uiFont(sized(large, 16, 36)), Qt::red, QPoint(),
                       QRect(at(large, 10, 95, 10, 150), QSize(w, sized(large, 60, 120))),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap});
    }
    return out;
}

void CammerWidget::paintHeader(QPainter& painter, const QVector<HeaderText>& header)
{
    for (const HeaderText& t : header) {
        painter.setFont(t.font);
        painter.setPen(t.pen);
        if (t.box.isNull())
            painter.drawText(t.at, t.text);
        else
            painter.drawText(t.box, t.flags, t.text);
        paintedLayout.header << painter.transform().mapRect(t.rect());
    }
}

#pragma once
// The view of one camera (camera numbers 0..7): the widget that shows it and
// the owner of everything its inspection works on: frame buffers, both ROI
// stores and their masks (ViewBuffers), the detection engine, the template
// slots, the recent-NG ring and the ignore masks, and the camera itself with
// its acquisition thread.
//
// Every view is built completely, whether its camera opened or not, so any
// caller may use any view. Buffers are held as ViewBuffers tells: the frame
// buffers of a view that may be used (PageBuffers: pages taken when written),
// a template slot once its template exists, the ignore masks of the
// detections in use, a recent-NG slot from the first
// NG frame put into it (PutRecentNg); every other slot reads as zeros from
// the shared zero view. The views that no-camera mode never uses (camera
// numbers from kNoCameraViews on) hold no frame buffers at all.
//
// The camera side lives in cammerwidget_camera.cpp, the picture files
// (templates, ignore masks, result pictures) in cammerwidget_files.cpp.

#include "vision/imaging/circle.h"
#include "vision/imaging/clustomrect.h"
#include "vision/viewbuffers.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class CameraDevice;
class CameraThread;
class CammerRecong;
class CheckBox;
class ColorButton;
class ComboBox;
class QLabel;
class QTimer;
class Slider;
struct MV_FRAME_OUT_INFO_;

class CammerWidget : public QWidget, public ViewBuffers
{
    Q_OBJECT
public:
    CammerWidget(QWidget* parent, int camera);
    ~CammerWidget() override;

    // Offers the display image to the link as a shared frame when the link
    // is on, its server open and the frames shared are the cameras'.
    // Called when the view is built, and when the server opened later.
    void OfferSharedFrame();

    // Drawing scales: view size over image size and over screen size.
    void SetShowAndWinScale(float showX, float showY, float winX, float winY);

    // Camera adapter (GUI thread): the order of the steps and their values;
    // the camera device of the run's SDK kind makes the SDK calls.
    void CameraOpen();
    bool CameraStart();
    void CameraStop();
    void CameraClose();
    void CameraChangeTrig(bool unused = false);
    void SetExposeTime();
    void SetAdjustPlus();
    void SetSharp();
    void SetContrast();
    void SetGamma();
    void SetHMirror();
    void SetVMirror();
    void SetWB();
    void RestoreDefaultSettings();
    // Frame callback of the Hikvision SDK (its own thread); `user` is the view.
    static void ImageCallBack(unsigned char* data, MV_FRAME_OUT_INFO_* info, void* user);
    // One pass of the acquisition thread: takes a new uEye or MindVision
    // frame into the frame buffer.
    void TakeFrame();
    // The camera device of the last open (null with kind none); it keeps the
    // SDK handles.
    CameraDevice* cameraDevice() const { return m_device.get(); }
    // A frame of another size than the view's: dropped, logged once per open.
    void DropFrame(int w, int h, int bytes);

    // Picture files: the ignore masks of every detection in use.
    void LoadIgnorePoint();
    // Fills the template slots of detection d from its files (synthetic base
    // template when slot 0 has none).
    void LoadTemplates(int d);

    // Writes detection d's ignore mask to "./cammer<c><d>/ignorepoint.bmp" and
    // reports the file to the data-system link; false when it could not be written.
    bool SaveIgnorePoint(int d);
    // Writes template slot t of detection d to "./cammer<c><d>/template<t>.bmp"
    // (gray: 8-bit indexed with the gray table; colour: 32-bit) and reports
    // the file to the link; false when the slot holds no template or the file
    // could not be written.
    bool SaveTemplate(int d, int t);
    // A picture file fits the frame geometry as a template or test image:
    // frame size, and the depth of the mode (8 bits gray, 32 colour) as loaded.
    static bool FitsFrame(const QImage& img);
    // Copies the test image `file` into the working frame; a picture of
    // another size or depth is refused with a record line and nothing is
    // copied (false).
    bool LoadTestImage(const QString& file);
    // Stamps the operator's way of clearing the alarm on result picture
    // [detection][isOk] for result state `state` and returns the state that
    // follows (the state itself when it takes no stamp).
    int StampFailImage(int d, int isOk, int state);

    // Ring slot k (0..2) of detection d's recent NG frames as a writable
    // buffer of gColorLen bytes, taken on the first call; null out of range.
    unsigned char* RecentNgForWrite(int d, int k);
    // Puts a frame (gColorLen bytes) into detection d's recent-NG ring: slot
    // recentNgCount[d] mod 3, then recentNgCount[d] += 1.
    void PutRecentNg(int d, const unsigned char* frame);
    // True when the view's own frame, processing, view and display buffers exist.
    bool HoldsViewBuffers() const { return m_viewStorage.data() != nullptr; }
    size_t HeldBytes() const override { return ViewBuffers::HeldBytes() + m_viewStorage.size(); }

    void RequestRepaint() override { update(); }

    // ROI editor (cammerwidget_edit.cpp), on the edited detection of the edit store.
    void DeselectROI();
    bool PtInRegion(QPoint p);
    bool PtInRect(QPoint p);
    bool PtInRectMove(QPoint p);
    bool GetSelectedRect();

    // Parameter panel (cammerwidget_panel.cpp).
    void ShowHideROIPara();
    void ShowHideCheckBox(bool show);
    void SetCheckBoxState(int detection);

    // Copy, delete and the mask copies (cammerwidget_masks.cpp).
    void DeleteROI(int roi);
    void BackMask();
    void RestorMask();
    // Ignore points of detection d: the alarm points shown (the defect pixels
    // of the last inspection inside the boxes of the NG regions of d in the
    // applied store) become ignore points; the number of points added.
    int IgnoreAlarmPoints(int d);
    // Every ignore point of detection d is dropped; false when it had none.
    bool ClearIgnorePoints(int d);

    // Frame buffers (pWorkBuf, pAlignBuf, pGrayBuf, pDefectMask, templates and
    // ignore masks are the engine's, in ViewBuffers).
    unsigned char* pFrameBuf = nullptr;  // newest frame, written under pMutex
    unsigned char* pProcBuf = nullptr;   // 4 x gImageLen: SDK processing output
    unsigned char* pRgbBuf = nullptr;    // gColorLen, colour mode only
    unsigned char* pViewBuf = nullptr;   // gColorLen: the picture shown
    unsigned char* pShowBuf = nullptr;   // 4 x gImageLen: 32-bit display image
    QImage showImage;                    // RGB32 over pShowBuf
    unsigned char* pRecentNg[8][3] = {}; // read here, written by PutRecentNg / RecentNgForWrite
    int recentNgCount[8] = {};
    int shownRecentNg = 0;
    bool noDetect[8] = {};
    bool resamplePending[8] = {};
    int meanGray = 0;

    double showScaleX = 1.0, showScaleY = 1.0;
    double winScaleX = 1.0, winScaleY = 1.0;
    int blinkState = 0;
    QTimer* pAlarmTimer = nullptr;
    // Where the last paint of the Template, Live or None source put the
    // header's lines, the regions' labels and the size legend (view pixels).
    struct PaintedLayout {
        QVector<QRect> header, labels, legend;
    };
    PaintedLayout paintedLayout;

    // ROI editor state.
    int editState = 0;
    bool shapeDrag = false;
    bool polyGesture = false;
    bool touchDown = false;
    int handleIndex = -1;
    ClustomRect rubberRect;
    Circle rubberCircle;
    QPoint lastPoint, curPoint, hitPoint;
    std::vector<QPoint> polyPoints = std::vector<QPoint>(8096);
    int polyCount = 0;
    int lastRoi = -1;
    int moveMode = 0;
    bool editMaxGray = false;
    int sizeHandle = 0;

    // Parameter panel widgets (children of the view, hidden until an ROI is selected).
    Slider* paramSlider1 = nullptr;
    Slider* paramSlider2 = nullptr;
    Slider* paramSlider3 = nullptr;
    QLabel* funcLabel = nullptr;
    ColorButton* funcButton = nullptr;
    ColorButton* graySwitchButton = nullptr;
    ComboBox* groupCombo = nullptr;
    ColorButton* roiSwitchButton = nullptr;
    ColorButton* handleButton = nullptr;
    ColorButton* nudgeButtons[4] = {};
    ColorButton* moveButtons[4] = {};
    ColorButton* moveModeButton = nullptr;
    CheckBox* cavityBoxes[8] = {};

    CammerRecong* pRecong = nullptr;
    // Set-up: why the edited detection's positioning region gives no model
    // (PositioningTexts), shown on the template view while a positioning
    // region is selected; empty when it gives one.
    QString positioningRefusal;

    // Acquisition.
    CameraThread* pCameraThread = nullptr;
    // Frames of another size than the view's are dropped; logged once.
    std::atomic<bool> badFrameLogged{false};
    std::atomic<int> droppedFrames{0};

public slots:
    // Result pictures and the base template (cammerwidget_files.cpp).
    // Makes the working frame the base template of detection d and writes it.
    void SaveReTrainImage(int d);
    // Renders the annotated result of detection d into its result buffer
    // (isOk 0 NG, 1 OK); the save request is the caller's.
    void SaveFailImage(int d, int isOk);
    // StampFailImage with the main window's result state, which it advances.
    void UpdateFailImage(int d, int isOk);
    void SavePolygon();
    void SlotCopyArea(QPoint point);
    void CopyPara();
    void TimerShowAlarm();
    void SlotMinWH(int v);
    void SlotSensitivity(int v);
    void SlotArea(int v);
    void SlotOutN(int index);
    void SlotChangeFunc();
    void SlotChangeParaSow();
    void SlotChangeObject();
    void SlotAdd10();
    void SlotAdd1();
    void SlotSub1();
    void SlotSub10();
    void SlotSize(int n);
    void SlotNextROI();
    void SlotMove(int dx, int dy);
    void SlotMoveT();
    void SlotMoveB();
    void SlotMoveL();
    void SlotMoveR();
    void SlotMoveAll();
    void SlotClickCheckBox0();
    void SlotClickCheckBox1();
    void SlotClickCheckBox2();
    void SlotClickCheckBox3();
    void SlotClickCheckBox4();
    void SlotClickCheckBox5();
    void SlotClickCheckBox6();
    void SlotClickCheckBox7();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The camera device while the camera is open, else null.
    CameraDevice* OpenDevice() const;

    // Editor and panel helpers.
    bool editable() const; // a view in use showing the Template source
    bool hasSelection() const; // selectedRoi is an ROI of the edited detection
    void storeNewShape(int kind);
    void newRoiParameters(int i, bool polygon);
    void rebuildEditMask(int d, int j);
    void dropPolygon();
    bool pressWakesOrPicks();
    void pressWithTool(const QPoint& point);
    void pressToSelect(const QPoint& point);
    void movePolygonGesture(const QPoint& point, bool selValid);
    void moveShapeGesture(const QPoint& point, bool selValid);
    void moveSelected(const QPoint& point);
    void resizeSelected(); // by handleIndex from lastPoint to curPoint
    void hoverCursor(const QPoint& point);
    void createPanel();
    void loadSliders(int function, bool spot);
    void setHandleCaptions();
    // The steps of ShowHideROIPara.
    std::array<QWidget*, 9> roiPanelRow() const; // the panel's widgets hidden in the move modes
    void hideRoiPanel();
    void placeRoiPanel(const QRect& box);
    void showRoiPanel(int d, int f);
    void clickCavityBox(int k);
    bool moveRoi(int d, int j, int dx, int dy);
    void warn(int text);
    // Painting (cammerwidget_display.cpp): the record and recent-NG sources,
    // and the other sources by the steps of one paint.
    void paintRecord(QPainter& painter, int source);
    void paintRecentNg(QPainter& painter);
    struct InspectionPaint;
    void paintInspection(QPainter& painter, int source);
    void buildShowImage();
    void paintPixelOverlays(const InspectionPaint& p);
    struct HeaderText;
    // The header's lines: the result word, the status line with the
    // count-down, and the template line or the counters below it.
    QVector<HeaderText> headerTexts(const InspectionPaint& p, bool outlines, const QString& templateLabel) const;
    void paintHeader(QPainter& painter, const QVector<HeaderText>& header);
    QString paintOutlines(QPainter& painter, const InspectionPaint& p, const QVector<QRect>& header);
    QString paintRoi(QPainter& painter, const InspectionPaint& p, int j, int f);
    void paintDefectRects(QPainter& painter, int d, int j);
    void paintDrawnShape(QPainter& painter);

    std::unique_ptr<CameraDevice> m_device;
    PageBuffer m_viewStorage;
};

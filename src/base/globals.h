#pragma once
// Process-wide state of the application foundation. Other subsystems declare
// their own globals in their own headers.

#include "base/types.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

class QPixmap;

// Frame and screen geometry.
extern int gImageW, gImageH;   // frame size in pixels
extern int gImageLen;          // bytes of an 8-bit image (gImageW * gImageH)
extern int gColorLen;          // bytes of one frame buffer (4 * gImageLen in colour mode)
extern bool gisColor;          // colour processing on
extern int gisGrayHue;         // colour mode: inspect gray (1) or hue (0)
extern int gShowW, gShowH;     // screen size in pixels
extern float gShowAW, gShowAH; // display scales gShowW / gImageW, gShowH / gImageH

// Counts.
extern int numCamera;          // cameras in use
extern int gDNum;              // detections per cycle
extern int gTempNum;           // template slots per camera and detection
extern int gCamNO[8];          // camera number chosen for each screen position
extern int gCameraID;          // CameraKind of the run

// Set-up and display state shared with the views.
extern int gSource;            // ImageSource shown by the camera views
extern QString gTempTime;      // modification time of the template shown
extern int gHelpC;             // help page to show
extern int gFromTrain;         // set-up entered from the re-sampling hand-over
extern int gLost;              // camera losses since start-up
extern int gisCut;             // lens optimisation in use

// Bound camera serials, kept in "SN.db".
extern char gSerialNB[8][100];

// Skin pictures, filled at start-up by Skin::loadSkin() from "./images" (a
// missing file is drawn in its place).
extern QPixmap* gpPixmapBG;        // background.png: dialogs and screens
extern QPixmap* gpPixmapTitle;     // title.png: settings title bar
extern QPixmap* gpPixmapLine;      // line.png: settings separator
extern QPixmap* gpPixmapEdit;      // edit.png: value box of the slider control
extern QPixmap* gpPixmapSlideru;   // slideru.png
extern QPixmap* gpPixmapSliderd;   // sliderd.png
extern QPixmap* gpPixmapSlidert;   // slidert.png
extern QPixmap* gpPixmapButton[2]; // buttonu.png (up), buttond.png (pressed)
extern QPixmap* gpPixmapOUT[2];    // OUT1.png (IO state 0), OUT0.png (IO state 1)

// Per camera number: a new frame waits in the view's frame buffer, and the
// frames delivered into it since the start (both under pMutex).
extern bool isImageFill[8];
extern unsigned gFrameDeliveries[8];

// Locks: frame buffers and new-frame flags; IO words; result-image buffers.
extern QMutex* pMutex;
extern QMutex* pMutexIO;
extern QMutex* pMutexSaveFail;

// Per-ROI results of the inspection being evaluated, reported by the link.
extern QList<param_roi> g_listParamROI;
// Appends to g_listParamROI, or to the list a WorkerCapture of this thread holds.
void AppendParamRoi(const param_roi& r);

// While it lives, the per-ROI records and operation-record lines of the
// calling thread are collected here instead of going to the shared list and
// the record (an evaluation worker); replay() hands them on in order from the
// GUI thread.
class WorkerCapture
{
public:
    WorkerCapture();
    ~WorkerCapture();
    WorkerCapture(const WorkerCapture&) = delete;
    WorkerCapture& operator=(const WorkerCapture&) = delete;
    static void replay(const QList<param_roi>& rois, const QStringList& records);
    QList<param_roi> rois;
    QStringList records;
};

// Creates the three locks (start-up); safe to call more than once.
void CreateGlobalMutexes();

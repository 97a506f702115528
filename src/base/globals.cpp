/*
 * Holds the process's shared values and locks at their start-up state, and sends per-ROI results
 * to the shared list or to a capture. While a WorkerCapture lives, its thread's results and record
 * lines gather in it; replay() later adds them to the shared list and the record.
 */
#include "base/globals.h"

#include "base/recordhost.h"

#include <QPixmap>

// The lengths and scales below do not follow the sizes by themselves: code that changes a size
// must also set gImageLen, gColorLen, gShowAW and gShowAH.
int gImageW = 1280, gImageH = 1024;
int gImageLen = 1280 * 1024;
int gColorLen = 1280 * 1024;
bool gisColor = false;
int gisGrayHue = 1;
int gShowW = 1920, gShowH = 1080;
float gShowAW = 1920.0f / 1280.0f, gShowAH = 1080.0f / 1024.0f;

int numCamera = 0;
int gDNum = 2;
int gTempNum = 10;
int gCamNO[8] = {0, 1, 2, 3, 4, 5, 6, 7};
int gCameraID = 0;

int gSource = -1;
QString gTempTime;
int gHelpC = 0;
int gFromTrain = 0;
int gLost = 0;
int gisCut = 1;

char gSerialNB[8][100] = {};

QPixmap* gpPixmapBG = nullptr;
QPixmap* gpPixmapTitle = nullptr;
QPixmap* gpPixmapLine = nullptr;
QPixmap* gpPixmapEdit = nullptr;
QPixmap* gpPixmapSlideru = nullptr;
QPixmap* gpPixmapSliderd = nullptr;
QPixmap* gpPixmapSlidert = nullptr;
QPixmap* gpPixmapButton[2] = {nullptr, nullptr};
QPixmap* gpPixmapOUT[2] = {nullptr, nullptr};

bool isImageFill[8] = {};
unsigned gFrameDeliveries[8] = {};

QMutex* pMutex = nullptr;
QMutex* pMutexIO = nullptr;
QMutex* pMutexSaveFail = nullptr;

QList<param_roi> g_listParamROI;

void CreateGlobalMutexes()
{
    if (!pMutex)
        pMutex = new QMutex;
    if (!pMutexIO)
        pMutexIO = new QMutex;
    if (!pMutexSaveFail)
        pMutexSaveFail = new QMutex;
}

namespace {
thread_local WorkerCapture* t_capture = nullptr;
} // namespace

void AppendParamRoi(const param_roi& r)
{
    if (t_capture)
        t_capture->rois.append(r);
    else
        g_listParamROI.append(r);
}

WorkerCapture::WorkerCapture()
{
    t_capture = this;
    setRecordCapture(&records);
}

WorkerCapture::~WorkerCapture()
{
    // Clears the thread's pointers and restores no earlier capture, so a thread holds one capture
    // at a time and must destroy it itself.
    setRecordCapture(nullptr);
    t_capture = nullptr;
}

void WorkerCapture::replay(const QList<param_roi>& rois, const QStringList& records)
{
    g_listParamROI.append(rois);
    for (const QString& line : records)
        InsertRecordLine(line);
}

/*
 * Declares the part of the MindVision SDK the program uses: status codes, image formats, the plain
 * records passed by pointer, and C-style functions that return an int status. Control runs from
 * CameraSdkInit and CameraEnumerateDevice to CameraInit, whose handle the per-camera calls take
 * until CameraUnInit. CameraPlay then starts the stream, and each frame goes through
 * CameraGetImageBuffer, CameraImageProcess and CameraReleaseImageBuffer. Results come back through
 * pointers, because the return value is taken by the status.
 */
#pragma once
// Our declarations of the MindVision camera functions this program calls,
// served by the simulated camera bus on this machine (a panel build links the
// maker's library instead).

#include <cstdint>

// Success is zero and the failures below are negative, so compare with MV_STATUS_SUCCESS; used as
// a truth value, a failure would read as true.
constexpr int MV_STATUS_SUCCESS = 0;
constexpr int MV_STATUS_TIMEOUT = -12;
constexpr int MV_STATUS_NO_DEVICE = -16;
constexpr int MV_STATUS_DEVICE_LOST = -37;
constexpr int MV_STATUS_PARAMETER = -6;

constexpr uint32_t MV_MEDIA_MONO8 = 0x01080001;
constexpr uint32_t MV_MEDIA_BAYRG8 = 0x01080009;
constexpr uint32_t MV_MEDIA_RGB8 = 0x02180014;

constexpr int MV_TRIGGER_CONTINUOUS = 0;
constexpr int MV_TRIGGER_HARDWARE = 2;
constexpr int MV_MIRROR_HORIZONTAL = 0;
constexpr int MV_MIRROR_VERTICAL = 1;
// As MvResolution::iIndex this cannot meet a real preset index: the bus keeps at most 16 presets
// per camera, so those indexes end at 15.
constexpr int MV_RESOLUTION_CUSTOM = 0xFF;

// One device found by the enumeration.
struct MvDeviceInfo {
    char acProductSeries[32];
    char acProductName[32];
    char acFriendlyName[32];
    char acLinkName[32];
    char acDriverVersion[32];
    char acSensorType[32];
    char acPortType[32];
    char acSn[32];
    uint32_t uInstance; // the bus plug the record was made from
};

// An image resolution (92 bytes): a preset (index) or a custom one (index 0xFF).
struct MvResolution {
    int32_t iIndex;
    char acDescription[32];
    uint32_t uBinSumMode;
    uint32_t uBinAverageMode;
    uint32_t uSkipMode;
    uint32_t uResampleMask;
    int32_t iHOffsetFOV;
    int32_t iVOffsetFOV;
    int32_t iWidthFOV;
    int32_t iHeightFOV;
    int32_t iWidth;
    int32_t iHeight;
    int32_t iWidthZoomHd;
    int32_t iHeightZoomHd;
    int32_t iWidthZoomSw;
    int32_t iHeightZoomSw;
};
// 4 bytes of index, 32 of text and 14 further four-byte fields make 4 + 32 + 56 = 92 with no
// padding. An added or resized field stops the build here instead of shifting the later fields.
static_assert(sizeof(MvResolution) == 92, "resolution record is 92 bytes");

struct MvCapability {
    // A bare pointer to an array of iImageSizeDesc entries, so valid indexes run from 0 to
    // iImageSizeDesc - 1.
    MvResolution* pImageSizeDesc; // the preset resolutions
    int32_t iImageSizeDesc;       // how many
    int32_t iWidthMax;
    int32_t iHeightMax;
    int32_t bMonoSensor;
};

// Describes one frame handed out by CameraGetImageBuffer.
struct MvFrameHead {
    uint32_t uiMediaType;
    uint32_t uBytes;
    // Take the size from here for each frame, since the resolution can change between two frames.
    int32_t iWidth;
    int32_t iHeight;
    uint32_t uiTimeStamp;
    uint32_t uiFrameNumber;
};

using CameraHandle = int;

int CameraSdkInit(int language);
// The SDK's version text into `version`, at least kMvVersionSize bytes.
constexpr int kMvVersionSize = 32;
int CameraSdkGetVersionString(char* version);
int CameraUSBDeviceInit();
int CameraEnumerateDevice(MvDeviceInfo* list, int* count);
int CameraInit(MvDeviceInfo* device, int paramMode, int team, CameraHandle* handle);
int CameraUnInit(CameraHandle handle);
int CameraGetCapability(CameraHandle handle, MvCapability* capability);
int CameraSetImageResolution(CameraHandle handle, MvResolution* resolution);
int CameraSetWbMode(CameraHandle handle, int manual);
int CameraSetIspOutFormat(CameraHandle handle, uint32_t format);
int CameraSetMonochrome(CameraHandle handle, int enable);
int CameraSetMediaType(CameraHandle handle, int index);
int CameraSetFrameSpeed(CameraHandle handle, int speed);
int CameraPlay(CameraHandle handle);
int CameraStop(CameraHandle handle);
// The buffer is lent to the caller and goes back with CameraReleaseImageBuffer once processing has
// read it.
int CameraGetImageBuffer(CameraHandle handle, MvFrameHead* head, unsigned char** buffer, unsigned timeoutMs);
int CameraImageProcess(CameraHandle handle, unsigned char* raw, unsigned char* out, MvFrameHead* head);
int CameraReleaseImageBuffer(CameraHandle handle, unsigned char* buffer);
int CameraSetAeState(CameraHandle handle, int automatic);
int CameraSetAeTarget(CameraHandle handle, int target);
int CameraSetAeExposureRange(CameraHandle handle, double minMicroseconds, double maxMicroseconds);
int CameraSetAntiFlick(CameraHandle handle, int enable);
int CameraGetExposureTime(CameraHandle handle, double* microseconds);
int CameraGetAnalogGain(CameraHandle handle, int* gain);
// Microseconds, while is_Exposure of the uEye side takes milliseconds: 5 ms is 5000 here and 5
// there.
int CameraSetExposureTime(CameraHandle handle, double microseconds);
int CameraCommonCall(CameraHandle handle, const char* command, char* result, unsigned resultSize);
int CameraSetAnalogGain(CameraHandle handle, int gain);
int CameraSetSharpness(CameraHandle handle, int sharpness);
int CameraSetContrast(CameraHandle handle, int contrast);
int CameraSetGamma(CameraHandle handle, int gamma);
// One call sets one direction, so turning the picture by 180 degrees takes two calls.
int CameraSetMirror(CameraHandle handle, int direction, int enable);
int CameraSetOnceWB(CameraHandle handle);
int CameraSetTriggerMode(CameraHandle handle, int mode);
int CameraReadSN(CameraHandle handle, unsigned char* serial, int level);

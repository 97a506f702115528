#pragma once
// Our declarations of the uEye camera functions this program calls, served by
// the simulated camera bus on this machine (a panel build links the maker's
// library instead).

#include <cstdint>

using HIDS = uint64_t;

constexpr int IS_SUCCESS = 0;
constexpr int IS_NO_SUCCESS = -1;
constexpr HIDS IS_USE_DEVICE_ID = 0x8000;
constexpr int IS_CM_MONO8 = 6;
constexpr int IS_SET_ENABLE_AUTO_GAIN = 0x8800;
constexpr int IS_SET_ENABLE_AUTO_SHUTTER = 0x8802;
constexpr int IS_SET_HW_GAMMA_ON = 1;
constexpr unsigned IS_AOI_IMAGE_SET_SIZE = 5;
constexpr unsigned IS_PIXELCLOCK_CMD_SET = 6;
constexpr unsigned IS_EXPOSURE_CMD_SET_EXPOSURE = 12;
constexpr unsigned IS_GAMMA_CMD_SET = 1;
constexpr int IS_WAIT = 1;
constexpr int IS_FORCE_VIDEO_STOP = 0x4000;
constexpr int IS_IGNORE_PARAMETER = -1;

// Camera information: the serial text comes first.
struct UeyeCameraInfo {
    char serial[20];
    char id[20];
    char version[10];
    char date[12];
    unsigned char select;
    unsigned char type;
};

struct UeyeSensorInfo {
    uint16_t sensorId;
    char name[32];
    char colourMode; // 1 mono, 2 Bayer
    uint32_t maxWidth;
    uint32_t maxHeight;
};

struct UeyeSize {
    int32_t width;
    int32_t height;
};

int is_GetNumberOfCameras(int* count);
// *handle: a device id with IS_USE_DEVICE_ID (0 = the first free camera);
// the opened camera's handle on return.
int is_InitCamera(HIDS* handle, void* window);
int is_ExitCamera(HIDS handle);
int is_GetCameraInfo(HIDS handle, UeyeCameraInfo* info);
int is_GetSensorInfo(HIDS handle, UeyeSensorInfo* info);
int is_GetColorDepth(HIDS handle, int* bitsPerPixel, int* colourMode);
int is_SetColorMode(HIDS handle, int mode);
int is_AllocImageMem(HIDS handle, int width, int height, int bits, char** memory, int* memoryId);
int is_SetImageMem(HIDS handle, char* memory, int memoryId);
int is_FreeImageMem(HIDS handle, char* memory, int memoryId);
int is_AOI(HIDS handle, unsigned command, void* param, unsigned size);
int is_SetAutoParameter(HIDS handle, int param, double* value1, double* value2);
int is_SetHardwareGamma(HIDS handle, int mode);
int is_PixelClock(HIDS handle, unsigned command, void* param, unsigned size);
int is_CaptureVideo(HIDS handle, int wait);
int is_StopLiveVideo(HIDS handle, int wait);
int is_Exposure(HIDS handle, unsigned command, void* param, unsigned size);
int is_SetHardwareGain(HIDS handle, int master, int red, int green, int blue);
int is_Gamma(HIDS handle, unsigned command, void* param, unsigned size);
// While an image memory is locked the camera writes no frame into it.
int is_LockSeqBuf(HIDS handle, int number, char* memory);
int is_UnlockSeqBuf(HIDS handle, int number, char* memory);

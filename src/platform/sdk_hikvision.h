/*
 * Declares the status codes, plain records and C-style functions through which the program drives
 * a camera. Enumeration yields records, one record yields an opaque handle, and the camera calls
 * take that handle. Results come back through pointers the caller supplies, while the return value
 * carries the status.
 */
#pragma once
// Our declarations of the Hikvision camera functions this program calls,
// served by the simulated camera bus on this machine (a panel build links the
// maker's library instead).

#include <cstdint>

constexpr int MV_OK = 0;
// The failure codes have the top bit set and become negative as int, so a test for values above
// zero would miss them; compare with MV_OK.
constexpr int MV_E_HANDLE = int(0x80000000);
constexpr int MV_E_PARAMETER = int(0x80000004);
constexpr int MV_E_NODATA = int(0x80000007);
constexpr int MV_E_ACCESS = int(0x80000203);
constexpr int MV_E_NETER = int(0x80000206);

// Single bits, so they can be joined into a mask for MV_CC_EnumDevices.
constexpr unsigned MV_GIGE_DEVICE = 0x00000001;
constexpr unsigned MV_USB_DEVICE = 0x00000004;
constexpr unsigned MV_ACCESS_EXCLUSIVE = 1;
constexpr unsigned MV_IP_CFG_DHCP = 0x06000000;
constexpr unsigned MV_BALANCEWHITE_ONCE = 2;

constexpr uint32_t MV_PIXEL_MONO8 = 0x01080001;
constexpr uint32_t MV_PIXEL_BAYERRG8 = 0x01080009;
constexpr uint32_t MV_PIXEL_RGB8_PACKED = 0x02180014;

// The model field is shorter here than in the USB record: a 40-character model is cut to 31
// characters here and fits whole there.
struct MvccGigeInfo {
    uint32_t nCurrentIp;
    char chModelName[32];
    char chSerialNumber[64];
};

struct MvccUsbInfo {
    char chModelName[64];
    char chSerialNumber[64];
};

// The layer type decides which of the two info members is filled; read the serial from that one.
struct MvccDeviceInfo {
    uint32_t nTLayerType; // MV_GIGE_DEVICE or MV_USB_DEVICE
    MvccGigeInfo stGigEInfo;
    MvccUsbInfo stUsb3VInfo;
    uint32_t nSimPlug; // the bus plug the record was made from
};

// Just the first nDeviceNum pointers are set by an enumeration. The records they point to are not
// the caller's to free.
struct MvccDeviceList {
    unsigned nDeviceNum;
    MvccDeviceInfo* pDeviceInfo[256];
};

// The getters fill this by position, so the member order must not change without them.
struct MvccIntValue {
    int64_t nCurValue;
    int64_t nMax;
    int64_t nMin;
    int64_t nInc;
};

struct MvccFloatValue {
    float fCurValue;
    float fMax;
    float fMin;
};

struct MvccStringValue {
    char chCurValue[256];
};

// Information about one delivered frame.
struct MV_FRAME_OUT_INFO_ {
    uint16_t nWidth;
    uint16_t nHeight;
    uint32_t enPixelType;
    uint32_t nFrameNum;
    uint32_t nFrameLen;
};

// The caller sets every member except nDstLen, which a successful conversion writes.
struct MvccConvertParam {
    uint16_t nWidth;
    uint16_t nHeight;
    uint32_t enSrcPixelType;
    unsigned char* pSrcData;
    uint32_t nSrcDataLen;
    uint32_t enDstPixelType;
    unsigned char* pDstBuffer;
    uint32_t nDstLen;
    uint32_t nDstBufferSize;
};

using MvImageCallback = void (*)(unsigned char* data, MV_FRAME_OUT_INFO_* info, void* user);

int MV_CC_EnumDevices(unsigned layerTypes, MvccDeviceList* list);
int MV_CC_CreateHandle(void** handle, const MvccDeviceInfo* device);
int MV_CC_DestroyHandle(void* handle);
int MV_CC_OpenDevice(void* handle, unsigned accessMode, unsigned short switchoverKey);
int MV_CC_CloseDevice(void* handle);
int MV_CC_StartGrabbing(void* handle);
int MV_CC_StopGrabbing(void* handle);
int MV_CC_RegisterImageCallBack(void* handle, MvImageCallback callback, void* user);
int MV_CC_SetEnumValue(void* handle, const char* key, unsigned value);
int MV_CC_SetIntValue(void* handle, const char* key, int64_t value);
int MV_CC_SetFloatValue(void* handle, const char* key, float value);
int MV_CC_SetBoolValue(void* handle, const char* key, bool value);
int MV_CC_SetCommandValue(void* handle, const char* key);
int MV_CC_GetIntValue(void* handle, const char* key, MvccIntValue* value);
int MV_CC_GetStringValue(void* handle, const char* key, MvccStringValue* value);
int MV_CC_GetGain(void* handle, MvccFloatValue* value);
int MV_CC_GetSharpness(void* handle, MvccIntValue* value);
int MV_CC_GetGamma(void* handle, MvccFloatValue* value);
int MV_CC_GetExposureTime(void* handle, MvccFloatValue* value);
int MV_CC_SetBalanceWhiteAuto(void* handle, unsigned mode);
int MV_CC_ConvertPixelType(void* handle, MvccConvertParam* param);
int MV_GIGE_SetIpConfig(void* handle, unsigned type);

// Handles created and not yet destroyed (for leak checks).
int MvSimLiveHandles();

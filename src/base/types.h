#pragma once
// Shared value types and codes of the whole system. The codes are plain ints
// in a namespace each, since they are stored in int arrays and database rows.

#include <cstdint>

namespace RoiFunc {
enum : int { Defect = 0, Spot = 1, Ignore = 2, Position = 3, BlackArea = 4, WhiteArea = 5, Similarity = 6, WhiteCount = 7 };
}
namespace RoiKind {
enum : int { Rect = 1, Polygon = 2, Circle = 4 };
}
namespace MachineType {
enum : int { Standard = 0, TwoColor = 1, Turntable = 2, AutoParts = 3, MultiDetect = 4 };
}
namespace CameraKind {
enum : int { None = 0, UEye = 5, MindVision = 6, Hikvision = 7 };
}
namespace OutputIndex {
enum : int { Clamp = 0, Ejector = 1, Alarm = 2, Spare = 3, Group1 = 4, Group2 = 5, Group3 = 6, Group4 = 7, Ninth = 8 };
}
namespace InputIndex {
enum : int { MouldOpen = 0, SafetyDoor = 1, EjectorBack = 2, Spare = 3 };
}
namespace RunState {
enum : int { Detecting = 1, Resampling = 2, Stopped = 3 };
}
namespace ShowState {
enum : int { Live = 0, Result = 1, AlarmStop = 2, Setup = 3 };
}
namespace UserLevel {
enum : int { Unlogged = 0, Primary = 1, Advanced = 2 };
}
namespace ImageSource {
enum : int { None = -1, Template = 0, Live = 1, RecentNg = 2, OkRecord = 3, NgRecord = 4 };
}

// One ROI result of an inspection, reported by the link.
struct param_roi {
    int32_t cameraId = 0;
    int32_t detectId = 0;
    int32_t roiId = 0;
    int32_t algorithmType = 0;
    int32_t algorithmResult = 0;
    int32_t algorithmPremin = 0;
    int32_t algorithmPremax = 0;
    int32_t resultOk = 0;
};

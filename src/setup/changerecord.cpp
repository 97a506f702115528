/*
 * Compares two ROI stores of a camera, copies one over the other and words their differences for
 * the operation record. SameStores looks at whole arrays, while Build compares only the ROIs below
 * the counts and the shape kind in force, so stores can differ without giving a line. Build pairs
 * ROIs by index: those past the old count are additions, those past the new count removals, and
 * the rest go through sameGeometry and parameterPart. Commit overwrites the applied store, so
 * Build has to run before it, while the old values still exist.
 */
#include "setup/changerecord.h"

#include "base/texttable.h"
#include "base/types.h"
#include "store/cammersingleton.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int D = CammerSingleton::kDetections;
constexpr int N = CammerSingleton::kMaxRois;

// T is deduced as the whole array type, so sizeof covers all its entries; a pointer passed here
// would have only its own bytes compared.
template <typename T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Compares the four edges one by one, because a memcmp of the shape would also take in the flag
// that SetSelected changes.
bool sameBox(const ShapeBox& a, const ShapeBox& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool sameShape(const ClustomRect& a, const ClustomRect& b) { return sameBox(a, b) && a.rect == b.rect; }

bool sameShape(const Circle& a, const Circle& b)
{
    return sameBox(a, b) && a.box == b.box && a.cx == b.cx && a.cy == b.cy && a.outerR == b.outerR
           && a.innerR == b.innerR;
}

// The whole point array is compared, not only the first count entries.
bool sameShape(const RePolygon& a, const RePolygon& b)
{
    return sameBox(a, b) && a.count == b.count && std::memcmp(a.points, b.points, sizeof(a.points)) == 0;
}

// Geometry of the shape that `kind` puts in force at [d][i].
bool sameGeometry(const CammerSingleton& a, const CammerSingleton& b, int kind, int d, int i)
{
    switch (kind) {
    case RoiKind::Rect:
        return sameShape(a.roiRect[d][i], b.roiRect[d][i]);
    case RoiKind::Circle:
        return sameShape(a.roiCircle[d][i], b.roiCircle[d][i]);
    default:
        return sameShape(a.roiPolygon[d][i], b.roiPolygon[d][i]);
    }
}

// Keeps a stored count inside the arrays, since Build uses it as a loop bound: -1 becomes 0 and a
// value above N becomes N.
int clampCount(int n) { return std::clamp(n, 0, N); }

// Parameter 1 of a spot ROI packs two bytes, the minimum in the low one and the maximum above it:
// 51300 = 200 * 256 + 100 gives minGray 100 and maxGray 200.
int minGray(int p1) { return p1 & 255; }
int maxGray(int p1) { return (p1 >> 8) & 255; }

// A change phrase with old and new value, or empty when they are equal.
QString change(int entry, int before, int after)
{
    return before == after ? QString() : LanStr(entry).arg(before).arg(after);
}

// The parameters are passed in the order of the places in each text, so the order differs between
// functions; only the spot text splits parameter 1 into two grey limits.
QString addedDescription(const CammerSingleton& s, int d, int i)
{
    const int p1 = s.roiParam1[d][i], p2 = s.roiParam2[d][i], p3 = s.roiParam3[d][i];
    switch (s.roiFunction[d][i]) {
    case RoiFunc::Ignore:
        return LanStr(17);
    case RoiFunc::Position:
        return LanStr(79).arg(p2).arg(p3).arg(p1);
    case RoiFunc::Spot:
        return LanStr(77).arg(minGray(p1)).arg(maxGray(p1)).arg(p2).arg(p3);
    default:
        return LanStr(78).arg(p2).arg(p1).arg(p3);
    }
}

// Parameter part of a kept index by the new function; `changed` tells whether
// a compared parameter differs.
QString parameterPart(const CammerSingleton& o, const CammerSingleton& n, int d, int i, bool* changed)
{
    const int o1 = o.roiParam1[d][i], o2 = o.roiParam2[d][i], o3 = o.roiParam3[d][i];
    const int n1 = n.roiParam1[d][i], n2 = n.roiParam2[d][i], n3 = n.roiParam3[d][i];
    switch (n.roiFunction[d][i]) {
    case RoiFunc::Ignore:
        *changed = false;
        return LanStr(17);
    case RoiFunc::Position:
        // Named as the parameter panel names them: parameter 1 is the least
        // match; the search speed and the accuracy are 2 and 3, as in the
        // description of an added positioning ROI.
        *changed = o1 != n1 || o2 != n2 || o3 != n3;
        // An arg call with several strings fills its places in one pass, so a percent sign inside
        // an inserted phrase is not taken for a place. Equal values leave their place empty.
        return LanStr(93).arg(change(90, o3, n3), change(91, o1, n1), change(92, o2, n2));
    case RoiFunc::Spot:
        *changed = minGray(o1) != minGray(n1) || maxGray(o1) != maxGray(n1) || o2 != n2 || o3 != n3;
        return LanStr(89).arg(change(85, minGray(o1), minGray(n1)), change(86, maxGray(o1), maxGray(n1)),
                              change(87, o2, n2), change(88, o3, n3));
    default:
        *changed = o1 != n1 || o2 != n2 || o3 != n3;
        return LanStr(97).arg(change(94, o2, n2), change(95, o3, n3), change(96, o1, n1));
    }
}

} // namespace

bool ChangeRecord::SameStores(const CammerSingleton& a, const CammerSingleton& b)
{
    if (a.cameraIndex != b.cameraIndex || !sameBytes(a.roiCount, b.roiCount) || !sameBytes(a.roiParam1, b.roiParam1)
        || !sameBytes(a.roiParam2, b.roiParam2) || !sameBytes(a.roiParam3, b.roiParam3)
        || !sameBytes(a.roiFunction, b.roiFunction) || !sameBytes(a.roiKind, b.roiKind)
        || !sameBytes(a.roiCavity, b.roiCavity) || !sameBytes(a.detectParam, b.detectParam))
        return false;
    // Rectangle, circle and polygon are all compared at each index, whatever roiKind says there.
    for (int d = 0; d < D; ++d)
        for (int i = 0; i < N; ++i)
            if (!sameShape(a.roiRect[d][i], b.roiRect[d][i]) || !sameShape(a.roiCircle[d][i], b.roiCircle[d][i])
                || !sameShape(a.roiPolygon[d][i], b.roiPolygon[d][i]))
                return false;
    return true;
}

void ChangeRecord::Commit(CammerSingleton& applied, const CammerSingleton& edit)
{
    // The copy is skipped when both names refer to one object; the selected flags are cleared
    // either way.
    if (&applied != &edit)
        applied = edit;
    for (int d = 0; d < D; ++d)
        for (int i = 0; i < N; ++i) {
            applied.roiRect[d][i].SetSelected(false);
            applied.roiCircle[d][i].SetSelected(false);
            applied.roiPolygon[d][i].SetSelected(false);
        }
}

QString ChangeRecord::DetectionName(int machineType, int d)
{
    // Clamping keeps the text number inside its block: detection 5 of a turntable reads entry 372
    // + 3 = 375, detection 2 of a multi-detect machine 477 + 2 = 479.
    switch (machineType) {
    case MachineType::TwoColor:
    case MachineType::Turntable:
        return LanStr(372 + std::clamp(d, 0, 3));
    case MachineType::MultiDetect:
        return LanStr(477 + std::clamp(d, 0, 7));
    default:
        return LanStr(263 + std::clamp(d, 0, 1));
    }
}

QString ChangeRecord::ShapeName(int kind)
{
    if (kind == RoiKind::Rect)
        return LanStr(74);
    if (kind == RoiKind::Circle)
        return LanStr(75);
    return LanStr(76);
}

QString ChangeRecord::FunctionName(int function)
{
    switch (function) {
    case RoiFunc::Spot:
        return LanStr(15);
    case RoiFunc::Ignore:
        return LanStr(17);
    case RoiFunc::Position:
        return LanStr(21);
    default:
        return LanStr(25);
    }
}

ChangeRecord::Lines ChangeRecord::Build(int camera, const CammerSingleton& old, const CammerSingleton& neu,
                                        int detections, int machineType)
{
    Lines out;
    const int last = std::min(detections, D);
    for (int d = 0; d < last; ++d) {
        const QString prefix = LanStr(73).arg(camera + 1).arg(DetectionName(machineType, d));
        const int oldCount = clampCount(old.roiCount[d]);
        const int newCount = clampCount(neu.roiCount[d]);
        // With 3 old and 5 new ROIs, indexes 0 to 2 are compared and 3 and 4 are recorded as
        // added; with 5 old and 3 new, 3 and 4 are recorded as removed.
        for (int i = 0; i < std::max(oldCount, newCount); ++i) {
            const int oldFunc = old.roiFunction[d][i];
            const int newFunc = neu.roiFunction[d][i];
            if (i >= oldCount) {
                out.positioning |= newFunc == RoiFunc::Position;
                out.lines << prefix
                                 + LanStr(80).arg(ShapeName(neu.roiKind[d][i])).arg(i + 1).arg(
                                     addedDescription(neu, d, i));
                continue;
            }
            if (i >= newCount) {
                out.positioning |= oldFunc == RoiFunc::Position;
                out.lines << prefix
                                 + LanStr(81).arg(ShapeName(old.roiKind[d][i])).arg(i + 1).arg(FunctionName(oldFunc));
                continue;
            }
            // Set ahead of the test for changes, so a kept positioning ROI raises the flag even
            // when no line follows for it.
            out.positioning |= newFunc == RoiFunc::Position || (oldFunc == RoiFunc::Position && newFunc != oldFunc);
            const int kind = neu.roiKind[d][i];
            const bool moved = !sameGeometry(old, neu, kind, d, i);
            bool paramsChanged = false;
            const QString params = parameterPart(old, neu, d, i, &paramsChanged);
            if (!moved && !paramsChanged)
                continue;
            const QString func =
                oldFunc == newFunc ? LanStr(84) : LanStr(82) + FunctionName(oldFunc) + LanStr(83);
            out.lines << prefix
                             + LanStr(99).arg(ShapeName(kind)).arg(i + 1).arg(func, params,
                                                                               moved ? LanStr(98) : QString());
        }
    }
    return out;
}

/*
 * Fills a caller's array with display names for the board's inputs and outputs. build tries the
 * name file first; failing that, the machine type selects either a row of text-table numbers
 * resolved by LanStr or, for multi-detection, the function names configured in WizardPara. Those
 * come from the two static UTF-8 tables through range-checked lookups, so a bad stored index shows
 * as an empty name.
 */
#include "store/ionames.h"

#include "base/texttable.h"
#include "base/types.h"
#include "store/wizardpara.h"

#include <QFile>

QString gaName[kIoNameCount];

const char* const gInName[kInputFunctionCount][2] = {
    {"开模到位", "Mol op"},  {"安全门关", "clo door"}, {"安全门开", "op door"}, {"顶针退", "Thim O"},
    {"顶针进", "Thim I"},    {"开模阀", "Mol val"},    {"机械手", "Manip"},     {"复位键", "Res but"},
    {"滑块退", "Slid bac"},  {"机手上行", "Mac up"},   {"中子A进", "Neu A I"},  {"中子A退", "Neu A O"},
    {"中子B进", "Neu B I"},  {"中子B退", "Neu B O"},   {"中子C进", "Neu C I"},  {"中子C退", "Neu C O"},
};

const char* const gOutName[kOutputFunctionCount][2] = {
    {"允许合模", "Al clam"}, {"允许顶针", "Al thim"},   {"中子A进", "Neu A I"}, {"中子A退", "Neu A O"},
    {"中子B进", "Neu B I"},  {"中子B退", "Neu B O"},    {"中子C进", "Neu C I"}, {"中子C退", "Neu C O"},
    {"允许绞牙", "Al thread"}, {"允许旋转", "Rot"},     {"允许左移", "L shift"}, {"允许右移", "R shift"},
    {"允许移模", "Mov mol"}, {"机手动作", "Mac mov"},
};

QString IoNames::inputFunction(int index, int lan)
{
    if (index < 0 || index >= kInputFunctionCount)
        return QString();
    return QString::fromUtf8(gInName[index][lan == 1 ? 1 : 0]);
}

QString IoNames::outputFunction(int index, int lan)
{
    if (index < 0 || index >= kOutputFunctionCount)
        return QString();
    return QString::fromUtf8(gOutName[index][lan == 1 ? 1 : 0]);
}

namespace {

// Fails only when the file cannot be opened. An empty file counts as read and clears the first
// eight names.
bool readNameFile(QString (&names)[kIoNameCount])
{
    QFile f(QStringLiteral("name.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (int i = 0; i < 8; ++i) {
        if (f.atEnd()) {
            names[i].clear();
            continue;
        }
        QByteArray line = f.readLine();
        // Strips both characters of a CR LF ending, so files saved with either line ending give
        // the same names.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        names[i] = QString::fromUtf8(line);
    }
    return true;
}

} // namespace

void IoNames::build(const WizardPara& p, bool useNameFile, QString (&names)[kIoNameCount])
{
    // A file that opens wins over every machine type; in multi-detection entries 8 to 17 then stay
    // as they were.
    if (useNameFile && readNameFile(names))
        return;

    // Text-table entries per machine type: inputs 1..4, then outputs 1..4.
    static const int standard[8] = {301, 302, 303, 304, 305, 306, 307, 304};
    static const int twoColor[8] = {301, 302, 376, 377, 305, 378, 307, 304};
    static const int turntable[8] = {379, 380, 381, 382, 378, 306, 307, 304};

    const int* table = nullptr;
    switch (p.machineType) {
    case MachineType::Standard:
    case MachineType::AutoParts:
        table = standard;
        break;
    case MachineType::TwoColor:
        table = twoColor;
        break;
    case MachineType::Turntable:
        table = turntable;
        break;
    case MachineType::MultiDetect: {
        // Board input 2 has a fixed text, so later functions move up one place: function 1 goes to
        // entry 2, function 7 to entry 8.
        names[0] = inputFunction(p.inputFunction[0], gLan);
        names[1] = LanStr(302);
        for (int i = 1; i < 8; ++i)
            names[i + 1] = inputFunction(p.inputFunction[i], gLan);
        names[9] = outputFunction(p.outputFunction[0], gLan);
        names[10] = outputFunction(p.outputFunction[1], gLan);
        // Likewise the third output is fixed: output function 2 goes to entry 12, function 7 to
        // entry 17.
        names[11] = LanStr(307);
        for (int i = 2; i < 8; ++i)
            names[i + 10] = outputFunction(p.outputFunction[i], gLan);
        return;
    }
    default:
        return;
    }
    for (int i = 0; i < 8; ++i)
        names[i] = LanStr(table[i]);
}

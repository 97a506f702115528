#pragma once
// Display names of the IO board's inputs and outputs (gaName), shown by the
// IO status strip, and the function names that the multi-detection type's
// inputs and outputs can be given (gInName, gOutName; column 0 Chinese,
// 1 English).
//
// In the machine types 0 to 3 entries 0..3 name inputs 1..4 and entries 4..7
// outputs 1..4; in the multi-detection type entries 0..8 name board inputs
// 1..9 and entries 9..17 board outputs 1..9.

#include <QString>

class WizardPara;

constexpr int kIoNameCount = 18;
constexpr int kInputFunctionCount = 16;
constexpr int kOutputFunctionCount = 14;

extern QString gaName[kIoNameCount];
extern const char* const gInName[kInputFunctionCount][2];
extern const char* const gOutName[kOutputFunctionCount][2];

namespace IoNames {

// Name of input function `index` (gInName) in language `lan` (1 English,
// anything else Chinese); empty when the index is out of range.
QString inputFunction(int index, int lan);
// Likewise for output function `index` (gOutName).
QString outputFunction(int index, int lan);

// Fills `names`: from "name.txt" in the working folder when `useNameFile` is
// true and the file opens (eight lines, missing lines empty, nothing else
// set), otherwise by p.machineType in the language gLan. Entries the chosen
// way does not set keep their values.
void build(const WizardPara& p, bool useNameFile, QString (&names)[kIoNameCount]);

}

#pragma once
// The bilingual text table: entry k holds a Chinese [0] and an English [1]
// text; the text shown is gaLanStr[k][gLan] (any gLan other than 1 shows
// Chinese). Filled once at start-up.

#include <QString>

constexpr int kTextCount = 640;

extern QString gaLanStr[kTextCount][2];
extern int gLan;

void FillTextTable();
// Text k in the current language (empty for k out of range).
QString LanStr(int k);

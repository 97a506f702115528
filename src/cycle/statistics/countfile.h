#pragma once
// "count.txt": per camera 0..7 the inspected cycles gAllNum and the NG
// cycles gFailNum, as sixteen decimals each followed by one blank, on one
// line without a line end (pairs in camera order).

#include <QString>

extern int gAllNum[8];
extern int gFailNum[8];

namespace CountFile {
constexpr const char* kFile = "count.txt";
// Reads the counters; a missing file gives zeros, a value above 100000000
// taken as unsigned (so also a negative one) gives 0, missing values 0.
void read(int all[8], int fail[8], const QString& file = QLatin1String(kFile));
// The file's text of the counters.
QByteArray text(const int all[8], const int fail[8]);
// Writes the counters (aside and renamed); false, with `why`, when the file
// cannot be written.
bool write(const int all[8], const int fail[8], const QString& file = QLatin1String(kFile), QString* why = nullptr);
// Writes gAllNum and gFailNum into kFile now, a failure to the log.
void writeNow();
}

/*
 * Builds the two-language caption table from compiled-in entries and looks texts up in it. The
 * entries are checked at compile time, so FillTextTable() writes by index with no range test of
 * its own; until it runs, LanStr() gives empty strings.
 */
#include "base/texttable.h"

QString gaLanStr[kTextCount][2];
int gLan = 0;

namespace {

struct TextEntry
{
    int index;
    const char* chinese;
    const char* english;
};

// The entries live in texttable.inc, one line each, so the table is edited
// as data and not as code.
constexpr TextEntry kEntries[] = {
#include "base/texttable.inc"
};

constexpr bool EntriesAscendingInRange()
{
    // Starting at -1 admits index 0; after 5, a second 5 or a 4 fails the build, as does 640.
    int previous = -1;
    for (const TextEntry& e : kEntries) {
        if (e.index <= previous || e.index >= kTextCount)
            return false;
        previous = e.index;
    }
    return true;
}
static_assert(EntriesAscendingInRange(),
              "text entries must be unique, ascending and below kTextCount");

} // namespace

void FillTextTable()
{
    for (QString(&entry)[2] : gaLanStr) {
        entry[0].clear();
        entry[1].clear();
    }
    for (const TextEntry& e : kEntries) {
        gaLanStr[e.index][0] = QString::fromUtf8(e.chinese);
        gaLanStr[e.index][1] = QString::fromUtf8(e.english);
    }
}

QString LanStr(int k)
{
    if (k < 0 || k >= kTextCount)
        return QString();
    return gaLanStr[k][gLan == 1 ? 1 : 0];
}

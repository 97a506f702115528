/*
 * Looks captions up by number, giving an empty string outside the table.
 */
#include "app/texttable.h"

QString gaLanStr[kTextCount][2];
int gLan = 0;

void FillTextTable()
{
}

QString LanStr(int k)
{
    if (k < 0 || k >= kTextCount)
        return QString();
    return gaLanStr[k][gLan == 1 ? 1 : 0];
}

/*
 * Builds the names of the template files and picks which of them is replaced or deleted; the
 * deleting is left to the caller. ChooseFullSlot relies on the order OldestFirst produces, and
 * like DeleteOnEmpty it recognises slot files through ReplaceableNumber. The paths are relative,
 * so they follow the working folder of the process.
 */
#include "setup/templatefiles.h"

#include "base/globals.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

QString TemplateFiles::Folder(int camera, int detection)
{
    // Camera 0 with detection 1 gives "./cammer12".
    return QStringLiteral("./cammer%1%2").arg(camera + 1).arg(detection + 1);
}

QString TemplateFiles::FilePath(int camera, int detection, int slot)
{
    return Folder(camera, detection) + QStringLiteral("/template%1.bmp").arg(slot);
}

int TemplateFiles::ReplaceableNumber(const QString& fileName)
{
    // At most nine digits are accepted, so toInt cannot overflow: the largest number is 999999999.
    static const QRegularExpression pattern(QStringLiteral("^template([1-9][0-9]{0,8})\\.bmp$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TemplateFiles::FullChoice TemplateFiles::ChooseFullSlot(const QStringList& oldestFirst, int slotCount)
{
    FullChoice choice;
    if (slotCount < 2)
        return choice;
    for (const QString& name : oldestFirst) {
        const int n = ReplaceableNumber(name);
        if (n < 1)
            continue;
        if (n < slotCount) {
            choice.slot = n;
        } else {
            // With 4 slots and "template6.bmp" as the oldest, slot 3 takes the new template and
            // file 6 is named for deletion. The search ends at the first replaceable name either
            // way.
            choice.slot = slotCount - 1;
            choice.deleteFile = name;
            choice.deleteNumber = n;
        }
        break;
    }
    return choice;
}

QStringList TemplateFiles::DeleteOnEmpty(QStringList names)
{
    if (names.isEmpty())
        return names;
    // The order is that of text, not of numbers: "template10.bmp" comes before "template2.bmp" and
    // would be the one kept.
    std::sort(names.begin(), names.end());
    QString keep = names.first();
    if (names.contains(QStringLiteral("template0.bmp"))) {
        keep = QStringLiteral("template0.bmp");
    } else {
        for (const QString& n : names)
            if (ReplaceableNumber(n) >= 1) {
                keep = n;
                break;
            }
    }
    names.removeOne(keep);
    return names;
}

QStringList TemplateFiles::OldestFirst(const QString& folder)
{
    QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("template*.bmp")}, QDir::Files | QDir::NoDotAndDotDot);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    QStringList names;
    for (const QFileInfo& f : files)
        names << f.fileName();
    return names;
}

QString TemplateFiles::GetTempTIme(int camera, int detection, int slot)
{
    const QFileInfo info(FilePath(camera, detection, slot));
    // A missing file also clears gTempTime, so the time of the template shown before does not stay
    // in view.
    gTempTime = info.exists() ? info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) : QString();
    return gTempTime;
}

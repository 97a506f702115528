#pragma once
// The template files of one camera and detection, without widgets: the folder
// "./cammer<camera><detection>" (both counted from 1) with "template<slot>.bmp",
// slot 0 the base template. Which file a full library gives up, and the time
// stamp shown with a template.

#include <QString>
#include <QStringList>

class TemplateFiles
{
public:
    // Folder and file of a slot, relative to the working folder (camera and
    // detection counted from 0).
    static QString Folder(int camera, int detection);
    static QString FilePath(int camera, int detection, int slot);

    // Slot number of a file name that a full library may replace: exactly
    // "template<digits>.bmp" (no leading zero, no sign, nothing else) with a
    // number of at least 1; -1 for every other name, the base "template0.bmp"
    // included.
    static int ReplaceableNumber(const QString& fileName);

    struct FullChoice
    {
        int slot = -1;      // slot that takes the new template; -1: none can
        QString deleteFile; // a file left from a larger template count, to delete
        int deleteNumber = -1;
    };
    // A full library with `slotCount` slots: the oldest replaceable file names the
    // slot; a number at or above `slotCount` is deleted and the last slot is used.
    // `oldestFirst` are file names sorted by modification time, oldest first.
    static FullChoice ChooseFullSlot(const QStringList& oldestFirst, int slotCount);

    // Emptying the library: of a folder's "template*" files, every one but
    // the file kept as the base is deleted. The base is "template0.bmp"; a
    // folder that lost it keeps its first slot file by name, and only one
    // without any slot file keeps its first entry by name.
    static QStringList DeleteOnEmpty(QStringList names);

    // The "template*.bmp" files of a folder, oldest first (equal times by name).
    static QStringList OldestFirst(const QString& folder);

    // Modification time of the slot's file, "yyyy-MM-dd hh.mm.ss"; empty when
    // there is no such file. Also kept in gTempTime, which the view draws.
    static QString GetTempTIme(int camera, int detection, int slot);
};

#pragma once
// The template library of a camera view as the set-up panel changes it: the
// slot flags and count, the slot buffers and their files, and the link
// notices. The questions, warnings, passwords and record lines are the panel's.

#include <QString>

class ViewBuffers;

class TemplateLibrary
{
public:
    // Puts `frame` (gColorLen bytes) into the slot a new template of
    // detection d takes (free slot, else the oldest file's) and writes its
    // file; a file left from a larger template count is deleted. Returns the
    // slot, or -1 when none can take it (nothing changed).
    static int Add(ViewBuffers& view, int d, const unsigned char* frame);
    // Empties slot s (1 and above) of detection d and deletes its file;
    // false for slot 0 or an empty slot (nothing changed).
    static bool DeleteSlot(ViewBuffers& view, int d, int s);
    // Only the base template stays in detections 0..detections-1: flags,
    // count, shown slot and the folders' other "template*" files.
    static void DeleteAll(ViewBuffers& view, int detections);

    // Writes slot s of detection d as its BMP file through the views' one
    // template writer (8-bit gray with the gray table, or 32-bit RGB in
    // colour mode; beside the old file, then renamed over it) and reports it
    // to the link; false when the slot holds no template or it could not.
    static bool WriteSlot(const ViewBuffers& view, int d, int s);

private:
    static void noticeDeleted(int camera, int d, const QString& name);
};

#pragma once
// Stepping through what the set-up panel browses, without widgets: the valid
// template slots, the ring of recent NG frames and the stored result
// pictures; and the slot a new template goes into.

#include <QStringList>
#include <vector>

class PictureBrowser
{
public:
    // Next valid template slot after `cur` (before it when !forward), wrapping;
    // `cur` itself when no other slot is valid.
    static int StepTemplate(const std::vector<int>& valid, int cur, bool forward);
    // Shown slot of the recent NG ring (3 slots) with `count` frames put in so far.
    static int StepRecentNg(int count, int cur, bool forward);
    // Shown result picture of `count` (0 = newest), wrapping; -1 when there is none.
    static int StepRecord(int count, int cur, bool forward);

    struct AddChoice
    {
        int slot = -1;      // -1: no slot can take the template
        bool grows = false; // a free slot: the library grows by one
        QString deleteFile; // a file left from a larger template count
        int deleteNumber = -1;
    };
    // Slot for a new template: the lowest free slot while the library is not
    // full, else the one the oldest replaceable file names (never slot 0).
    static AddChoice ChooseAddSlot(const std::vector<int>& valid, int validCount, int slotCount,
                                   const QStringList& filesOldestFirst);
};

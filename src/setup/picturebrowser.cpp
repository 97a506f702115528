/*
 * Index arithmetic for stepping that wraps at both ends, and the choice of a slot for a new
 * template. Nothing is stored: the caller passes the current index and the counts and keeps the
 * result. The slot choice looks for a free slot itself and turns to TemplateFiles::ChooseFullSlot
 * when it finds none.
 */
#include "setup/picturebrowser.h"

#include "setup/templatefiles.h"

int PictureBrowser::StepTemplate(const std::vector<int>& valid, int cur, bool forward)
{
    const int n = int(valid.size());
    if (n == 0)
        return cur;
    int s = cur;
    for (int k = 0; k < n; ++k) {
        // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative: back from
        // slot 0 of 4 gives (0 + 3) % 4 = 3.
        s = forward ? (s + 1) % n : (s + n - 1) % n;
        if (valid[s])
            return s;
    }
    return cur;
}

int PictureBrowser::StepRecentNg(int count, int cur, bool forward)
{
    if (count <= 0)
        return 0;
    const int n = count > 3 ? 3 : count;
    // A stale index counts as 0 before the step, so with two or more frames forward then shows 1.
    if (cur < 0 || cur >= n)
        cur = 0;
    return forward ? (cur + 1) % n : (cur + n - 1) % n;
}

int PictureBrowser::StepRecord(int count, int cur, bool forward)
{
    if (count <= 0)
        return -1;
    if (cur < 0 || cur >= count)
        cur = 0;
    return forward ? (cur + 1) % count : (cur + count - 1) % count;
}

PictureBrowser::AddChoice PictureBrowser::ChooseAddSlot(const std::vector<int>& valid, int validCount,
                                                        int slotCount, const QStringList& filesOldestFirst)
{
    AddChoice c;
    if (slotCount < 2)
        return c;
    if (validCount < slotCount) {
        for (int s = 1; s < slotCount && s < int(valid.size()); ++s)
            if (!valid[s]) {
                c.slot = s;
                c.grows = true;
                return c;
            }
    }
    const TemplateFiles::FullChoice full = TemplateFiles::ChooseFullSlot(filesOldestFirst, slotCount);
    c.slot = full.slot;
    c.deleteFile = full.deleteFile;
    c.deleteNumber = full.deleteNumber;
    return c;
}

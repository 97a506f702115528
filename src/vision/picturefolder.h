#pragma once
// The listing of one result-picture folder for the writer: its pictures
// ("*.jpg") newest first by modification time, and what an interrupted
// write left behind ("*.jpg.tmp"). It reads the folder with the system's
// own calls and keeps its room from one listing to the next, so a write
// takes the same memory every time, whatever the folder holds: no local
// time is worked out per file.
//
// The order is that of a listing by time: the later modification first
// (to the millisecond), names in ascending order where the times are equal.
// Names compare case-insensitively against the two patterns; hidden files
// and anything but plain files (or links to them) are left out.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class PictureFolder
{
public:
    // Lists `folder`; false (and nothing listed) when it cannot be read.
    bool list(const QString& folder);

    int pictureCount() const { return int(m_order.size()); }
    // Path of picture i, 0 the newest; valid until the next call.
    const char* picturePath(int i);
    int leftoverCount() const { return int(m_leftovers.size()); }
    const char* leftoverPath(int i);

    // The newest-first comparison of two entries: modification time in
    // milliseconds, then the name.
    static bool newerFirst(int64_t aMs, const char* a, int64_t bMs, const char* b);

private:
    struct Entry {
        std::string name;
        int64_t mtimeMs = 0;
    };
    const char* path(const std::string& name);
    // Entry slot n, its string room kept from earlier listings.
    Entry& slot(std::vector<Entry>& entries, size_t n);

    std::string m_folder;
    std::string m_path;
    std::vector<Entry> m_pictures; // the first m_order.size() are in use
    std::vector<Entry> m_tmp;      // the first m_leftovers.size() are in use
    std::vector<uint32_t> m_order; // indices into m_pictures, newest first
    std::vector<uint32_t> m_leftovers;
};

#pragma once
// The result picture the set-up panel browses (OK and NG record sources),
// as the view draws it. The neutral default: no picture found.

#include "vision/hostslot.h"

#include <QImage>
#include <QString>

class ViewPictureHost : public HostSlot<ViewPictureHost>
{
public:
    virtual ~ViewPictureHost() = default;

    struct RecordPicture {
        QImage picture;
        QString name;
        int camera = 0;
        int count = 0; // pictures found; 0 draws only the title line
        int index = 0;
    };
    virtual RecordPicture recordPicture() const { return {}; }
};

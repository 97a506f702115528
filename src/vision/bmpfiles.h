#pragma once
// The BMP files of a camera view: template slots and ignore masks, pictures
// of the frame geometry (gImageW x gImageH). Gray buffers become 8-bit
// indexed pictures with the gray colour table, colour frames (four bytes a
// pixel) 32-bit ones. Every file is written beside the old one and renamed
// over it, so a kill during the write leaves the old file or the new one,
// never a piece of a picture.

#include <QImage>
#include <QString>

class ViewBuffers;

class BmpFiles
{
public:
    // A picture of a packed 8-bit buffer of the frame size.
    static QImage GrayPicture(const unsigned char* src);
    // A picture of a packed frame of four bytes a pixel.
    static QImage ColourPicture(const unsigned char* src);
    // Writes `picture` as BMP to `file`; false (the old file untouched) when
    // it could not.
    static bool Write(const QImage& picture, const QString& file);
    // Reports a template or mask file just written to the data-system link
    // while the link is on, its server listens and a relay is connected.
    static void ReportToLink(const QString& file);

    // The one writer of template files: slot t of detection d of `view` to
    // "./cammer<c><d>/template<t>.bmp" (gray or 32-bit by the colour mode),
    // then the file is reported to the data-system link. False, with a log
    // line when a write failed, for a slot that holds no template of its own,
    // buffers of another geometry or a file that could not be written.
    static bool WriteTemplate(const ViewBuffers& view, int d, int t);
};

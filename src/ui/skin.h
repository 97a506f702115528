#pragma once
// The look of the touch toolkit: the skin pictures and the fonts.
//
// The skin pictures are drawn by this program (drawSkinImage); the working
// folder keeps them as PNG files under "./images/" so that a panel can carry
// its own skin. Loading takes a file when it is there and the drawn picture
// otherwise, so the screens never depend on the folder being complete. The
// style sheets of the check box and the date-time editor name
// "images/check.png", "./images/left.png" and "./images/right.png"; those
// three have to be in the working folder (writeSkinImages lays them out).
//
// Sizes of texts are given as on the panel, where one point is one pixel:
// skinFont() sets them as pixel sizes, so a layout looks the same on every
// screen whatever dots-per-inch the windowing system reports.

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include "base/globals.h" // the skin picture globals gpPixmapBG, gpPixmapButton, ...

class QPixmap;

namespace Skin {
// Every file name of the skin, as kept under "./images/".
QStringList imageFiles();
// The picture of one skin file, drawn by the program (null for an unknown name).
QImage drawSkinImage(const QString& file);
// Writes every skin picture that `dir` does not hold yet; false when one
// could not be written.
bool writeSkinImages(const QString& dir);
// One skin picture: "./images/<file>" when it loads, else the drawn one.
QPixmap loadPixmap(const QString& file);
// Loads every skin picture into its global, taking the drawn picture for a
// file that is missing (tests; a start-up that must not depend on the folder).
void loadSkin();

// Font families used by the screens: "wqy-microhei" and "wenquanyi" are the
// WenQuanYi Micro Hei face. Installing is done once; every toolkit widget
// calls it.
void installFonts();
QFont skinFont(const QString& family, int size);
inline QFont uiFont(int size) { return skinFont(QStringLiteral("wqy-microhei"), size); }

// The large layout is used on screens wider than 1024 pixels.
bool isLarge();
}

#pragma once
// Where the camera views go on the screen: all views tiled, or one view
// alone. Pure geometry; the main window applies it to its views.

#include <QRect>
#include <QVector>

namespace ViewLayout {
// The cells of `cameras` views (1..8) tiled on a `width` x `height` screen,
// cell i for view i; empty for any other count. All divisions truncate.
QVector<QRect> tiled(int cameras, int width, int height);
}

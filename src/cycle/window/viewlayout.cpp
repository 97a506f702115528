#include "cycle/window/viewlayout.h"

namespace {
// `count` cells of width `w` side by side from x 0 at row `y`.
void row(QVector<QRect>& cells, int count, int w, int y, int h)
{
    for (int i = 0; i < count; ++i)
        cells << QRect(i * w, y, w, h);
}
} // namespace

QVector<QRect> ViewLayout::tiled(int cameras, int W, int H)
{
    QVector<QRect> cells;
    const int halfH = H / 2;
    switch (cameras) {
    case 1:
        cells << QRect(0, 0, W, H);
        break;
    case 2:
        row(cells, 2, W / 2, 0, H);
        break;
    case 3:
        row(cells, 2, W / 2, 0, halfH);
        cells << QRect(0, halfH, W, halfH);
        break;
    case 4:
        row(cells, 2, W / 2, 0, halfH);
        row(cells, 2, W / 2, halfH, halfH);
        break;
    case 5:
        // The three upper views are one pixel wider than a third, so that
        // together they reach the right edge.
        row(cells, 3, W / 3 + 1, 0, halfH);
        row(cells, 2, W / 2, halfH, halfH);
        break;
    case 6:
        row(cells, 3, W / 3 + 1, 0, halfH);
        row(cells, 3, W / 3 + 1, halfH, halfH);
        break;
    case 7:
        row(cells, 4, W / 4, 0, halfH);
        row(cells, 3, W / 3, halfH, halfH);
        break;
    case 8:
        row(cells, 4, W / 4, 0, halfH);
        row(cells, 4, W / 4, halfH, halfH);
        break;
    default:
        break;
    }
    return cells;
}

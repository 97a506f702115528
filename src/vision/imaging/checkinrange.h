#pragma once
// Keeps ROI geometry (view pixels) inside the picture: x in 0 .. width - 1,
// y in 0 .. height - 1 of the picture in view pixels (ViewScale).

class QRect;

// Clamps one coordinate: isX 1 for x, 0 for y. A null pointer is ignored.
void CheckInRange(int* value, int isX);

// Keeps a rectangle, or a circle's box, inside the picture. After a move
// (move true) the rectangle is shifted back inside and keeps its size (a
// rectangle larger than the picture is cut to it); after a resize or a nudge
// (move false) each corner is clamped on its own. The corners need not be
// ordered. A null pointer is ignored.
void CheckInRange(QRect* shape, bool move);

#pragma once
// The editor's tool state, written by the set-up panel and read and dropped
// by the view's drawing: the drawing tool, free-hand line with the polygon
// tool, copy tool armed. The neutral default: no tool, nothing armed.

#include "vision/hostslot.h"

// The editor's drawing tool (the main window's drawTool).
namespace DrawTool {
enum : int { None = 0, Rect = 1, Polygon = 2, Circle = 4 };
}

class ViewToolHost : public HostSlot<ViewToolHost>
{
public:
    virtual ~ViewToolHost() = default;

    virtual int drawTool() const { return DrawTool::None; }
    virtual void setDrawTool(int tool) {}
    virtual bool freeHand() const { return false; }
    virtual bool copyArea() const { return false; }
    virtual void setCopyArea(bool on) {}
};

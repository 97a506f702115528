#include "cycle/window/boardnotice.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "cycle/window/iolamps.h"

BoardNotice::BoardNotice(QWidget* window) : QLabel(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    const bool wide = gShowW > 1024;
    // Sizes as the panel's 72-dpi screen shows them: one pixel a point.
    QFont f(QStringLiteral("wqy-microhei"));
    f.setPixelSize(wide ? 30 : 16);
    setFont(f);
    setMargin(wide ? 10 : 4);
    setStyleSheet(QStringLiteral("QLabel { color: yellow; background-color: rgba(150, 0, 0, 210); }"));
    hide();
    IoHost::install(this);
}

BoardNotice::~BoardNotice()
{
    if (&IoHost::instance() == this)
        IoHost::install(nullptr);
}

void BoardNotice::boardHeld(const QString& device, bool held)
{
    if (!held) {
        hide();
        return;
    }
    setText(LanStr(560).arg(device));
    // As high as the text needs on the screen's width, just above the strip.
    const int h = heightForWidth(gShowW);
    setGeometry(0, gShowH - IoLamps::stripHeight(gShowW > 1024) - h, gShowW, h);
    show();
    raise();
}

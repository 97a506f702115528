/*
 * Draws the skin pictures in code and supplies them as pixmaps, together with the fonts and the
 * choice between the two layouts. drawSkinImage() maps a file name to its drawing function;
 * writeSkinImages() saves the results, and loadPixmap() falls back on them when a file is absent
 * or unreadable. loadSkin() puts the pixmaps into globals that the widgets paint from. Pixmaps and
 * font lookups need the application object, so it has to exist before loading starts.
 */
#include "ui/skin.h"

#include "base/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <glog/logging.h>

namespace {

QImage canvas(int w, int h)
{
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn; what the
    // drawing leaves out stays transparent.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage button(bool down)
{
    QImage img = canvas(220, 100);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 100);
    if (down) {
        // Pressed, the shading runs from dark at the top to light at the bottom, the reverse of
        // the raised button, which makes it look sunken.
        g.setColorAt(0, QColor(0x12, 0x33, 0x66));
        g.setColorAt(1, QColor(0x2b, 0x63, 0xb5));
    } else {
        g.setColorAt(0, QColor(0x4a, 0x8f, 0xe7));
        g.setColorAt(0.5, QColor(0x2c, 0x6c, 0xc9));
        g.setColorAt(1, QColor(0x1b, 0x4a, 0x92));
    }
    p.setPen(QPen(down ? QColor(0x7f, 0xa8, 0xe0) : QColor(0xc4, 0xdc, 0xfa), 3));
    p.setBrush(g);
    // The 3-pixel pen is centred on the outline and reaches 1.5 pixels outwards, so the inset of 2
    // keeps the rim whole.
    p.drawRoundedRect(QRectF(2, 2, 216, 96), 14, 14);
    if (!down) { // a soft highlight along the top
        // The highlight has faded out at y 45, before its shape ends at 47, so no lower edge
        // shows.
        QLinearGradient h(0, 4, 0, 45);
        h.setColorAt(0, QColor(255, 255, 255, 90));
        h.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        p.drawRoundedRect(QRectF(6, 5, 208, 42), 10, 10);
    }
    return img;
}

QImage background()
{
    QImage img = canvas(800, 480);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 480);
    g.setColorAt(0, QColor(0x2a, 0x3d, 0x58));
    g.setColorAt(1, QColor(0x0f, 0x19, 0x29));
    p.fillRect(img.rect(), g);
    // At an alpha of 14 out of 255, a line on every fourth row gives only a faint texture.
    p.setPen(QColor(255, 255, 255, 14));
    for (int y = 0; y < 480; y += 4)
        p.drawLine(0, y, 800, y);
    return img;
}

QImage titleBar()
{
    QImage img = canvas(1024, 60);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 60);
    g.setColorAt(0, QColor(0x3b, 0x6e, 0xb4));
    g.setColorAt(1, QColor(0x1a, 0x36, 0x60));
    p.fillRect(img.rect(), g);
    p.fillRect(0, 57, 1024, 3, QColor(0x8c, 0xb8, 0xf0));
    return img;
}

QImage line()
{
    QImage img = canvas(1024, 4);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1024, 0);
    // The ends have the middle's colour at zero alpha, so the line fades without changing its hue.
    g.setColorAt(0, QColor(0x8c, 0xb8, 0xf0, 0));
    g.setColorAt(0.5, QColor(0x8c, 0xb8, 0xf0, 255));
    g.setColorAt(1, QColor(0x8c, 0xb8, 0xf0, 0));
    p.fillRect(img.rect(), g);
    return img;
}

// A dark well with a blue rim: the value box and the slider track.
QImage well(int w, int h, qreal radius)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5a, 0x7d, 0xa8), 2));
    p.setBrush(QColor(0x14, 0x20, 0x30));
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), radius, radius);
    return img;
}

QImage sliderFill()
{
    // The slider stretches this picture to the width it needs. The shading runs only from top to
    // bottom, so stretching doesn't alter it.
    QImage img = canvas(400, 20);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 20);
    g.setColorAt(0, QColor(0x7c, 0xe0, 0x6a));
    g.setColorAt(1, QColor(0x2f, 0x9a, 0x27));
    p.fillRect(img.rect(), g);
    return img;
}

QImage sliderThumb()
{
    QImage img = canvas(10, 40);
    QPainter p(&img);
    QLinearGradient g(0, 0, 10, 0);
    g.setColorAt(0, QColor(0xf0, 0xf0, 0xf0));
    g.setColorAt(1, QColor(0x9a, 0xa4, 0xb0));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(0x40, 0x48, 0x55));
    // The outline covers one pixel more than the size given, so 9 by 39 frames the whole 10 by 40
    // picture.
    p.drawRect(0, 0, 9, 39);
    return img;
}

QImage lamp(bool lit)
{
    QImage img = canvas(30, 40);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc's centre is at (15, 20); the gradient starts up and to the left of it, which makes
    // the lamp look rounded.
    QRadialGradient g(12, 16, 16);
    g.setColorAt(0, lit ? QColor(0xc8, 0xff, 0xb0) : QColor(0x9a, 0x9a, 0x9a));
    g.setColorAt(1, lit ? QColor(0x1e, 0xa0, 0x1e) : QColor(0x3a, 0x3a, 0x3a));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 7, 26, 26));
    return img;
}

QImage checkMark()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x48, 0x55), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 4, 4);
    QPainterPath tick;
    tick.moveTo(7, 16);
    tick.lineTo(13, 23);
    tick.lineTo(25, 8);
    p.setPen(QPen(QColor(0x1e, 0x9a, 0x1e), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An open path is filled as if it were closed, so the white brush left from the box would
    // paint a triangle inside the tick.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return img;
}

QImage arrow(bool right)
{
    QImage img = canvas(60, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2c, 0x6c, 0xc9));
    p.drawRoundedRect(QRectF(2, 2, 56, 56), 8, 8);
    QPolygonF tri;
    // The left arrow mirrors the right one in the 60-pixel picture, x becoming 60 - x: 22 turns
    // into 38 and 44 into 16.
    if (right)
        tri << QPointF(22, 14) << QPointF(44, 30) << QPointF(22, 46);
    else
        tri << QPointF(38, 14) << QPointF(16, 30) << QPointF(38, 46);
    p.setBrush(Qt::white);
    p.drawPolygon(tri);
    return img;
}

} // namespace

// A name added here needs its case in drawSkinImage(). Otherwise that gives a null image, which
// cannot be saved, and writeSkinImages() reports failure.
QStringList Skin::imageFiles()
{
    return {QStringLiteral("background.png"), QStringLiteral("title.png"), QStringLiteral("line.png"),
            QStringLiteral("edit.png"),       QStringLiteral("slideru.png"), QStringLiteral("sliderd.png"),
            QStringLiteral("slidert.png"),    QStringLiteral("buttonu.png"), QStringLiteral("buttond.png"),
            QStringLiteral("OUT1.png"),       QStringLiteral("OUT0.png"),    QStringLiteral("check.png"),
            QStringLiteral("left.png"),       QStringLiteral("right.png")};
}

QImage Skin::drawSkinImage(const QString& file)
{
    // Names are compared exactly, with upper and lower case distinct.
    if (file == QLatin1String("background.png")) return background();
    if (file == QLatin1String("title.png")) return titleBar();
    if (file == QLatin1String("line.png")) return line();
    if (file == QLatin1String("edit.png")) return well(80, 50, 6);
    if (file == QLatin1String("slideru.png")) return sliderFill();
    if (file == QLatin1String("sliderd.png")) return well(400, 40, 8);
    if (file == QLatin1String("slidert.png")) return sliderThumb();
    if (file == QLatin1String("buttonu.png")) return button(false);
    if (file == QLatin1String("buttond.png")) return button(true);
    if (file == QLatin1String("OUT1.png")) return lamp(false); // IO state 0
    if (file == QLatin1String("OUT0.png")) return lamp(true);  // IO state 1
    if (file == QLatin1String("check.png")) return checkMark();
    if (file == QLatin1String("left.png")) return arrow(false);
    if (file == QLatin1String("right.png")) return arrow(true);
    return QImage();
}

bool Skin::writeSkinImages(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        LOG(ERROR) << "cannot create skin folder " << dir.toStdString();
        return false;
    }
    bool ok = true;
    for (const QString& f : imageFiles()) {
        const QString path = QDir(dir).filePath(f);
        // A file already there is kept whatever it holds, so a panel's own picture isn't
        // overwritten. One that can't be read is kept too, and loadPixmap() then uses the drawing.
        if (QFileInfo::exists(path))
            continue;
        if (!drawSkinImage(f).save(path, "PNG")) {
            LOG(ERROR) << "cannot write skin image " << path.toStdString();
            // One failure is remembered but doesn't stop the remaining pictures from being
            // written.
            ok = false;
        }
    }
    return ok;
}

QPixmap Skin::loadPixmap(const QString& file)
{
    QPixmap pm;
    const QString path = QStringLiteral("./images/") + file;
    // The path is relative to the working folder. An existing file that doesn't load as a picture
    // also leads to the drawn one.
    if (QFileInfo::exists(path) && pm.load(path))
        return pm;
    return QPixmap::fromImage(drawSkinImage(file));
}

// The index of gpPixmapOUT is the IO state, while the file names carry the opposite digit: state 1
// takes OUT0.png, the lit lamp. The check mark and the arrows have no global, since the style
// sheets read them from the folder.
void Skin::loadSkin()
{
    installFonts();
    auto set = [](QPixmap*& slot, const char* file) {
        const QPixmap pm = loadPixmap(QString::fromLatin1(file));
        // A second load assigns into the existing pixmap, so pointers to it that are held
        // elsewhere stay valid.
        if (slot)
            *slot = pm;
        else
            slot = new QPixmap(pm);
    };
    set(gpPixmapBG, "background.png");
    set(gpPixmapTitle, "title.png");
    set(gpPixmapLine, "line.png");
    set(gpPixmapEdit, "edit.png");
    set(gpPixmapSlideru, "slideru.png");
    set(gpPixmapSliderd, "sliderd.png");
    set(gpPixmapSlidert, "slidert.png");
    set(gpPixmapButton[0], "buttonu.png");
    set(gpPixmapButton[1], "buttond.png");
    set(gpPixmapOUT[0], "OUT1.png");
    set(gpPixmapOUT[1], "OUT0.png");
}

void Skin::installFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Debian's fonts-wqy-microhei names the face "WenQuanYi Micro Hei".
    const QString face = QStringLiteral("WenQuanYi Micro Hei");
    // A font asked for under either short name then resolves to the installed face.
    QFont::insertSubstitution(QStringLiteral("wqy-microhei"), face);
    QFont::insertSubstitution(QStringLiteral("wenquanyi"), face);
    // A missing face is only logged; Qt then picks another font, and texts may come out in
    // different widths.
    if (!QFontDatabase::families().contains(face))
        LOG(WARNING) << "font " << face.toStdString() << " is not installed (fonts-wqy-microhei)";
}

QFont Skin::skinFont(const QString& family, int size)
{
    // Done here too, so that a font asked for before loadSkin() already has the substitutions.
    installFonts();
    QFont f(family);
    // Qt accepts only pixel sizes above zero, so 0 and negative sizes become 1.
    f.setPixelSize(size > 0 ? size : 1);
    return f;
}

bool Skin::isLarge()
{
    // A width of exactly 1024 still gives the small layout. Widgets ask both when they are built
    // and when they paint, so gShowW has to be set before the first one and stay the same, else
    // positions and pictures would not match.
    return gShowW > 1024;
}

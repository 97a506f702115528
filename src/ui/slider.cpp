/*
 * Paints a horizontal slider with a caption, a value box, a track and two step buttons, and takes
 * its value from dragging, the buttons or typed digits. These all end in setValue(), which keeps
 * the value within the range. resizeEvent() works out the track's measures, paintEvent() derives
 * the thumb's place from them and stores it, and mousePressEvent() tests against that stored
 * place. Digits are collected in a hidden field whose changes arrive at SetText().
 */
#include "ui/slider.h"

#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/skin.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <climits>

Slider::Slider(int min, int max, int pageStep, int v, QWidget* parent, const QString& name)
    : QAbstractSlider(parent)
{
    const bool large = Skin::isLarge();
    setOrientation(Qt::Horizontal);
    setObjectName(name);
    // The range comes before the value because setValue() clamps to it: under Qt's default maximum
    // of 99, a value of 150 would be cut to 99.
    setMinimum(min);
    setMaximum(max);
    setPageStep(pageStep);
    setValue(v);

    addButton = new ColorButton(QStringLiteral("+ 1"), this, 3);
    subButton = new ColorButton(QStringLiteral("- 1"), this, 3);
    for (ColorButton* b : {addButton, subButton}) {
        b->SetRepeat();
        b->setFixedSize(large ? 70 : 40, large ? 41 : 28);
    }
    connect(addButton, &QPushButton::clicked, this, &Slider::Add);
    connect(subButton, &QPushButton::clicked, this, &Slider::Sub);

    valueField = new Edit(9, this, 1);
    valueField->setGeometry(0, 0, 0, large ? 60 : 40);
    valueField->hide();
    connect(valueField, &QLineEdit::textChanged, this, &Slider::SetText);
}

void Slider::Reset(int min, int max, int pageStep, int v, const QString& name)
{
    // The object name is also the caption that paintEvent() draws, so a new name needs the repaint
    // below.
    setObjectName(name);
    setMinimum(min);
    setMaximum(max);
    setPageStep(pageStep);
    setValue(v);
    // A drag begun under the old range must not go on under the new one.
    pressX = pressY = -1;
    update();
}

void Slider::Add()
{
    setValue(value() + 1);
}

void Slider::Sub()
{
    setValue(value() - 1);
}

void Slider::SetText(const QString& text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    // Text that isn't an unsigned number, such as an empty one, counts as 0, which setValue()
    // raises to the minimum if that is higher. Numbers beyond INT_MAX are capped before the cast,
    // which could otherwise turn them negative.
    setValue(ok ? int(qMin<uint>(v, uint(INT_MAX))) : 0);
    update();
}

int Slider::dragSteps(int dx, int span, int range)
{
    if (span <= 0)
        return 0;
    // The result is cut towards zero: with a span of 200 and a range of 100, 50 pixels give 25
    // steps and 1 pixel gives none.
    return int(float(dx) / float(span) * float(range));
}

int Slider::fillWidth(int span, int v, int minimum, int maximum)
{
    // An empty range would divide by zero. Otherwise, with a span of 200 and a range of 0 to 100,
    // the value 25 fills 50 pixels.
    if (maximum == minimum)
        return 0;
    return int(float(span) * float(v - minimum) / float(maximum - minimum));
}

void Slider::resizeEvent(QResizeEvent* event)
{
    const bool large = Skin::isLarge();
    const int W = width() - 1, H = height() - 1;
    // In the small layout at a width of 501, W is 500 and the track 299 long. It runs from 157 to
    // 456, five pixels short of the add button at 461; trackStart is 8 and trackSpan 284.
    trackLength = W - (large ? 369 : 201);
    trackStart = int(0.03 * trackLength);
    trackSpan = int(0.95 * trackLength);
    const int y = large ? (H - 27) / 2 - 6 : (H - 27) / 2;
    addButton->move(W - (large ? 69 : 39), y);
    subButton->move(large ? 220 : 114, y);
    QAbstractSlider::resizeEvent(event);
}

void Slider::paintEvent(QPaintEvent*)
{
    const bool large = Skin::isLarge();
    const int H = height() - 1;
    QPainter p(this);
    p.setPen(Qt::green);
    // The caption is set smaller where it would not fit its box.
    const QRect caption(0, 0, large ? 120 : 64, height());
    QFont font = Skin::uiFont(large ? 30 : 14);
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(objectName()) > caption.width())
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, objectName());

    auto draw = [&p](const QRect& r, const QPixmap* pm) {
        // Without a loaded skin the pictures are left out, and the texts are still drawn.
        if (pm && !pm->isNull() && r.width() > 0 && r.height() > 0)
            p.drawPixmap(r, *pm);
    };
    const QRect box = large ? QRect(135, 3, 80, H - 5) : QRect(69, 8, 40, H - 15);
    draw(box, gpPixmapEdit);
    p.drawText(box, Qt::AlignCenter, QString::number(value()));

    const int T = large ? 295 : 157;
    const int F = fillWidth(trackSpan, value(), minimum(), maximum());
    draw(large ? QRect(T, 3, trackLength, H - 5) : QRect(T, 8, trackLength, H - 15), gpPixmapSliderd);
    draw(large ? QRect(T + trackStart, 11, F, H - 21) : QRect(T + trackStart, 16, F, H - 31), gpPixmapSlideru);
    thumbX = T + trackStart + F;
    thumbY = 3;
    thumbWidth = 10;
    thumbHeight = H - 5;
    draw(QRect(thumbX, thumbY, thumbWidth, thumbHeight), gpPixmapSlidert);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The thumb is only 10 pixels wide, so 20 more count on either side: at thumbX 200 a press
    // from 180 to 229 takes hold.
    if (at.x() >= thumbX - 20 && at.x() <= thumbX + thumbWidth + 19) {
        pressX = at.x();
        pressY = at.y();
    } else {
        pressX = pressY = -1;
    }
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (pressX <= 0)
        return;
    const QPoint at = event->position().toPoint();
    const int d = dragSteps(at.x() - pressX, trackSpan, maximum() - minimum());
    // The start point moves only when a step was made, so slow movements add up. With a span of
    // 200 and a range of 4, a step comes after 50 pixels, however many events that takes.
    if (d != 0) {
        setValue(value() + d);
        pressX = at.x();
        pressY = at.y();
        update();
    }
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    pressX = pressY = -1;
    const int x = event->position().toPoint().x();
    const bool large = Skin::isLarge();
    // These limits are the left and right edges of the value box in paintEvent(), 69 to 108 or 135
    // to 214, and have to change with it.
    if (x >= (large ? 135 : 69) && x <= (large ? 214 : 108)) {
        // The hidden field can't be touched itself, so it is sent the focus and release events
        // that a touch would bring.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(valueField, &focusIn);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(valueField, &release);
        // A field that was empty and stays empty emits no textChanged, so SetText() is called
        // directly.
        if (valueField->text().isEmpty())
            SetText(QString()); // an entry starts from nothing, also the first one
    }
    update();
}

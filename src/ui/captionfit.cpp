/*
 * Finds the largest font size, from the control's own down to kFloor, at which a caption fits its
 * room, and cuts the caption with an ellipsis when none does. fit() sends captions with their own
 * line breaks to fitLines(); it tries the others on one line, then on two through breakLines(),
 * before it takes the next smaller size. Each size is measured with its own copy of the font, and
 * the result carries the copy it was measured with.
 */
#include "ui/captionfit.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QStringList>

namespace {

const QChar kEllipsis(0x2026);

// The lines `text` breaks into at `width` (at most `maxLines` + 1, so that a
// caller sees that it needs more); empty when a single word is wider.
QStringList breakLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With word wrap a line comes out wider than its width only when one word does not fit;
        // the half pixel allows for rounding.
        if (line.naturalTextWidth() > width + 0.5) {
            layout.endLayout();
            return {};
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        if (lines.size() > maxLines)
            break;
    }
    layout.endLayout();
    return lines;
}

// A caption's first word: up to its first blank; of Chinese, which has no
// blanks, its first two characters.
QString firstWord(const QString& text)
{
    const int blank = text.indexOf(QLatin1Char(' '));
    const QString word = blank > 0 ? text.left(blank) : text;
    for (const QChar c : word)
        if (c.script() == QChar::Script_Han)
            return word.left(2);
    return word;
}

int linesFor(const QFontMetrics& fm, int height)
{
    if (height < fm.height())
        return 1;
    // With a font height of 16 and a line spacing of 18, a room 33 high gives 1 + 17 / 18 = 1 line
    // and one 34 high gives 2.
    return qMin(2, 1 + (height - fm.height()) / qMax(1, fm.lineSpacing()));
}

} // namespace

namespace CaptionFit {

// A caption with its own line breaks keeps them: only the size is fitted.
static Fit fitLines(const QString& caption, const QFont& font, const QSize& room, int start)
{
    QStringList lines = caption.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = l.simplified();
    Fit f;
    f.lines = int(lines.size());
    f.text = lines.join(QLatin1Char('\n'));
    // A start below the floor is tried once at its own size: 9 gives only 9, while 13 gives 13, 12
    // and 11.
    for (int size = start; size >= qMin(start, kFloor); --size) {
        QFont ft = font;
        ft.setPixelSize(size);
        const QFontMetrics fm(ft);
        f.font = ft;
        int wide = 0;
        for (const QString& l : lines)
            wide = qMax(wide, fm.horizontalAdvance(l));
        // The room counts as at least one line high, so a single line is shrunk for its width
        // only.
        if (wide <= room.width() && fm.height() + (f.lines - 1) * fm.lineSpacing() <= qMax(room.height(), fm.height()))
            return f;
    }
    const QFontMetrics fm(f.font);
    for (QString& l : lines)
        l = fm.elidedText(l, Qt::ElideRight, room.width());
    const QString shown = lines.join(QLatin1Char('\n'));
    f.cut = shown != f.text;
    f.text = shown;
    return f;
}

Fit fit(const QString& caption, const QFont& font, const QSize& room)
{
    Fit f;
    f.font = font;
    f.text = caption;
    // pixelSize() is -1 for a font set in points; such a font starts at the floor.
    const int start = font.pixelSize() > 0 ? font.pixelSize() : kFloor;
    if (caption.contains(QLatin1Char('\n')))
        return fitLines(caption, font, room, start);
    const QString text = caption.simplified();
    if (text.isEmpty() || room.width() <= 0)
        return f;
    for (int size = start; size >= qMin(start, kFloor); --size) {
        QFont ft = font;
        ft.setPixelSize(size);
        const QFontMetrics fm(ft);
        if (fm.horizontalAdvance(text) <= room.width()) {
            f.font = ft;
            f.text = text;
            f.lines = 1;
            return f;
        }
        const int most = linesFor(fm, room.height());
        if (most >= 2) {
            const QStringList lines = breakLines(text, ft, room.width(), most);
            // breakLines() returns one line more than asked when the text goes on, so the count
            // has to be checked.
            if (!lines.isEmpty() && lines.size() <= most) {
                f.font = ft;
                f.text = lines.join(QLatin1Char('\n'));
                f.lines = int(lines.size());
                return f;
            }
        }
    }
    // Nothing fits at the floor: the first line whole where there are two,
    // the rest cut.
    QFont ft = font;
    ft.setPixelSize(qMin(start, kFloor));
    const QFontMetrics fm(ft);
    f.font = ft;
    f.cut = true;
    f.noRoom = fm.horizontalAdvance(firstWord(text)) > room.width();
    if (linesFor(fm, room.height()) >= 2) {
        const QStringList lines = breakLines(text, ft, room.width(), 1);
        if (lines.size() >= 2) {
            // The rest is taken from the text, not from lines[1], which ends at the second break
            // and would lose the words after it without an ellipsis.
            const QString rest = text.mid(text.indexOf(lines[0]) + lines[0].size()).trimmed();
            f.text = lines[0] + QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideRight, room.width());
            f.lines = 2;
            return f;
        }
    }
    f.text = fm.elidedText(text, Qt::ElideRight, room.width());
    f.lines = 1;
    return f;
}

bool keepsFirstWord(const QString& caption, const QString& shown)
{
    const QString whole = caption.simplified();
    QString kept = shown;
    // Removed without putting a blank in its place, so that Chinese broken between its first two
    // characters still matches.
    kept.remove(QLatin1Char('\n'));
    kept.remove(kEllipsis);
    kept = kept.simplified();
    return kept.startsWith(firstWord(whole));
}

} // namespace CaptionFit

#pragma once
// The help pages the working-folder command lays out: one picture per
// screen, drawn by the program from that screen's own button captions (in
// the skin's look), in Chinese under "help/" and in English under
// "help-en/". Page 6 is the alarm handling of the set-up panel.

#include <QImage>
#include <QString>

namespace HelpPages {
constexpr int kPageCount = 8;
// Page `page` (0..kPageCount-1) in language `lan`, 1024 x 768.
QImage draw(int page, int lan);
// Writes every page that is not there yet into `dir`/help and
// `dir`/help-en ("00.png", "01.png", ...); false when one could not be
// written. Needs the text table.
bool write(const QString& dir);
}

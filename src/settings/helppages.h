#pragma once
// The help pages the working-folder command lays out: one picture per
// screen, drawn by the program in the skin's look: each control of the
// screen as its button, with a line or two on what it does and when to use
// it, in Chinese under "help/" and in English under "help-en/". Page 6 is
// the alarm handling of the set-up panel. The pictures carry a mark, so
// that the viewer can draw its own pages again for the screen it runs on
// and leaves pages a person put there alone.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace HelpPages {
// The screen each page explains: the help viewer, the side panel, the six
// pages of the settings screen (settingsPage()), the alarm handling of the
// set-up panel (page 6, where the viewer's Alarm button goes), the set-up
// panel, the IO assignment and the camera renumbering.
enum : int {
    kHelpPage = 0,
    kSidePanelPage = 1,
    kAlarmPage = 6,
    kSetupPanelPage = 9,
    kIoAssignmentPage = 10,
    kRenumberingPage = 11,
};
constexpr int kPageCount = 12;
// The page of a settings screen page (SettingsPage::Common ...); -1 for none.
int settingsPage(int settings);
// A page's title (its screen's) and the captions of the controls it
// explains, as the controls show them.
QString title(int page, int lan);
QStringList captions(int page, int lan);
// Page `page` (0..kPageCount-1) in language `lan`, of `size`.
QImage draw(int page, int lan, const QSize& size = QSize(1024, 768));
// Writes every page that is not there yet into `dir`/help and
// `dir`/help-en ("00.png", "01.png", ...); false when one could not be
// written. Needs the text table.
bool write(const QString& dir, const QSize& size = QSize(1024, 768));
// True for a picture this program drew.
bool isOwnPage(const QString& file);

// The controls a page explains, and where and how their descriptions go.
int controlCount(int page);
QString description(int page, int control, int lan);
QRect descriptionRect(int page, int control, const QSize& size);
QFont descriptionFont(const QSize& size);
} // namespace HelpPages

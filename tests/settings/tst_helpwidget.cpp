// The help viewer: pages of the language's folder in name order (at most
// 50), stepping round, the alarm page, and the pages the working-folder
// command draws.

#include "base/globals.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "settings/helppages.h"
#include "settings/helpwidget.h"
#include "ui/colorbutton.h"
#include "ui/skin.h"

#include <QDir>
#include <QImage>
#include <QtTest>

namespace {
// Writes n small pictures, p00.png, p01.png and so on, with the red value equal to the index, so
// that one pixel tells which file a page was loaded from. The index is padded to two digits
// because the viewer goes by name order: unpadded, p10 would sort before p2. The padding holds for
// up to 100 files; the largest case here writes 60.
void pictures(const TestFolder& f, const QString& dir, int n)
{
    QDir().mkpath(f.file(dir));
    for (int i = 0; i < n; ++i) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(i, 0, 0));
        img.save(f.file(QString("%1/p%2.png").arg(dir).arg(i, 2, 10, QChar('0'))));
    }
}
} // namespace

// The cases share the globals gLan, gHelpC, gShowW and gShowH with the viewer. The screen size is
// set once in initTestCase, and drawnPagesLoad compares page sizes with it, so a case that changes
// the size puts 1024 x 768 back at its end.
class TestHelpWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stepping_data();
    void stepping();
    void languageFolderInNameOrder();
    void drawnPagesLoad();
    void pagesDrawnForTheScreen_data();
    void pagesDrawnForTheScreen();
    void everyControlExplained_data();
    void everyControlExplained();
};

void TestHelpWidget::initTestCase()
{
    FillTextTable();
    gShowW = 1024;
    gShowH = 768;
    Skin::loadSkin();
}

// A row writes "files" pictures, expects the viewer to take "pages" of them, sets gHelpC to
// "start" and expects "after" there once the button is pressed a single time. With 60 files 50
// pages are taken, so page 49 is the last one and "next" leads to 0.
void TestHelpWidget::stepping_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("after");
    QTest::newRow("next wraps") << 5 << 4 << "next" << 5 << 0;
    QTest::newRow("previous wraps") << 5 << 0 << "last" << 5 << 4;
    QTest::newRow("alarm page") << 8 << 2 << "alarm" << 8 << 6;
    // The alarm button goes to page index 6. With three files there is no such index, so the press
    // has to leave page 1 current.
    QTest::newRow("alarm without page 6 stays") << 3 << 1 << "alarm" << 3 << 1;
    QTest::newRow("60 files: 50 pages") << 60 << 49 << "next" << 50 << 0;
    // Wrapping round by a remainder would divide by zero without pages, so both directions are
    // pressed on an empty folder.
    QTest::newRow("no pages: next stays") << 0 << 0 << "next" << 0 << 0;
    QTest::newRow("no pages: previous stays") << 0 << 0 << "last" << 0 << 0;
}

void TestHelpWidget::stepping()
{
    QFETCH(int, files);
    QFETCH(int, start);
    QFETCH(QString, button);
    TestFolder f;
    gLan = 0;
    pictures(f, "help", files);
    // The pictures have to be on disk by now: pageCount is compared straight after construction,
    // before the viewer is shown.
    HelpWidget w(nullptr);
    QTEST(w.pageCount, "pages");
    gHelpC = start;
    w.show();
    // "last" is the button for the previous page, not for the final one: from page 0 of five it
    // leads to page 4 by wrapping.
    ColorButton* b = button == "next" ? w.nextButton() : button == "last" ? w.lastButton() : w.alarmButton();
    QTest::mouseClick(b, Qt::LeftButton);
    QTEST(gHelpC, "after");
    w.grab(); // paints whatever page is current, also none
    QTest::mouseClick(w.returnButton(), Qt::LeftButton);
    QVERIFY(w.isHidden());
}

void TestHelpWidget::languageFolderInNameOrder()
{
    TestFolder f;
    gLan = 1;
    pictures(f, "help", 5);
    pictures(f, "help-en", 3);
    f.write("help-en/notes.txt", "not a page");
    // The ending of the name makes this a page although it cannot be decoded, hence the count of
    // 4: three pictures and this one. It sorts last, at index 3, with a null pixmap. The text file
    // would sort before p00.png and shift the indexes if it were taken.
    f.write("help-en/zz.png", "not a picture");
    HelpWidget w(nullptr);
    QCOMPARE(w.pageCount, 4);
    QCOMPARE(w.helpPages[1]->toImage().pixelColor(0, 0), QColor(1, 0, 0));
    QVERIFY(w.helpPages[3]->isNull());
    // Painting a page whose pixmap is null must work as well.
    gHelpC = 3;
    w.grab();
}

void TestHelpWidget::drawnPagesLoad()
{
    TestFolder f;
    QVERIFY(HelpPages::write(f.path()));
    for (int lan : {0, 1}) {
        gLan = lan;
        HelpWidget w(nullptr);
        QCOMPARE(w.pageCount, HelpPages::kPageCount);
        // The alarm button does nothing when its page does not exist, so the drawn set has to
        // reach that index.
        QVERIFY(HelpWidget::kAlarmPage < w.pageCount);
        QCOMPARE(w.helpPages[0]->size(), QSize(1024, 768));
    }
    // The two languages are drawn apart.
    QVERIFY(HelpPages::draw(6, 0) != HelpPages::draw(6, 1));
}

// Pages laid out by the working-folder command are drawn again for the
// screen the viewer runs on, and kept so; a picture put there by hand keeps
// its size.
void TestHelpWidget::pagesDrawnForTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1024 x 768") << QSize(1024, 768);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    // A third proportion, 5:4 beside 4:3 and 16:9.
    QTest::newRow("1280 x 1024") << QSize(1280, 1024);
}

void TestHelpWidget::pagesDrawnForTheScreen()
{
    QFETCH(QSize, screen);
    TestFolder f;
    QVERIFY(HelpPages::write(f.path()));
    // The size matches none of the tested screens, so a redraw of this picture would show. Its
    // name sorts behind the drawn pages, which puts it at index kPageCount.
    QImage own(640, 480, QImage::Format_RGB32);
    own.fill(Qt::darkGreen);
    QVERIFY(own.save(f.file("help-en/99-own.png")));
    gLan = 1;
    gShowW = screen.width();
    gShowH = screen.height();
    {
        HelpWidget w(nullptr);
        QCOMPARE(w.pageCount, HelpPages::kPageCount + 1);
        for (int i = 0; i < HelpPages::kPageCount; ++i)
            QCOMPARE(w.helpPages[i]->size(), screen);
        QCOMPARE(w.helpPages[HelpPages::kPageCount]->size(), QSize(640, 480));
    }
    QCOMPARE(QImage(f.file("help-en/06.png")).size(), screen);
    // "Own" means drawn by the program: the redrawn page still counts as such, the picture added
    // by hand does not.
    QVERIFY(HelpPages::isOwnPage(f.file("help-en/06.png")));
    QVERIFY(!HelpPages::isOwnPage(f.file("help-en/99-own.png")));
    QCOMPARE(QImage(f.file("help/06.png")).size(), QSize(1024, 768)); // the other language waits for its start
    gShowW = 1024;
    gShowH = 768;
}

// Every control of every page has its line or two in both languages, and
// it fits the room beside its button on both screen sizes.
void TestHelpWidget::everyControlExplained_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("lan");
    QTest::addColumn<QSize>("screen");
    for (int page = 0; page < HelpPages::kPageCount; ++page)
        for (int lan : {0, 1})
            for (const QSize s : {QSize(1024, 768), QSize(1920, 1080)})
                QTest::addRow("page %d, %s, %d", page, lan ? "en" : "zh", s.width()) << page << lan << s;
}

void TestHelpWidget::everyControlExplained()
{
    QFETCH(int, page);
    QFETCH(int, lan);
    QFETCH(QSize, screen);
    // A page without controls would pass the loop below unchecked.
    QVERIFY(HelpPages::controlCount(page) >= 3);
    const QFontMetrics fm(HelpPages::descriptionFont(screen));
    for (int c = 0; c < HelpPages::controlCount(page); ++c) {
        const QString d = HelpPages::description(page, c, lan);
        QVERIFY(d.size() >= 6);
        const QRect room = HelpPages::descriptionRect(page, c, screen);
        QVERIFY(QRect(QPoint(0, 0), screen).contains(room));
        // The text is wrapped at the room's width, but the returned rectangle may grow past the
        // room: in height by too many lines, in width by a word that cannot be broken. Comparing
        // both sizes catches either case.
        const QRect need = fm.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, d);
        QVERIFY2(need.height() <= room.height() && need.width() <= room.width(),
                 qPrintable(QStringLiteral("control %1: %2 x %3 in %4 x %5")
                                .arg(c)
                                .arg(need.width())
                                .arg(need.height())
                                .arg(room.width())
                                .arg(room.height())));
    }
    // Chinese and English differ.
    QVERIFY(HelpPages::description(page, 0, 0) != HelpPages::description(page, 0, 1));
}

QTEST_MAIN(TestHelpWidget)
#include "tst_helpwidget.moc"

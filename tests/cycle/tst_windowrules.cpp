// The main window's rules without widgets: the view tiling, the login
// levels, the side panel's visibility and the IO strip's lamps.
#include "base/texttable.h"
#include "base/types.h"
#include "cycle/window/iolamps.h"
#include "cycle/window/loginlevels.h"
#include "cycle/window/sidepanelrules.h"
#include "cycle/window/viewlayout.h"
#include "store/wizardpara.h"

#include <QtTest>

namespace {
// Feeds plain numbers and flags to the layout, login, side panel and lamp rules and compares what
// they return, mostly row by row from a table. Lists of views and lamps are first turned into one
// line of text, so a wrong order or count fails just as a wrong value does. The login tests
// replace the password box with a callback that changes the level. For the lamps, one test settles
// which appear and with what caption, another where they stand in pixels.
QString cells(const QVector<QRect>& r)
{
    QStringList s;
    for (const QRect& c : r)
        s << QStringLiteral("%1,%2 %3x%4").arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height());
    return s.join(QStringLiteral("; "));
}
// Writes a lamp as "i" or "o" with its index, in the order given, such as "i0 i1 o0". Box and
// caption are left out, so the same expected text serves the small and the wide strip.
QString lampText(const QVector<IoLamps::Lamp>& lamps)
{
    QStringList s;
    for (const IoLamps::Lamp& l : lamps)
        s << QStringLiteral("%1%2").arg(l.output ? 'o' : 'i').arg(l.index);
    return s.join(QLatin1Char(' '));
}
} // namespace

class TestWindowRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { FillTextTable(); }

    void tiling_data();
    void tiling();
    void tilingCoversScreen();
    void checkPassword_data();
    void checkPassword();
    void checkRoot_data();
    void checkRoot();
    void settingsEntryLevel();
    void levelText();
    void panelModes_data();
    void panelModes();
    void triggers_data();
    void triggers();
    void lamps_data();
    void lamps();
    void lampPlaces();
};

void TestWindowRules::tiling_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1") << 1 << 1024 << 768 << "0,0 1024x768";
    QTest::newRow("2") << 2 << 1024 << 768 << "0,0 512x768; 512,0 512x768";
    QTest::newRow("3") << 3 << 1024 << 768 << "0,0 512x384; 512,0 512x384; 0,384 1024x384";
    QTest::newRow("4") << 4 << 1024 << 768 << "0,0 512x384; 512,0 512x384; 0,384 512x384; 512,384 512x384";
    // Five views split into rows of three and two. The row of three uses W/3 + 1, here 1024 / 3 +
    // 1 = 342, and the row of two uses W/2 = 512.
    QTest::newRow("5") << 5 << 1024 << 768
                       << "0,0 342x384; 342,0 342x384; 684,0 342x384; 0,384 512x384; 512,384 512x384";
    QTest::newRow("6") << 6 << 1920 << 1080
                       << "0,0 641x540; 641,0 641x540; 1282,0 641x540; 0,540 641x540; 641,540 641x540; 1282,540 641x540";
    // Seven views take four columns above and three below, and here the three columns are plain
    // W/3: 1280 / 3 = 426. They end at 1278, so two pixels at the right stay free, unlike the W/3
    // + 1 columns of five and six views.
    QTest::newRow("7 on 1280") << 7 << 1280 << 1024
                               << "0,0 320x512; 320,0 320x512; 640,0 320x512; 960,0 320x512; "
                                  "0,512 426x512; 426,512 426x512; 852,512 426x512";
    QTest::newRow("8") << 8 << 1920 << 1080
                       << "0,0 480x540; 480,0 480x540; 960,0 480x540; 1440,0 480x540; "
                          "0,540 480x540; 480,540 480x540; 960,540 480x540; 1440,540 480x540";
    // Halves round down: 1023 / 2 = 511 and 767 / 2 = 383, which leaves the last pixel column and
    // row uncovered.
    QTest::newRow("odd height") << 4 << 1023 << 767 << "0,0 511x383; 511,0 511x383; 0,383 511x383; 511,383 511x383";
    // Counts outside 1 to 8 give no views at all, and joining an empty list gives the empty text
    // expected here and for nine.
    QTest::newRow("none") << 0 << 1024 << 768 << "";
    QTest::newRow("nine") << 9 << 1024 << 768 << "";
}

void TestWindowRules::tiling()
{
    QFETCH(int, cameras);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, expected);
    QCOMPARE(cells(ViewLayout::tiled(cameras, w, h)), expected);
}

// Every tiled layout keeps its views apart and on the rows of the screen
// (the three columns of W/3 + 1 may reach up to three pixels past the right
// edge).
void TestWindowRules::tilingCoversScreen()
{
    for (int n = 1; n <= 8; ++n)
        for (QSize s : {QSize(1024, 768), QSize(1920, 1080), QSize(800, 600)}) {
            const QVector<QRect> r = ViewLayout::tiled(n, s.width(), s.height());
            QCOMPARE(r.size(), n);
            for (int i = 0; i < n; ++i) {
                QVERIFY(r[i].left() >= 0 && r[i].top() >= 0 && r[i].bottom() < s.height());
                // QRect::right() is x + width - 1. Six views at 1920 end at 1282 + 641 - 1 = 1922,
                // just below the limit of 1923.
                QVERIFY(r[i].right() < s.width() + 3);
                for (int j = i + 1; j < n; ++j)
                    QVERIFY2(!r[i].intersects(r[j]), qPrintable(QStringLiteral("%1 views, %2 and %3").arg(n).arg(i).arg(j)));
            }
        }
}

void TestWindowRules::checkPassword_data()
{
    QTest::addColumn<bool>("pswUsed");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("boxGives");   // -1: the box must not open
    QTest::addColumn<int>("result");
    // With protection off the answer is 2 whatever the level. With it on, a level above 0 is
    // returned as it is, and level 0 opens the box and returns what the box left.
    QTest::newRow("protection off, unlogged") << false << 0 << -1 << 2;
    QTest::newRow("protection off, primary") << false << 1 << -1 << 2;
    QTest::newRow("on, primary") << true << 1 << -1 << 1;
    QTest::newRow("on, advanced") << true << 2 << -1 << 2;
    QTest::newRow("on, unlogged, user password") << true << 0 << 1 << 1;
    QTest::newRow("on, unlogged, master code") << true << 0 << 2 << 2;
    QTest::newRow("on, unlogged, cancelled") << true << 0 << 0 << 0;
}

void TestWindowRules::checkPassword()
{
    QFETCH(bool, pswUsed);
    QFETCH(int, level);
    QFETCH(int, boxGives);
    QFETCH(int, result);
    int opened = 0;
    // The callback writes to the same variable that was passed as the level, so the rule must read
    // it again after the box closes. For the master code, level starts at 0, the box sets 2 and
    // the result is 2; a copy taken earlier would still give 0.
    QCOMPARE(LoginLevels::checkPassword(pswUsed, level, [&] { ++opened; level = boxGives; }), result);
    QCOMPARE(opened, boxGives < 0 ? 0 : 1);
}

void TestWindowRules::checkRoot_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("boxGives");
    QTest::addColumn<bool>("result");
    QTest::newRow("advanced: no box") << 2 << -1 << true;
    QTest::newRow("primary asks, master code") << 1 << 2 << true;
    QTest::newRow("primary asks, user password") << 1 << 1 << false;
    QTest::newRow("unlogged asks, wrong") << 0 << 0 << false;
}

void TestWindowRules::checkRoot()
{
    QFETCH(int, level);
    QFETCH(int, boxGives);
    QFETCH(bool, result);
    int opened = 0;
    QCOMPARE(LoginLevels::checkRoot(level, [&] { ++opened; level = boxGives; }), result);
    // A wrong or too weak password must not bring the box up again: it opens once, and the level
    // it leaves decides. Level 1 is not enough here, although checkPassword() accepts it.
    QCOMPARE(opened, boxGives < 0 ? 0 : 1);
}

void TestWindowRules::settingsEntryLevel()
{
    // Advanced is not carried into settings: it drops to 1 with protection on and to 0 with it
    // off. The lower levels tested stay as they are, so unlogged does not gain a level by
    // entering.
    QCOMPARE(LoginLevels::settingsEntryLevel(2, true), 1);
    QCOMPARE(LoginLevels::settingsEntryLevel(2, false), 0);
    QCOMPARE(LoginLevels::settingsEntryLevel(1, true), 1);
    QCOMPARE(LoginLevels::settingsEntryLevel(0, true), 0);
    // Entering settings at Advanced with protection on passes without a box.
    const int level = LoginLevels::settingsEntryLevel(2, true);
    // QFAIL returns from the lambda only, not from the test, but it still records the failure, so
    // an unexpected box cannot pass unnoticed.
    QCOMPARE(LoginLevels::checkPassword(true, level, [] { QFAIL("no password box expected"); }), 1);
}

void TestWindowRules::levelText()
{
    gLan = 1;
    QCOMPARE(LoginLevels::levelText(0), QStringLiteral("Unlogged"));
    QCOMPARE(LoginLevels::levelText(1), QStringLiteral("Primary"));
    QCOMPARE(LoginLevels::levelText(2), QStringLiteral("Advanced"));
    // A level outside the known ones reads as unlogged rather than as a higher one.
    QCOMPARE(LoginLevels::levelText(7), QStringLiteral("Unlogged"));
    gLan = 0;
    QCOMPARE(LoginLevels::levelText(0), QStringLiteral("未登录"));
}

void TestWindowRules::panelModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("showFlag");
    // For both effects 1 is shown and 0 hidden, while -1 means that the mode has no say over that
    // part.
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("commands");
    QTest::newRow("0 builds: commands on, panel hidden") << 0 << true << 0 << 1;
    QTest::newRow("1 shown") << 1 << true << 1 << -1;
    QTest::newRow("1 hidden") << 1 << false << 0 << -1;
    QTest::newRow("2 shown") << 2 << true << -1 << 1;
    QTest::newRow("2 hidden") << 2 << false << -1 << 0;
    QTest::newRow("3 only triggers") << 3 << true << -1 << -1;
}

void TestWindowRules::panelModes()
{
    QFETCH(int, mode);
    QFETCH(bool, showFlag);
    QFETCH(int, panel);
    QFETCH(int, commands);
    const SidePanelRules::ModeEffect e = SidePanelRules::mode(mode, showFlag);
    QCOMPARE(e.panel, panel);
    QCOMPARE(e.commands, commands);
}

void TestWindowRules::triggers_data()
{
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<bool>("firstDetect");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("offered");
    // Snapshots off wins over the machine type and product detection. With them on, type 4 offers
    // the multi trigger alone, and the other types tested offer the mould trigger, plus the
    // product one if firstDetect is set.
    QTest::newRow("snapshots off") << false << true << 0 << "";
    QTest::newRow("snapshots off, multi") << false << true << 4 << "";
    QTest::newRow("standard") << true << true << 0 << "product mould";
    QTest::newRow("standard, no product detection") << true << false << 0 << "mould";
    QTest::newRow("two colour") << true << true << 1 << "product mould";
    QTest::newRow("multi") << true << true << 4 << "multi";
    QTest::newRow("multi, no product detection") << true << false << 4 << "multi";
}

void TestWindowRules::triggers()
{
    QFETCH(bool, snapshot);
    QFETCH(bool, firstDetect);
    QFETCH(int, type);
    QFETCH(QString, offered);
    const SidePanelRules::Triggers t = SidePanelRules::triggers(snapshot, firstDetect, type);
    QStringList s;
    if (t.productSnapshot)
        s << "product";
    if (t.mouldSnapshot)
        s << "mould";
    if (t.multiSnapshot)
        s << "multi";
    QCOMPARE(s.join(' '), offered);
}

void TestWindowRules::lamps_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QList<int>>("trigInputs");
    QTest::addColumn<bool>("ngPulse");
    QTest::addColumn<QString>("expected");
    // An entry is the trigger input of one detection slot, with -1 for none. lamps() reads eight
    // entries, so a shorter list would be read past its end.
    const QList<int> none = {-1, -1, -1, -1, -1, -1, -1, -1};
    QTest::newRow("standard") << 0 << 2 << none << false << "i0 i1 i2 i3 o0 o1 o2 o3";
    QTest::newRow("standard, group outputs") << 0 << 2 << none << true << "i0 i1 i2 i3 o0 o1 o2 o3 o4 o5 o6 o7";
    QTest::newRow("turntable") << 2 << 4 << none << false << "i0 i1 i2 i3 o0 o1 o2 o3";
    // Multi-detection shows one output more than it has slots, here o0 to o3 for three. i0 and i1
    // appear even when no slot names them, as i1 here.
    QTest::newRow("multi 3") << 4 << 3 << QList<int>{0, 2, 3, -1, -1, -1, -1, -1} << false << "i0 i1 i2 i3 o0 o1 o2 o3";
    QTest::newRow("multi 6") << 4 << 6 << QList<int>{0, 2, 3, 4, 5, 6, -1, -1} << false
                             << "i0 i1 i2 i3 i4 i5 i6 o0 o1 o2 o3 o4 o5 o6";
    QTest::newRow("multi 8, board input 9") << 4 << 8 << QList<int>{0, 2, 3, 4, 5, 6, 7, 8} << false
                                            << "i0 i1 i2 i3 i4 i5 i6 i7 i8 o0 o1 o2 o3 o4 o5 o6 o7 o8";
    // An input is shown only up to the number of slots: with four slots, 6 is dropped although a
    // used slot names it. The next row drops 255, 9 and 12 against eight slots in the same way.
    QTest::newRow("multi, input past the slots") << 4 << 4 << QList<int>{0, 2, 3, 6, -1, -1, -1, -1} << false
                                                 << "i0 i1 i2 i3 o0 o1 o2 o3 o4";
    QTest::newRow("multi, out of range inputs") << 4 << 8 << QList<int>{0, 255, 9, -1, 12, -1, -1, -1} << false
                                                << "i0 i1 o0 o1 o2 o3 o4 o5 o6 o7 o8";
    QTest::newRow("multi 3, group outputs") << 4 << 3 << QList<int>{0, 2, 3, -1, -1, -1, -1, -1} << true
                                            << "i0 i1 i2 i3 o0 o1 o2 o3 o4 o5 o6 o7";
}

void TestWindowRules::lamps()
{
    QFETCH(int, type);
    QFETCH(int, slotCount);
    QFETCH(QList<int>, trigInputs);
    QFETCH(bool, ngPulse);
    QFETCH(QString, expected);
    WizardPara p;
    p.machineType = type;
    p.detectSlots = slotCount;
    for (int d = 0; d < 8; ++d)
        p.detectTrigInput[d] = trigInputs[d];
    p.ngEjectorPulseNoAlarm = ngPulse;
    // Type 4 needs all 18 captions: its outputs begin at entry 9, so o8 reads entry 17. The other
    // types begin at entry 4.
    QString names[18];
    for (int i = 0; i < 18; ++i)
        names[i] = QStringLiteral("n%1").arg(i);
    // Width may change size and place, but not which lamps appear, their order or their captions.
    for (bool wide : {false, true}) {
        const QVector<IoLamps::Lamp> l = IoLamps::lamps(p, names, wide);
        QCOMPARE(lampText(l), expected);
        // Captions: inputs by their own entry, outputs after the inputs'
        // entries of the type; the group lamps are numbered.
        for (const IoLamps::Lamp& lamp : l) {
            // Group lamps are known by a caption starting with " N". The made-up names start with
            // a small "n" and no space, so they cannot be taken for one.
            if (!lamp.output)
                QCOMPARE(lamp.caption, names[lamp.index]);
            else if (lamp.caption.startsWith(" N"))
                QVERIFY(ngPulse);
            else
                QCOMPARE(lamp.caption, names[(type == 4 ? 9 : 4) + lamp.index]);
        }
    }
}

void TestWindowRules::lampPlaces()
{
    WizardPara p;
    p.machineType = 0;
    p.ngEjectorPulseNoAlarm = 0;
    // Small: one row, 30 x 40 lamps 5 apart from x 7, outputs 20 after the inputs.
    QVector<IoLamps::Lamp> l = IoLamps::lamps(p, nullptr, false);
    QCOMPARE(l[0].box, QRect(7, 5, 30, 40));
    QCOMPARE(l[3].box.x(), 7 + 3 * 35);
    // Four inputs come first, so l[4] is the first output. The last input starts at 112 and its
    // right() is 141; the 1 added gives its true end, 142, and the gap of 20 puts the output at
    // 162.
    QCOMPARE(l[4].box.x(), l[3].box.right() + 1 + 20);
    // The text starts 40 after the left edge of the last lamp, which is 10 clear of its 30 pixels:
    // 267 + 40 = 307.
    QCOMPARE(IoLamps::textLeft(l, false), l[7].box.x() + 40);
    for (const IoLamps::Lamp& lamp : l)
        QVERIFY(lamp.box.bottom() < IoLamps::stripHeight(false));
    // Wide multi-detection: inputs above, outputs below, both from x 7.
    p.machineType = 4;
    p.detectSlots = 3;
    // Gives the inputs 0, 2, 3 and then -1, as in the "multi 3" row. That makes four input lamps,
    // so l[4] below is again the first output.
    for (int d = 0; d < 8; ++d)
        p.detectTrigInput[d] = d < 3 ? (d == 0 ? 0 : d + 1) : -1;
    l = IoLamps::lamps(p, nullptr, true);
    QCOMPARE(l[0].box, QRect(7, 5, 70, 80));
    QCOMPARE(l[4].box.x(), 7);
    QVERIFY(l[4].box.top() > l[0].box.bottom());
    for (const IoLamps::Lamp& lamp : l)
        QVERIFY(lamp.box.bottom() < IoLamps::stripHeight(true));
}

QTEST_MAIN(TestWindowRules)
#include "tst_windowrules.moc"

// The skinned controls: caption sizes by layout and language, the touch
// slider's jump-to-touch rule, the combo box's press signal, the check box's
// touched flag, and the fonts the screens ask for.

#include "uitest.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "ui/c_slider.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/skin.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListView>
#include <QtTest>

// Builds each skinned widget on the stack, drives it with synthetic mouse and key events and
// compares the state it then reports. Qt Test runs the private slots in declaration order; a slot
// ending in _data fills the table whose rows the slot of the same base name fetches one by one.
// The global screen width is shared state: the caption test writes it and no test here puts it
// back, so later ones run with its last value.
class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void captionSize_data();
    void captionSize();
    void sliderRelease_data();
    void sliderRelease();
    void comboPressSignal();
    void checkBoxTouched();
    void fontsAreTheInstalledFace_data();
    void fontsAreTheInstalledFace();
    void skinPictures();

private:
    TestFolder folder;
};

void TestControls::captionSize_data()
{
    QTest::addColumn<int>("screenW");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lan");
    QTest::addColumn<int>("size");
    QTest::newRow("1024 normal zh") << 1024 << 3 << 0 << 16;
    QTest::newRow("1024 normal en") << 1024 << 3 << 1 << 13;
    QTest::newRow("1024 large zh") << 1024 << 4 << 0 << 16;
    QTest::newRow("1024 large en") << 1024 << 4 << 1 << 13;
    // One pixel past 1024 the layout turns large, and only there do kinds 3 and 4 differ: 27
    // against 33, and 22 against 30.
    QTest::newRow("1025 normal zh") << 1025 << 3 << 0 << 27;
    QTest::newRow("1025 normal en") << 1025 << 3 << 1 << 22;
    QTest::newRow("1025 large zh") << 1025 << 4 << 0 << 33;
    QTest::newRow("1025 large en") << 1025 << 4 << 1 << 30;
    QTest::newRow("other language is Chinese") << 1920 << 3 << 7 << 27;
}

void TestControls::captionSize()
{
    QFETCH(int, screenW);
    QFETCH(int, kind);
    QFETCH(int, lan);
    QFETCH(int, size);
    // Set before the call below, since Skin::isLarge() takes no argument and the expected size
    // changes with this width.
    gShowW = screenW;
    QCOMPARE(ColorButton::captionSize(kind, Skin::isLarge(), lan), size);
}

void TestControls::sliderRelease_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("value");
    // The value is x * maximum / width, except near the ends: x 5 would compute to 1 but snaps to
    // 0, while x 10 computes to 2.
    QTest::newRow("left end snaps") << 500 << 100 << 5 << 0;
    QTest::newRow("just past the left margin") << 500 << 100 << 10 << 2;
    QTest::newRow("middle") << 500 << 100 << 250 << 50;
    QTest::newRow("right margin itself") << 500 << 100 << 490 << 98;
    // 491 * 100 / 500 would give only 98; without the snap the maximum would be hard to hit.
    QTest::newRow("right end snaps") << 500 << 100 << 491 << 100;
    // 100 * 3 / 200 is 1.5, cut to 1 and not rounded to 2.
    QTest::newRow("small range truncates") << 200 << 3 << 100 << 1;
    QTest::newRow("beyond the widget") << 200 << 3 << 400 << 3;
}

void TestControls::sliderRelease()
{
    QFETCH(int, width);
    QFETCH(int, maximum);
    QFETCH(int, x);
    QFETCH(int, value);
    C_Slider s(nullptr);
    s.setRange(0, maximum);
    s.resize(width, 30);
    QSignalSpy changed(&s, &C_Slider::cChgValue);
    // A release with no press before it is enough to set the value.
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
    QCOMPARE(s.value(), value);
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
    QCOMPARE(changed.count(), 2); // also when the value stayed
    QCOMPARE(changed.last().at(0).toInt(), value);
}

void TestControls::comboPressSignal()
{
    QWidget host;
    UiTest::activeHost(&host);
    ComboBox combo(&host);
    combo.addItems({" 4 ", " 9 ", " 25 "});
    combo.setGeometry(10, 10, 200, 50);
    combo.show();
    QCOMPARE(combo.focusPolicy(), Qt::NoFocus);
    // Starts as true, so the check below passes only if the slot ran and saw the popup closed.
    bool popupOpenAtSignal = true;
    int clicks = 0;
    // The slot runs inside the emit and so sees the popup as it is at that moment; asking after
    // the click returns could not tell the order.
    connect(&combo, &ComboBox::clicked, [&] {
        ++clicks;
        popupOpenAtSignal = combo.view()->isVisible();
    });
    QTest::mouseClick(&combo, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QVERIFY(!popupOpenAtSignal);
    QTRY_VERIFY(combo.view()->isVisible());
    // Choosing in the popup is not a press on the combo box.
    QAbstractItemView* list = combo.view();
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(combo.currentIndex(), 2);
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(clicks, 1);
    combo.setItemHeight(50);
    QVERIFY(combo.styleSheet().startsWith("QComboBox QAbstractItemView::item{height:50px;}"));
}

void TestControls::checkBoxTouched()
{
    CheckBox box(nullptr, "Sound");
    box.resize(200, 40);
    // 5 is stored as 1: the box keeps only checked or unchecked.
    box.setValue(5);
    QCOMPARE(box.value(), 1);
    QCOMPARE(box.checkState(), Qt::Checked);
    box.setValue(0);
    QCOMPARE(box.value(), 0);
    QVERIFY(!box.touched); // setValue is no touch
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QVERIFY(box.touched); // set by the press, before any toggle
    QCOMPARE(box.value(), 0);
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QCOMPARE(box.value(), 1);
}

void TestControls::fontsAreTheInstalledFace_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("wqy-microhei") << "wqy-microhei";
    QTest::newRow("wenquanyi") << "wenquanyi";
}

void TestControls::fontsAreTheInstalledFace()
{
    QFETCH(QString, family);
    const QFont f = Skin::skinFont(family, 27);
    // QFontInfo reports the font really matched, not the one requested, so both names must resolve
    // to the same face.
    QCOMPARE(QFontInfo(f).family(), QString("WenQuanYi Micro Hei"));
    QCOMPARE(QFontInfo(f).pixelSize(), 27);
    // A face can match by name and still lack glyphs, so every character of these captions is
    // looked up.
    const QFontMetrics fm(f);
    for (const char* text : {"确认", "取消", "密码错误", "符号", "字符", "使用几点进行校准？"})
        for (QChar c : QString::fromUtf8(text))
            QVERIFY2(fm.inFont(c), text);
}

void TestControls::skinPictures()
{
    // Every picture of the skin is drawn by the program, and a missing file
    // in the working folder falls back to it.
    for (const QString& f : Skin::imageFiles())
        QVERIFY2(!Skin::drawSkinImage(f).isNull(), qPrintable(f));
    QVERIFY(Skin::drawSkinImage("unknown.png").isNull());
    QTemporaryDir dir;
    // The temporary directory starts empty, so this call has to create the images folder. A file
    // that did not load would have an empty size and fail the comparison below.
    QVERIFY(Skin::writeSkinImages(dir.filePath("images")));
    for (const QString& f : Skin::imageFiles())
        QVERIFY2(QImage(dir.filePath("images/" + f)).size() == Skin::drawSkinImage(f).size(), qPrintable(f));
    Skin::loadSkin();
    QVERIFY(gpPixmapButton[0] && !gpPixmapButton[0]->isNull());
    QVERIFY(gpPixmapBG && !gpPixmapBG->isNull());
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"

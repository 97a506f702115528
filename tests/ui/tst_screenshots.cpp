// Pictures of every box and both keypads on both screen sizes and in both
// languages, written under $MM_BUILD_DIR/screenshots/ for a person to look
// at. Each box is drawn where it stands on the screen. The test also checks
// what a picture would show wrong: a caption wider or taller than its key or
// button, a message that does not fit its area, a child outside its box.

#include "uitest.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "common/screenshotfolder.h"
#include "common/testfolder.h"
#include "ui/c_slider.h"
#include "ui/checkbox.h"
#include "ui/choosebox.h"
#include "ui/choosecalinumwidget.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/combobox.h"
#include "ui/editbox.h"
#include "ui/editdatetime.h"
#include "ui/editip.h"
#include "ui/modifytimewidget.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/passwordbox.h"
#include "ui/skin.h"
#include "ui/slider.h"
#include "ui/warnbox.h"

#include <QDir>
#include <QPainter>
#include <QtTest>
#include <memory>

// Draws each box and keypad once per data row and saves the result as a PNG. initTestCase writes
// the skin images and picks the output folder; screens then sets language and screen size, builds
// each box afresh and hands it to save and checkCaptions. Both helpers depend on the screen and
// language globals already being set for the row. A failed check inside a helper returns from that
// helper only, so screens carries on to the next box while the row still counts as failed.
class TestScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screens_data();
    void screens();

private:
    std::unique_ptr<TestFolder> folder;
    QString outDir;
    // `above`: a window of its own drawn over the box where it stands (a keypad).
    void save(QWidget* w, const QString& name, bool onScreen, QWidget* above = nullptr);
    void checkCaptions(QWidget* w);
};

void TestScreenshots::initTestCase()
{
    folder = std::make_unique<TestFolder>();
    // A failure in initTestCase makes Qt Test skip the test functions, so no pictures are taken
    // without the skin images or an output folder.
    QVERIFY(Skin::writeSkinImages(folder->file("images")));
    outDir = screenshotFolder();
    QVERIFY(!outDir.isEmpty());
}

void TestScreenshots::screens_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("lan");
    QTest::newRow("1024 zh") << 1024 << 768 << 0;
    QTest::newRow("1024 en") << 1024 << 768 << 1;
    QTest::newRow("1920 zh") << 1920 << 1080 << 0;
    QTest::newRow("1920 en") << 1920 << 1080 << 1;
}

void TestScreenshots::save(QWidget* w, const QString& name, bool onScreen, QWidget* above)
{
    w->show();
    // Only windows are waited for. The keypads are saved as children of a host that is not shown,
    // and grab() can paint them without exposure.
    if (w->isWindow())
        QVERIFY(QTest::qWaitForWindowExposed(w));
    const QPixmap shot = w->grab();
    QVERIFY(!shot.isNull());
    QImage picture;
    if (onScreen) {
        picture = QImage(gShowW, gShowH, QImage::Format_RGB32);
        picture.fill(QColor(0x30, 0x30, 0x30));
        QPainter p(&picture);
        p.drawPixmap(w->geometry().topLeft(), shot);
        // A keypad that is a child of the box is already in its grab; only one with its own window
        // has to be painted in, and after the box so that it lies on top.
        if (above && above->isVisible() && above->isWindow())
            p.drawPixmap(above->geometry().topLeft(), above->grab());
    } else {
        picture = shot.toImage();
    }
    // With gShowW 1024, gShowH 768 and gLan 0, "warnbox" becomes warnbox_1024x768_zh.png, so the
    // rows do not overwrite each other's pictures.
    const QString file = QDir(outDir).filePath(
        QString("%1_%2x%3_%4.png").arg(name).arg(gShowW).arg(gShowH).arg(gLan == 1 ? "en" : "zh"));
    QVERIFY2(picture.save(file), qPrintable(file));
}

void TestScreenshots::checkCaptions(QWidget* w)
{
    // Every caption inside its button, and not made much smaller than its
    // kind's size to get there.
    for (ColorButton* b : w->findChildren<ColorButton*>()) {
        // isHidden() rather than !isVisible(): buttons inside a host that is not shown are not
        // visible either, yet they still have to be checked.
        if (b->text().isEmpty() || b->isHidden())
            continue;
        const QFont f = b->captionFont();
        const QFontMetrics fm(f);
        // Without word wrap or clipping the returned rectangle may stick out of the button, which
        // is what the contains() test below detects.
        const QRect need = fm.boundingRect(b->rect(), Qt::AlignCenter, b->text());
        const int wanted = ColorButton::captionSize(b->kind, Skin::isLarge(), gLan);
        // Whole-number form of "at least three quarters": for a wanted size of 20, 15 px passes
        // (60 >= 60) and 14 px fails (56 < 60).
        QVERIFY2(b->rect().contains(need) && f.pixelSize() * 4 >= wanted * 3,
                 qPrintable(QString("caption \"%1\" at %2 px (of %3) needs %4 x %5 in a %6 x %7 button")
                                .arg(b->text())
                                .arg(f.pixelSize())
                                .arg(wanted)
                                .arg(need.width())
                                .arg(need.height())
                                .arg(b->width())
                                .arg(b->height())));
    }
}

void TestScreenshots::screens()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, lan);
    UiTest::loadTexts(lan); // captions take the language in force when built
    UiTest::setScreen(w, h);
    const bool large = Skin::isLarge();
    const QFont messageFont = Skin::uiFont(large ? 40 : 20);

    WarnBox warn;
    warn.setText(LanStr(39));
    save(&warn, "warnbox", true);
    checkCaptions(&warn);
    // The message area spans the full width and half the height. Wrapped text grows downwards, so
    // comparing heights is enough.
    const QRect warnText(0, 5, warn.width(), warn.height() / 2);
    QVERIFY(QFontMetrics(messageFont).boundingRect(warnText, Qt::AlignCenter | Qt::TextWordWrap, LanStr(39)).height()
            <= warnText.height());

    ChooseBox choose;
    choose.setText(LanStr(105).arg(3));
    save(&choose, "choosebox", true);
    checkCaptions(&choose);

    PasswordBox password;
    gpPasswordBox = &password;
    // Keyboard focus goes to a widget only in the active window, so the box has to be active
    // before its field is touched.
    password.show();
    password.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&password));
    UiTest::touch(password.passwordEdit);
    UiTest::digits("123");
    QCOMPARE(password.passwordEdit->text(), QString("123"));
    save(&password, "passwordbox", true, gpNumPad);
    // Compared again because showing and grabbing the box must not change what was typed.
    QCOMPARE(password.passwordEdit->text(), QString("123"));
    checkCaptions(&password);
    QVERIFY(gpNumPad->isVisible());
    // Beside the box, on the screen, clear of the field and both buttons.
    QVERIFY(gpNumPad->isWindow());
    QVERIFY(QRect(0, 0, gShowW, gShowH).contains(gpNumPad->geometry()));
    // The keypad is a window, so its geometry is in screen coordinates; the field and buttons must
    // be mapped to the screen before comparing.
    for (QWidget* clear : {static_cast<QWidget*>(password.passwordEdit), static_cast<QWidget*>(password.confirmButton),
                           static_cast<QWidget*>(password.cancelButton)})
        QVERIFY(!gpNumPad->geometry().intersects(QRect(clear->mapToGlobal(QPoint(0, 0)), clear->size())));
    gpNumPad->HideUpdate(); // checks "123": wrong, the box stays with its notice
    QCOMPARE(password.passwordEdit->placeholderText(), LanStr(357));
    save(&password, "passwordbox_wrong", true);
    // The notice is placeholder text on one line; 8 px of the field's width are kept free, so a
    // 200 px field allows 192 px.
    QVERIFY(QFontMetrics(password.passwordEdit->font()).horizontalAdvance(LanStr(357))
            <= password.passwordEdit->width() - 8);
    password.hide();
    // The global must not outlive the local box it points to.
    gpPasswordBox = nullptr;

    ModifyTimeWidget time(nullptr);
    save(&time, "modifytime", true);
    checkCaptions(&time);
    QVERIFY(time.rect().contains(time.dateTimeEdit->geometry()));

    ChooseCaliNumWidget cali(nullptr);
    cali.setText(LanStr(459));
    save(&cali, "calibration", true);
    checkCaptions(&cali);
    QVERIFY(cali.rect().contains(cali.pointCombo->geometry()));

    // The keypads, each in a host of the screen's size.
    QWidget host;
    host.setGeometry(0, 0, gShowW, gShowH);
    // setParent() turns the keypad from a window into a child and hides it, hence the show() after
    // it. The host now owns it and deletes it at the end of the row.
    gpNumPad->setParent(&host);
    gpNumPad->show();
    save(gpNumPad, "numpad", false);
    checkCaptions(gpNumPad);
    gpNumCharPad->setParent(&host);
    gpNumCharPad->show();
    save(gpNumCharPad, "charpad", false);
    checkCaptions(gpNumCharPad);
    // The page key changes what the keypad shows, so the second page gets its own picture and
    // caption check.
    QTest::mouseClick(gpNumCharPad->pageKey, Qt::LeftButton);
    save(gpNumCharPad, "charpad_symbols", false);
    checkCaptions(gpNumCharPad);

    // The compound controls on one panel.
    QWidget panel;
    // The controls below are locals with this panel as parent. Declared after it, they are
    // destroyed first and leave its child list; otherwise the panel would delete objects on the
    // stack.
    panel.resize(large ? 1500 : 900, large ? 620 : 360);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(0x1a, 0x28, 0x3c));
    panel.setPalette(pal);
    panel.setAutoFillBackground(true);
    EditBox box(0, 9999, &panel, lan ? "Expose" : "曝光", "ms", 0, 1);
    box.move(10, 10);
    box.setValue(350);
    EditBox tenths(0, 100, &panel, lan ? "Delay" : "延时", "s", 2, 10);
    tenths.move(10, large ? 80 : 50);
    tenths.setValue(25);
    EditIP ip(lan ? "IP address" : "IP地址", &panel);
    ip.setGeometry(10, large ? 150 : 90, large ? 800 : 450, large ? 80 : 50);
    ip.setTextIP("192.168.1.10");
    Slider slider(0, 255, 10, 128, &panel, lan ? "Area" : "面积");
    slider.setGeometry(10, large ? 250 : 150, large ? 1100 : 650, large ? 60 : 40);
    CheckBox check(&panel, lan ? "Alarm sound" : "报警声音");
    check.setGeometry(10, large ? 330 : 200, 400, large ? 50 : 30);
    check.setValue(1);
    ComboBox combo(&panel);
    combo.addItems({" 4 ", " 9 ", " 25 "});
    combo.setFont(Skin::uiFont(large ? 33 : 16));
    combo.setGeometry(450, large ? 330 : 200, 200, 50);
    C_Slider volume(&panel);
    volume.setGeometry(10, large ? 400 : 260, 500, 30);
    volume.setRange(50, 85);
    volume.setValue(70);
    EditDateTime dt(lan ? "Time" : "时间", &panel);
    dt.move(10, large ? 460 : 300);
    ColorButton big(LanStr(121), &panel, 4);
    big.setGeometry(large ? 1200 : 700, 10, large ? 250 : 150, large ? 120 : 70);
    // Children made before their parent is shown appear along with it, so the show() in save
    // covers all the controls.
    save(&panel, "controls", false);
    checkCaptions(&panel);
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"

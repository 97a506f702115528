// Pictures of the set-up panel over the main window in every source and
// page, in both languages, written under $MM_BUILD_DIR/screenshots/ for a
// person to look at. The screen size is the platform's (the test runs once
// per configured screen). The test also checks what a picture would show
// wrong: the column off the screen, a caption wider than its button or combo.
#include "setup/panelrig.h"

#include "common/cyclestaging.h"
#include "common/screenshotfolder.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"

#include <QDir>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

using PanelRig::Window;

class TestPanelShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        m_out = screenshotFolder();
        QVERIFY(!m_out.isEmpty());
    }
    void panel_data();
    void panel();

private:
    QString m_out;
};

void TestPanelShots::panel_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("lan");
    const struct {
        const char* name;
        int source, page;
        bool alarm;
    } rows[] = {
        {"templates", 0, 0, false}, {"regions", 0, 1, false},   {"live", 1, 0, false},
        {"alarm-live", 1, 0, true}, {"alarm-templates", 0, 0, true}, {"recent-ng", 2, 0, false},
        {"ok-record", 3, 0, false}, {"ng-record", 4, 0, false},
    };
    for (const auto& r : rows)
        for (int lan : {0, 1})
            QTest::addRow("%s-%s", r.name, lan ? "en" : "zh") << r.source << r.page << r.alarm << lan;
}

void TestPanelShots::panel()
{
    QFETCH(int, source);
    QFETCH(int, page);
    QFETCH(bool, alarm);
    QFETCH(int, lan);

    Window w(2);
    w.parameters([&](WizardPara& p) {
        p.enableFirstDetect = 1;
        gLan = lan;
    });
    Skin::loadSkin();
    MoJuWizard& win = w.run();
    QCOMPARE(gLan, lan);
    DrawROIWidget& p = w.panel();
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    if (alarm) {
        stageCycle(win.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::AlarmStop; });
        p.Reset(false);
    } else {
        win.SlotAdjustArea();
    }
    win.showCammer = 0;
    win.ChangeCammer();
    if (p.sourceCombo->currentIndex() == source)
        p.SlotChangeSource(source);
    else
        p.sourceCombo->setCurrentIndex(source);
    if (page == 1)
        p.pageButton->click();
    QTest::qWait(50);

    const QImage img = win.grab().toImage();
    const QString tag = QTest::currentDataTag();
    QVERIFY(img.save(QDir(m_out).filePath(QStringLiteral("panel_%1x%2_%3.png").arg(gShowW).arg(gShowH).arg(tag))));

    QVERIFY2(QRect(0, 0, gShowW, gShowH).contains(p.geometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                              .arg(p.x()).arg(p.y())
                                                                              .arg(p.width()).arg(p.height())));
    for (ColorButton* b : p.findChildren<ColorButton*>())
        if (b->isVisibleTo(&p)) {
            QVERIFY2(p.rect().contains(b->geometry()), qPrintable(b->text()));
            const QFontMetrics fm(b->captionFont());
            QVERIFY2(fm.horizontalAdvance(b->text().trimmed()) <= b->width() - 4, qPrintable(b->text()));
        }
    for (ComboBox* c : p.findChildren<ComboBox*>())
        if (c->isVisibleTo(&p)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            const QRect text = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            const QFontMetrics fm(c->font());
            for (int i = 0; i < c->count(); ++i)
                QVERIFY2(fm.horizontalAdvance(c->itemText(i).trimmed()) <= text.width(), qPrintable(c->itemText(i)));
        }
    gLan = 0;
}

QTEST_MAIN(TestPanelShots)
#include "tst_panelshots.moc"

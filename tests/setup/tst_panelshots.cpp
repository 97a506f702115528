// Pictures of the set-up panel over the main window in every source and
// page, in both languages, written under $MM_BUILD_DIR/screenshots/ for a
// person to look at. The screen size is the platform's (the test runs once
// per configured screen). The test also checks what a picture would show
// wrong: the column off the screen, a caption wider than its button or combo,
// a region's label on the camera's header, the size legend at the screen's
// edge.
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

namespace {

// The window with the product detection on, in language `lan`, on the screen.
bool start(Window& w, int lan)
{
    w.parameters([&](WizardPara& p) {
        p.enableFirstDetect = 1;
        gLan = lan;
    });
    Skin::loadSkin();
    MoJuWizard& win = w.run();
    win.show();
    return QTest::qWaitForWindowExposed(&win);
}

// The set-up panel on camera 1 and `source`: opened by an alarm stop, or as
// a setter opens it.
void openPanel(Window& w, int source, bool alarm)
{
    MoJuWizard& win = *w.win;
    DrawROIWidget& p = w.panel();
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
}

} // namespace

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
    void labelsClearOfTheHeader_data();
    void labelsClearOfTheHeader();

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
    QVERIFY(start(w, lan));
    QCOMPARE(gLan, lan);
    MoJuWizard& win = *w.win;
    DrawROIWidget& p = w.panel();
    openPanel(w, source, alarm);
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

void TestPanelShots::labelsClearOfTheHeader_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("lan");
    for (int lan : {0, 1}) {
        const char* l = lan ? "en" : "zh";
        QTest::addRow("templates-%s", l) << int(ImageSource::Template) << false << lan;
        QTest::addRow("alarm-live-%s", l) << int(ImageSource::Live) << true << lan;
    }
}

// Regions at the top of the picture, where the header's lines stand: the
// positioning region (drawn on the templates) and a defect region whose
// label would meet the template line or the result word, and one far from
// the header, whose label stays where the label rule puts it.
void TestPanelShots::labelsClearOfTheHeader()
{
    QFETCH(int, source);
    QFETCH(bool, alarm);
    QFETCH(int, lan);

    Window w(2);
    QVERIFY(start(w, lan));
    MoJuWizard& win = *w.win;
    CammerWidget& v = w.view(0);
    const int d = 0;
    w.addRect(0, d, QRect(40, 30, 500, 150), RoiFunc::Position, 0, 0, 0);
    w.addRect(0, d, QRect(10, 100, 200, 120), RoiFunc::Defect, 3, 0, 100);
    const int far = w.addRect(0, d, QRect(400, 400, 100, 100), RoiFunc::Defect, 3, 0, 100);
    *v.pSingleton = *v.pSingletonEdit;
    openPanel(w, source, alarm);
    QCOMPARE(gSource, source);

    const QImage img = win.grab().toImage();
    QVERIFY(img.save(QDir(m_out).filePath(
        QStringLiteral("panel_%1x%2_labels-%3.png").arg(gShowW).arg(gShowH).arg(QTest::currentDataTag()))));

    const CammerWidget::PaintedLayout& drawn = v.paintedLayout;
    QVERIFY(!drawn.header.isEmpty());
    // Template: the three labels; live: the two defect regions' (positioning is not shown).
    QCOMPARE(drawn.labels.size(), source == ImageSource::Template ? 3 : 2);
    for (const QRect& label : drawn.labels)
        for (const QRect& line : drawn.header)
            QVERIFY2(!label.intersects(line), qPrintable(QStringLiteral("label %1,%2 %3x%4 on header line %5,%6 %7x%8")
                                                             .arg(label.x())
                                                             .arg(label.y())
                                                             .arg(label.width())
                                                             .arg(label.height())
                                                             .arg(line.x())
                                                             .arg(line.y())
                                                             .arg(line.width())
                                                             .arg(line.height())));
    // Those moved below the header take no other label's place.
    for (int a = 0; a < drawn.labels.size(); ++a)
        for (int b = a + 1; b < drawn.labels.size(); ++b)
            QVERIFY2(!drawn.labels[a].intersects(drawn.labels[b]),
                     qPrintable(QStringLiteral("labels %1 and %2").arg(a).arg(b)));
    // The label far from the header stands as the rule puts it: centred in
    // the 25 pixels high box whose lower edge is 2 above the region's corner.
    const QRect farLabel = drawn.labels.last();
    QVERIFY(far == 2);
    QVERIFY2(qAbs(farLabel.center().y() - qRound((400 - 14) * v.winScaleY)) <= 2,
             qPrintable(QString::number(farLabel.center().y())));
    QCOMPARE(farLabel.left(), qRound(400 * v.winScaleX));

    // The size legend of the templates stands whole on the screen (the
    // window fills it), its squares 10 pixels clear of the lower edge as of
    // the left one.
    if (source == ImageSource::Template) {
        QCOMPARE(drawn.legend.size(), 4); // text, square, text, square
        const QRect screen(0, 0, gShowW, gShowH), clear(10, 0, gShowW - 10, gShowH - 10);
        for (int k = 0; k < 4; ++k) {
            const QRect r(v.mapTo(&win, drawn.legend[k].topLeft()), drawn.legend[k].size());
            QVERIFY2((k % 2 ? clear : screen).contains(r),
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        }
    }
    gLan = 0;
}

QTEST_MAIN(TestPanelShots)
#include "tst_panelshots.moc"

// The captions of every screen, walked in one real main window at the
// platform's screen size (the test runs once per panel size) and in both
// languages: the side panel, each page of the settings screen and its IO
// assignment, the set-up panel and its alarm handling, the camera
// renumbering and the help viewer. No caption is cut, or a cut one keeps its
// first word whole; the cut ones are printed. Every help page is titled by
// its screen and names every control that screen shows.

#include "setup/panelrig.h"

#include "common/cyclestaging.h"
#include "settings/helppages.h"
#include "settings/iocheckcombo.h"
#include "settings/iowidget.h"
#include "settings/wizardparawidget.h"
#include "ui/captionfit.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/editbox.h"
#include "ui/uihost.h"
#include "cycle/window/indexbutton.h"

#include <QLabel>
#include <QtTest>
#include <functional>

namespace {

struct Caption {
    QString text;
    CaptionFit::Fit fit;
};

// The captions of the controls `screen` shows, as they are drawn; with
// `ownNames`, also the IO names of the assignment's rows (the user's own).
QList<Caption> captionsOf(QWidget* screen, bool ownNames = true)
{
    QList<Caption> out;
    if (auto* s = qobject_cast<WizardParaWidget*>(screen)) {
        s->grab();
        for (const auto& c : s->paintedCaptions)
            if (!c.text.trimmed().isEmpty())
                out.append({c.text, c.fit});
    }
    const auto named = [&](QWidget* w) {
        for (QWidget* p = w; p && p != screen; p = p->parentWidget())
            if (!ownNames && qobject_cast<IOCheckComBO*>(p))
                return true;
        return false;
    };
    for (ColorButton* b : screen->findChildren<ColorButton*>())
        if (b->isVisibleTo(screen) && !b->text().trimmed().isEmpty() && !named(b))
            out.append({b->text(), b->caption()});
    for (CheckBox* c : screen->findChildren<CheckBox*>())
        if (c->isVisibleTo(screen) && !c->text().trimmed().isEmpty() && !named(c))
            out.append({c->text(), c->caption()});
    for (EditBox* e : screen->findChildren<EditBox*>())
        if (e->isVisibleTo(screen) && !e->titleLabel->text().trimmed().isEmpty())
            out.append({e->titleLabel->text(), e->titleCaption()});
    return out;
}

// The screens of one window, each by the help page that explains it.
struct Walk {
    PanelRig::Window& w;
    MoJuWizard& win;
    // Calls `see` with each screen shown.
    void each(const std::function<void(int page, QWidget* screen)>& see)
    {
        win.indexButton->SetShowFlag(true);
        win.indexButton->ShowHide(1);
        see(HelpPages::kSidePanelPage, win.indexButton);
        win.indexButton->SetShowFlag(false);
        win.indexButton->ShowHide(1);

        win.userLevel = UserLevel::Advanced;
        UiHost::setUserLevel(UserLevel::Advanced);
        win.SlotSystemPara();
        auto* settings = qobject_cast<WizardParaWidget*>(win.wizardParaWidget);
        QVERIFY(settings && settings->isVisible());
        settings->cntNetShown = true;
        for (int page = SettingsPage::Common; page <= SettingsPage::Record; ++page) {
            settings->curPage = page;
            settings->DoChangePage();
            see(HelpPages::settingsPage(page), settings);
        }
        settings->ioWidget->show();
        settings->ioWidget->raise();
        see(HelpPages::kIoAssignmentPage, settings->ioWidget);
        settings->ioWidget->hide();
        settings->hide();

        DrawROIWidget& p = w.panel();
        win.SlotAdjustArea();
        see(HelpPages::kSetupPanelPage, &p);
        p.pageButton->click();
        see(HelpPages::kSetupPanelPage, &p);
        stageCycle(win.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::AlarmStop; });
        p.Reset(false);
        see(HelpPages::kAlarmPage, &p);
        stageCycle(win.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::Live; });
        p.hide();

        win.cameraRenumberingDialog()->show();
        see(HelpPages::kRenumberingPage, win.cameraRenumberingDialog());
        win.cameraRenumberingDialog()->hide();
        win.helpWidget->show();
        see(HelpPages::kHelpPage, win.helpWidget);
        win.helpWidget->hide();
    }
};

} // namespace

class TestScreenCaptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
    }
    void languages_data()
    {
        QTest::addColumn<int>("lan");
        QTest::addColumn<int>("type");
        QTest::newRow("zh") << 0 << 0;
        QTest::newRow("en") << 1 << 0;
        QTest::newRow("zh multi-detection") << 0 << 4;
        QTest::newRow("en multi-detection") << 1 << 4;
    }
    void captionsReadWhole_data() { languages_data(); }
    void captionsReadWhole();
    void helpNamesEveryControl_data() { languages_data(); }
    void helpNamesEveryControl();

private:
    struct Screens : PanelRig::Screens {
        QWidget* settingsScreen(MoJuWizard* window) override { return new WizardParaWidget(window); }
    };
    // A window with every control a setting can show switched on.
    void walk(int lan, int type, const std::function<void(int page, QWidget* screen)>& see)
    {
        PanelRig::Window w(2);
        Screens screens;
        ScreenFactory::install(&screens);
        w.parameters([&](WizardPara& p) {
            p.enableFirstDetect = 1;
            p.showManualSnapshot = 1;
            p.showFactoryParams = 1;
            p.cntNetEnable = 1;
            p.screenSound = 1;
            p.machineType = type;
            p.machineTypePending = type;
            p.multiDetectCount = type == 4 ? 8 : 2;
            gLan = lan;
        });
        Skin::loadSkin();
        MoJuWizard& win = w.run();
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        Walk{w, win}.each(see);
    }
};

void TestScreenCaptions::captionsReadWhole()
{
    QFETCH(int, lan);
    QFETCH(int, type);
    QStringList cut, lost;
    walk(lan, type, [&](int page, QWidget* screen) {
        for (const Caption& c : captionsOf(screen)) {
            if (!c.fit.cut)
                continue;
            const QString line = QStringLiteral("page %1: \"%2\" as \"%3\"").arg(page).arg(c.text.simplified(),
                                                                                       QString(c.fit.text).replace('\n', '|'));
            cut << line;
            if (c.fit.noRoom)
                cut.last() += QStringLiteral(" (no room for a word)");
            else if (!CaptionFit::keepsFirstWord(c.text, c.fit.text))
                lost << line;
        }
    });
    cut.removeDuplicates();
    lost.removeDuplicates();
    qInfo("%d x %d: %lld captions cut", gShowW, gShowH, qlonglong(cut.size()));
    for (const QString& c : cut)
        qInfo("cut: %s", qPrintable(c));
    QVERIFY2(lost.isEmpty(), qPrintable("first word lost: " + lost.join("; ")));
}

void TestScreenCaptions::helpNamesEveryControl()
{
    QFETCH(int, lan);
    QFETCH(int, type);
    QStringList missing;
    walk(lan, type, [&](int page, QWidget* screen) {
        const QStringList named = HelpPages::captions(page, lan);
        for (const Caption& c : captionsOf(screen, false)) {
            const QString t = c.text.simplified();
            if (!named.contains(t))
                missing << QStringLiteral("page %1 \"%2\": \"%3\"").arg(page).arg(HelpPages::title(page, lan), t);
        }
        if (auto* s = qobject_cast<WizardParaWidget*>(screen))
            QCOMPARE(HelpPages::title(page, lan), LanStr(WizardParaWidget::titleEntry(s->curPage)).simplified());
    });
    missing.removeDuplicates();
    for (const QString& m : missing)
        qInfo("not on its help page: %s", qPrintable(m));
    QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + " captions not on their help page"));
}

QTEST_MAIN(TestScreenCaptions)
#include "tst_screencaptions.moc"

// Pictures of every dialog of the settings screens on both screen sizes and
// in both languages, written under $MM_BUILD_DIR/screenshots/settings/ for
// a person to look at. The test also checks what a picture would show
// wrong: a child standing outside its dialog or a dialog larger than the
// screen.

#include "base/globals.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "settings/customionamewidget.h"
#include "settings/helppages.h"
#include "settings/helpwidget.h"
#include "settings/iowidget.h"
#include "settings/longwork.h"
#include "settings/widgetchangecamera.h"
#include "store/wizardpara.h"
#include "ui/skin.h"

#include <QDir>
#include <QPainter>
#include <QtTest>
#include <functional>
#include <memory>

class TestDialogScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogs_data();
    void dialogs();

private:
    std::unique_ptr<TestFolder> folder;
    QString outDir;
};

using Factory = std::function<QWidget*(QWidget* host)>;
Q_DECLARE_METATYPE(Factory)

void TestDialogScreenshots::initTestCase()
{
    folder = std::make_unique<TestFolder>();
    QVERIFY(Skin::writeSkinImages(folder->file("images")));
    outDir = QDir(qEnvironmentVariable("MM_BUILD_DIR", QDir::tempPath())).filePath("screenshots/settings");
    QVERIFY(QDir().mkpath(outDir));
    FillTextTable();
    gpWPara = new WizardPara;
    gpWParaBak = new WizardPara;
    QVERIFY(HelpPages::write(folder->path()));
}

void TestDialogScreenshots::dialogs_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("lan");
    const QList<QPair<const char*, Factory>> all = {
        {"iowidget", [](QWidget* host) -> QWidget* {
             gpWPara->multiDetectCount = 8;
             for (int d = 0; d < 8; ++d)
                 gpWPara->detectRow[d] = d / 2;
             for (int k = 0; k < 8; ++k)
                 gpWPara->outputFunction[k] = 13 - k;
             auto* w = new IOWidget(host);
             w->show();
             return w;
         }},
        {"widgetchangecamera_8", [](QWidget* host) -> QWidget* {
             numCamera = 8;
             auto* w = new WidgetChangeCamera(host);
             w->show();
             return w;
         }},
        {"widgetchangecamera_3", [](QWidget* host) -> QWidget* {
             numCamera = 3;
             auto* w = new WidgetChangeCamera(host);
             w->show();
             return w;
         }},
        {"longwork", [](QWidget* host) -> QWidget* {
             auto* w = new LongWork(host);
             w->report(2, 5);
             w->show();
             return w;
         }},
        {"customionamewidget", [](QWidget* host) -> QWidget* {
             auto* io = new IOWidget(host);
             auto* w = new CustomIONameWidget(host, io);
             w->init();
             w->show();
             return w;
         }},
    };
    // Every help page, as the viewer shows it.
    QList<QPair<QByteArray, Factory>> shots(all.begin(), all.end());
    for (int page = 0; page < HelpPages::kPageCount; ++page)
        shots.append({QByteArray("helpwidget_page") + QByteArray::number(page), [page](QWidget* host) -> QWidget* {
                          auto* w = new HelpWidget(host);
                          gHelpC = page;
                          w->show();
                          return w;
                      }});
    for (const auto& d : shots)
        for (const QSize s : {QSize(1024, 768), QSize(1920, 1080)})
            for (int lan : {0, 1})
                QTest::addRow("%s_%dx%d_%s", d.first.constData(), s.width(), s.height(), lan ? "en" : "zh")
                    << d.second << s.width() << s.height() << lan;
}

void TestDialogScreenshots::dialogs()
{
    QFETCH(Factory, make);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, lan);
    gShowW = w;
    gShowH = h;
    gLan = lan;
    Skin::loadSkin();
    QWidget host;
    host.setGeometry(0, 0, w, h);
    // Dark behind the dialog as the main window is; a palette, not a style
    // sheet, so that the dialog's own widgets are drawn as on the device.
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x28, 0x30));
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    host.show();
    QWidget* dlg = make(&host);
    QCoreApplication::processEvents();
    QVERIFY(dlg->width() <= w && dlg->height() <= h);
    QVERIFY(QRect(0, 0, w, h).contains(dlg->geometry()));
    for (QWidget* c : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->isVisibleTo(dlg) && !c->inherits("QMenu") && c->isWindow() == false)
            QVERIFY2(dlg->rect().contains(c->geometry()), qPrintable(c->metaObject()->className()));
    }
    const QString name = QString::fromLatin1(QTest::currentDataTag()) + ".png";
    QPixmap shot = host.grab();
    if (dlg->isWindow()) {
        // A dialog window of its own is drawn where it stands on the screen.
        QPainter p(&shot);
        p.drawPixmap(dlg->pos() - host.pos(), dlg->grab());
    }
    QVERIFY(shot.save(QDir(outDir).filePath(name)));
}

QTEST_MAIN(TestDialogScreenshots)
#include "tst_dialogscreenshots.moc"

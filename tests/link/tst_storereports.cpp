// What the stores saved reaches the link: the link's StoreHost sends the
// ROI report of every detection a camera's store wrote, once the save is in
// the table, and only with the link on, its server open and a relay connected.

#include "base/globals.h"
#include "common/roitables.h"
#include "common/testfolder.h"
#include "link/linkhost.h"
#include "link/network.h"
#include "link/storereports.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The camera views as the link reads them.
struct TestWindow : LinkHost {
    std::function<const CammerSingleton*(int)> store;
    const CammerSingleton* appliedStore(int camera) const override { return store ? store(camera) : nullptr; }
};

} // namespace

class TestStoreReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    StoreReports m_reports;

private slots:
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        gImageW = 1280;
        gImageH = 1024;
        StoreHost::install(&m_reports);
    }
    void cleanup()
    {
        StoreHost::install(nullptr);
        QSqlDatabase::removeDatabase(QStringLiteral("tst"));
        m_folder.reset();
    }

    void savingReportsEveryDetection_data()
    {
        QTest::addColumn<int>("linkSwitch");
        QTest::addColumn<bool>("serverOpen");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("reports");
        QTest::newRow("link off") << 0 << true << true << 0;
        QTest::newRow("no relay connected") << 1 << true << false << 0;
        QTest::newRow("server closed") << 1 << false << true << 0;
        QTest::newRow("connected relay") << 1 << true << true << 8;
    }
    void savingReportsEveryDetection()
    {
        QFETCH(int, linkSwitch);
        QFETCH(bool, serverOpen);
        QFETCH(bool, connected);
        QFETCH(int, reports);
        writeTable(emptyDetections(), 3);
        auto s = std::make_unique<CammerSingleton>(3);
        s->roiCount[2] = 1;
        s->SetDefaultRoi(2, 0);

        auto params = std::make_unique<WizardPara>();
        params->cntNetEnable = linkSwitch;
        auto net = std::make_unique<CNT_Net>();
        TestWindow window;
        net->serverOpen = serverOpen;
        net->connected = connected;
        // Each report takes the camera's applied store once; the rows of the
        // detection must be written by then.
        QList<int> cameras;
        QList<int> rowsWritten;
        window.store = [&](int camera) -> const CammerSingleton* {
            cameras << camera;
            rowsWritten << readTable(3).size();
            return s.get();
        };
        gpWPara = params.get();
        gpNet = net.get();
        LinkHost::install(&window);
        s->SaveDatatoFile();
        LinkHost::install(nullptr);
        gpNet = nullptr;
        gpWPara = nullptr;

        QCOMPARE(cameras, QList<int>(reports, 3));
        if (reports) // the save is one transaction: reported once it is in the table whole
            QCOMPARE(rowsWritten, QList<int>(8, 9));
        QCOMPARE(readTable(3).value(QStringLiteral("ROI2-0")), kDefaultRow);
    }

};

QTEST_GUILESS_MAIN(TestStoreReports)
#include "tst_storereports.moc"

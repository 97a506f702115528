// The picture files of a camera view: templates and ignore masks written in
// their formats and reported to the link, test images of another geometry
// (or none) refused with a log line and frames of another geometry with a
// record line, result pictures rendered, stamped and written by the writer
// thread into their folders within their limits, and the writer never
// holding up the caller.

#include "tst_camerarig.h"

#include "base/devicesettings.h"
#include "base/texttable.h"
#include "common/logcapture.h"
#include "link/network.h"
#include "store/cammersingleton.h"
#include "vision/resultimages.h"
#include "vision/savefialimagethread.h"
#include "vision/viewresulthost.h"
#include "vision/imaging/transformimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

class ResultHost : public ViewResultHost
{
public:
    int state[8][8] = {};
    bool door = false;
    int imageSaveState(int c, int d) const override { return state[c][d]; }
    void setImageSaveState(int c, int d, int s) override { state[c][d] = s; }
    bool doorTrigger() const override { return door; }
};

QStringList jpgs(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

QStringList waitingPictures(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral("*.jpg.waiting")}, QDir::Files, QDir::Name);
}

// A picture carries red text right of the result's "NG", where the stamp
// of the way an alarm was cleared goes (top line 80 on a wide screen).
bool stamped(const QImage& picture)
{
    for (int y = 50; y < 85 && y < picture.height(); ++y)
        for (int x = 120; x < 400 && x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 120 && c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                return true;
        }
    return false;
}

// The data-system link switched on in PARAM.db and listening on a free
// loopback port, as the link server reads it at start.
struct LinkOn {
    LinkOn()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QFile ini(QStringLiteral("device.ini"));
        ini.open(QIODevice::Append);
        ini.write(QStringLiteral("\n[link]\nport=%1\n").arg(port).toUtf8());
        ini.close();
        DeviceSettings::reload();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("switch"));
            db.setDatabaseName(QStringLiteral("PARAM.db"));
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("create table sysparam (name text, value text)"));
            q.exec(QStringLiteral("insert into sysparam values ('CntNet', '1')"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("switch"));
        net = std::make_unique<CNT_Net>();
        gpNet = net.get();
    }
    ~LinkOn()
    {
        gpNet = nullptr;
        net.reset();
    }
    // Switch, server and relay as the case asks; the writer thread reads
    // the switch as last saved.
    void set(bool enabled, bool open, bool connected)
    {
        gpWPara->cntNetEnable = enabled ? 1 : 0;
        gpWPara->SaveDatatoFile();
        net->serverOpen = open;
        net->connected = connected;
    }
    std::unique_ptr<CNT_Net> net;
};

} // namespace

class TestImageFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<CameraRig> m_rig;
    ResultHost m_host;
    CammerWidget* v = nullptr;

    // One camera view over a w x h frame on a screen of twice its size.
    void makeView(bool colour, int w = 64, int h = 48)
    {
        m_rig = std::make_unique<CameraRig>(QByteArray());
        CameraRig::setGeometry(w, h, colour);
        gShowW = 2 * w;
        gShowH = 2 * h;
        gShowAW = 2.0f;
        gShowAH = 2.0f;
        gTempNum = 2;
        gDNum = 2;
        m_rig->build(1);
        numCamera = 1;
        v = m_rig->view(0);
    }

    // A result picture requested for camera 0, detection d.
    void request(int d, int which)
    {
        v->SaveFailImage(d, which);
        SaveFialImageThread::RequestSave(0, d, which);
    }

private slots:
    void init()
    {
        FillTextTable();
        ViewResultHost::install(&m_host);
        m_host = ResultHost();
        SaveFialImageThread::tuning() = SaveFialImageThread::Tuning{0, 0, 0, {}};
        gPicNumNG = 10;
        gPicNumOK = 10;
    }
    void cleanup()
    {
        SaveFialImageThread::ReleaseFailImages();
        SaveFialImageThread::tuning() = SaveFialImageThread::Tuning();
        ViewResultHost::install(nullptr);
        v = nullptr;
        m_rig.reset();
    }

    void reTrainImageBecomesTemplate_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::newRow("gray: 8-bit indexed, gray table") << false;
        QTest::newRow("colour: 32-bit") << true;
    }
    void reTrainImageBecomesTemplate()
    {
        QFETCH(bool, colour);
        makeView(colour);
        for (int i = 0; i < gColorLen; ++i)
            v->pWorkBuf[i] = (i % 4 == 3) ? 255 : 77;
        v->SaveReTrainImage(1);
        QCOMPARE(std::memcmp(v->pAlignBuf, v->pWorkBuf, size_t(gColorLen)), 0);
        QCOMPARE(std::memcmp(v->pTemplate[1][0], v->pWorkBuf, size_t(gColorLen)), 0);
        QCOMPARE(std::memcmp(v->pViewBuf, v->pWorkBuf, size_t(gColorLen)), 0);

        const QImage file(QStringLiteral("cammer12/template0.bmp"));
        QCOMPARE(file.size(), QSize(64, 48));
        QCOMPARE(file.depth(), colour ? 32 : 8);
        if (!colour) {
            QCOMPARE(file.colorCount(), 256);
            QCOMPARE(file.color(200), qRgb(200, 200, 200));
        }
        QCOMPARE(qRed(file.pixel(10, 10)), 77);
        // And loads back as the base template.
        std::memset(v->pTemplate[1][0], 0, size_t(gColorLen));
        v->LoadTemplates(1);
        QCOMPARE(int(v->pTemplate[1][0][gColorLen - 2]), 77);
        QVERIFY(!QFile::exists(QStringLiteral("cammer12/template0.bmp.tmp")));
    }

    void emptySlotIsNotWritten()
    {
        makeView(false);
        QVERIFY(!v->SaveTemplate(0, 1));
        QVERIFY(!QFile::exists(QStringLiteral("cammer11/template1.bmp")));
    }

    void ignoreMaskRoundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("8-bit of the frame size") << int(QImage::Format_Indexed8) << 64 << true;
        QTest::newRow("other size") << int(QImage::Format_Indexed8) << 60 << false;
        QTest::newRow("32-bit") << int(QImage::Format_RGB32) << 64 << false;
    }
    void ignoreMaskRoundTrip()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(bool, loaded);
        makeView(false);
        writeImage(QStringLiteral("cammer11/ignorepoint.bmp"), width, 48, QImage::Format(format), 255);
        v->LoadIgnorePoint();
        QCOMPARE(int(v->pIgnoreMask[0][100]), loaded ? 255 : 0);

        std::memset(v->pIgnoreMask[0], 0, size_t(gImageLen));
        v->pIgnoreMask[0][5 * 64 + 7] = 255;
        QVERIFY(v->SaveIgnorePoint(0));
        const QImage file(QStringLiteral("cammer11/ignorepoint.bmp"));
        QCOMPARE(file.format(), QImage::Format_Indexed8);
        QCOMPARE(file.size(), QSize(64, 48));
        QCOMPARE(file.pixelIndex(7, 5), 255);
        QCOMPARE(file.pixelIndex(8, 5), 0);
    }

    void testImageOfAnotherGeometryRefused_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("taken");
        const int gray = QImage::Format_Indexed8, rgb32 = QImage::Format_RGB32;
        QTest::newRow("gray fits") << false << QSize(64, 48) << gray << true;
        QTest::newRow("gray, other size") << false << QSize(64, 40) << gray << false;
        QTest::newRow("gray mode, colour file") << false << QSize(64, 48) << rgb32 << false;
        QTest::newRow("colour fits") << true << QSize(64, 48) << rgb32 << true;
        QTest::newRow("colour mode, 8-bit file") << true << QSize(64, 48) << gray << false;
        QTest::newRow("colour, larger") << true << QSize(128, 48) << rgb32 << false;
        QTest::newRow("no such file") << false << QSize() << gray << false;
    }
    void testImageOfAnotherGeometryRefused()
    {
        QFETCH(bool, colour);
        QFETCH(QSize, size);
        QFETCH(int, format);
        QFETCH(bool, taken);
        makeView(colour);
        if (size.isValid())
            writeImage(QStringLiteral("test.bmp"), size.width(), size.height(), QImage::Format(format), 99);
        std::memset(v->pWorkBuf, 5, size_t(gColorLen));
        RecordLines record;
        LogCapture log;
        QCOMPARE(v->LoadTestImage(QStringLiteral("test.bmp")), taken);
        QCOMPARE(int(v->pWorkBuf[gColorLen - 2]), taken ? 99 : 5);
        // A refused image is the log's, never the operation record's.
        QCOMPARE(record.lines, QStringList());
        QCOMPARE(log.matching(QStringLiteral("test.bmp")).size(), taken ? 0 : 1);
    }

    void frameOfAnotherSizeRecordedOnce()
    {
        makeView(false);
        RecordLines record;
        v->DropFrame(32, 24, 768);
        v->DropFrame(32, 24, 768);
        QTRY_COMPARE(record.lines.size(), 1);
        QVERIFY(record.lines.first().contains(QStringLiteral("32 x 24")));
        QCOMPARE(v->droppedFrames.load(), 2);
    }

    // Outlines and labels of every kind land in image pixels: the view's
    // shapes are kept in view pixels at twice the frame size.
    void resultPictureDrawnInImagePixels()
    {
        makeView(false, 256, 192);
        CammerSingleton& s = *v->pSingleton;
        s.roiCount[0] = 2;
        const QPoint pts[3] = {QPoint(200, 300), QPoint(400, 300), QPoint(400, 360)};
        s.roiPolygon[0][0] = RePolygon(3, pts);
        s.roiKind[0][0] = RoiKind::Polygon;
        s.roiRect[0][1].rect = QRect(QPoint(20, 200), QPoint(100, 280));
        s.roiKind[0][1] = RoiKind::Rect;
        v->roiOk[0][0] = true;
        v->roiOk[0][1] = false;
        v->SaveFailImage(0, 0);
        const QImage p = SaveFialImageThread::FailImage(0, 0, 0);
        QCOMPARE(p.size(), QSize(256, 192));
        const auto green = [&](int x, int y) { return qGreen(p.pixel(x, y)) > 150 && qRed(p.pixel(x, y)) < 80; };
        const auto red = [&](int x, int y) { return qRed(p.pixel(x, y)) > 150 && qGreen(p.pixel(x, y)) < 80; };
        QVERIFY(green(150, 150)); // polygon's top edge at image y 150
        QVERIFY(red(30, 100));    // rectangle's top edge at image y 100
        QVERIFY(red(10, 120));    // its left edge at image x 10
        QVERIFY(!green(220, 190)); // where view pixels would have put the polygon's corner
        QVERIFY(!SaveFialImageThread::SavePending(0, 0, 0)); // requesting is the caller's
    }

    // The result picture shows the whole aligned frame, also where the
    // engine aligned only its regions so far.
    void resultPictureOfTheWholeAlignedFrame()
    {
        makeView(false, 256, 192);
        cv::Mat work(192, 256, CV_8UC1, v->pWorkBuf), aligned(192, 256, CV_8UC1, v->pAlignBuf);
        cv::randu(work, 0, 256);
        cv::Mat whole = aligned.clone();
        QVERIFY(TransformImage(work, whole, {6.5, -4.0}, {128, 96}, 7.0));
        QVERIFY(v->alignment.begin(work, aligned, {6.5, -4.0}, {128, 96}, 7.0));
        v->alignment.ensure(cv::Rect(100, 80, 20, 20));
        v->SaveFailImage(0, 0);
        const QImage p = SaveFialImageThread::FailImage(0, 0, 0);
        const int top = ResultImages::TopLine(gShowW) + 40; // below the title lines
        int off = 0;
        for (int y = top; y < 192; ++y)
            for (int x = 0; x < 256; ++x)
                off += qGray(p.pixel(x, y)) != whole.at<uchar>(y, x);
        QCOMPARE(off, 0);
    }

    void clearMethodStamp_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("next");
        QTest::newRow("don't detect") << 4 << 9;
        QTest::newRow("re-detected") << 7 << 8;
        QTest::newRow("OK re-detection") << 8 << 10;
        QTest::newRow("waiting for the operator: untouched") << 3 << 3;
    }
    void clearMethodStamp()
    {
        QFETCH(int, state);
        QFETCH(int, next);
        makeView(false, 256, 192);
        v->SaveFailImage(1, 0);
        const QImage before = SaveFialImageThread::FailImage(0, 1, 0);
        m_host.state[0][1] = state;
        v->UpdateFailImage(1, 0);
        QCOMPARE(m_host.state[0][1], next);
        QCOMPARE(SaveFialImageThread::FailImage(0, 1, 0) == before, state == next);
    }

    void writerFolders_data()
    {
        QTest::addColumn<bool>("ng");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("inNg");
        QTest::addColumn<int>("inOk");
        QTest::addColumn<bool>("together"); // both asked in one request
        QTest::newRow("NG alone") << true << false << 1 << 0 << false;
        QTest::newRow("OK alone") << false << true << 0 << 1 << false;
        QTest::newRow("NG and its OK re-detection: both beside each other") << true << true << 2 << 0 << false;
        QTest::newRow("the pair in one request") << true << true << 2 << 0 << true;
        QTest::newRow("the pair asked, only NG rendered") << true << false << 1 << 0 << true;
    }
    void writerFolders()
    {
        QFETCH(bool, ng);
        QFETCH(bool, ok);
        QFETCH(int, inNg);
        QFETCH(int, inOk);
        QFETCH(bool, together);
        makeView(false);
        if (together) {
            for (int which : {0, 1})
                if (which == 0 ? ng : ok)
                    v->SaveFailImage(1, which);
            SaveFialImageThread::RequestSavePair(0, 1);
        } else {
            if (ng)
                request(1, 0);
            if (ok)
                request(1, 1);
        }
        SaveFialImageThread writer;
        QVERIFY(writer.Pass());
        const QStringList ngFiles = jpgs(ResultImages::Folder(0, 1, 0));
        QCOMPARE(ngFiles.size(), inNg);
        QCOMPARE(jpgs(ResultImages::Folder(0, 1, 1)).size(), inOk);
        for (const QString& f : ngFiles + jpgs(ResultImages::Folder(0, 1, 1))) {
            QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d(_1)?\\.jpg$"))
                        .match(f)
                        .hasMatch());
        }
        const QImage written(ResultImages::Folder(0, 1, inNg ? 0 : 1) + QLatin1Char('/') +
                             (inNg ? ngFiles.first() : jpgs(ResultImages::Folder(0, 1, 1)).first()));
        QCOMPARE(written.size(), QSize(64, 48));
        QVERIFY(!SaveFialImageThread::SavePending(0, 1, 0));
        QVERIFY(!SaveFialImageThread::SavePending(0, 1, 1));
        QVERIFY(!writer.Pass()); // each request is written once
    }

    void twoResultsInOneSecondBothKept()
    {
        makeView(false);
        SaveFialImageThread writer;
        for (int i = 0; i < 3; ++i) {
            request(0, 0);
            QVERIFY(writer.Pass());
        }
        // Unless the second turned meanwhile, the later names carry a suffix.
        QCOMPARE(jpgs(ResultImages::Folder(0, 0, 0)).size(), 3);
        QCOMPARE(writer.written(), quint64(3));
    }

    void retention_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("kept");
        QTest::newRow("three of three: the oldest goes") << 3 << 3 << 3;
        QTest::newRow("room left") << 3 << 1 << 2;
        QTest::newRow("over the limit") << 2 << 5 << 2;
        QTest::newRow("limit 0 writes nothing") << 0 << 2 << 2;
    }
    void retention()
    {
        QFETCH(int, limit);
        QFETCH(int, existing);
        QFETCH(int, kept);
        makeView(false);
        gPicNumNG = limit;
        const QString folder = ResultImages::Folder(0, 0, 0);
        QDir().mkpath(folder);
        // Old pictures, file i written i hours ago.
        for (int i = 0; i < existing; ++i) {
            QFile f(folder + QStringLiteral("/old%1.jpg").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.flush(); // the time is set after the last write
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * (i + 1)),
                                  QFileDevice::FileModificationTime));
        }
        request(0, 0);
        SaveFialImageThread writer;
        QCOMPARE(writer.Pass(), limit > 0);
        const QStringList after = jpgs(folder);
        QCOMPARE(after.size(), kept);
        if (limit == 0)
            return;
        // The new one is there, the oldest went first.
        QCOMPARE(after.filter(QStringLiteral("old")).size(), kept - 1);
        for (int i = 0; i < kept - 1; ++i)
            QVERIFY(after.contains(QStringLiteral("old%1.jpg").arg(i)));
    }

    // A write that fails (the disk full in the middle of the file, the name
    // taken) leaves the folder as it was: the old pictures at the limit are
    // all kept and no empty or cut picture stays. Once the write succeeds
    // the oldest goes.
    void failedWriteKeepsTheFolder_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("disk full during the write") << "full";
        QTest::newRow("name taken by a folder") << "taken";
    }
    void failedWriteKeepsTheFolder()
    {
        QFETCH(QString, fault);
        makeView(false);
        gPicNumNG = 3;
        const QString folder = ResultImages::Folder(0, 0, 0);
        QDir().mkpath(folder);
        for (int i = 0; i < 3; ++i) {
            QFile f(folder + QStringLiteral("/old%1.jpg").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.flush();
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * (i + 1)),
                                  QFileDevice::FileModificationTime));
        }
        struct rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, SIG_IGN);
        SaveFialImageThread::tuning().beforeWrite = [&](const QString& path) {
            if (fault == "full") {
                // Files stop growing at 100 bytes, as a full disk does.
                struct rlimit small = before;
                small.rlim_cur = 100;
                setrlimit(RLIMIT_FSIZE, &small);
            } else {
                QDir().mkpath(path + "/inside");
            }
        };
        request(0, 0);
        SaveFialImageThread writer;
        QVERIFY(writer.Pass());
        setrlimit(RLIMIT_FSIZE, &before);
        QCOMPARE(writer.written(), quint64(0));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"old0.jpg", "old1.jpg", "old2.jpg"}));

        SaveFialImageThread::tuning().beforeWrite = nullptr;
        request(0, 0);
        QVERIFY(writer.Pass());
        QCOMPARE(writer.written(), quint64(1));
        const QStringList after = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(after.size(), 3);
        QVERIFY(after.contains("old0.jpg") && after.contains("old1.jpg") && !after.contains("old2.jpg"));
        for (const QString& f : after)
            QVERIFY2(QFileInfo(folder + '/' + f).size() > 0, qPrintable(f));
    }

    // A picture cut off by an end in the middle of its write is not left
    // beside the folder's pictures.
    void partialWriteOfAnEarlierRunRemoved()
    {
        makeView(false);
        const QString folder = ResultImages::Folder(0, 0, 0);
        QDir().mkpath(folder);
        QFile cut(folder + "/2026-12-24_10.00.00.jpg.tmp");
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.close();
        request(0, 0);
        SaveFialImageThread writer;
        QVERIFY(writer.Pass());
        const QStringList after = QDir(folder).entryList(QDir::Files);
        QCOMPARE(after.size(), 1);
        QVERIFY(after.first().endsWith(".jpg"));
    }

    // An alarm stop's NG picture is kept on disk at once, stamped as not
    // lifted, beside the NG folder's pictures; the lift's picture takes its
    // place; one still waiting when the writer starts again joins the folder
    // as it is; a second stop of the same camera and detection before the
    // first was lifted (its picture left behind) lets the first join too.
    void waitingPicture_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("pictures"); // in the NG folder
        QTest::addColumn<int>("waiting");  // beside them
        QTest::addColumn<bool>("stamp");   // the newest picture in the folder is stamped "not lifted"
        QTest::newRow("lifted") << "lift" << 1 << 0 << false;
        QTest::newRow("lifted before the writer kept it") << "lift at once" << 1 << 0 << false;
        QTest::newRow("not lifted: the next start") << "next start" << 1 << 0 << true;
        QTest::newRow("a second stop") << "stop" << 1 << 1 << true;
    }
    void waitingPicture()
    {
        QFETCH(QString, then);
        QFETCH(int, pictures);
        QFETCH(int, waiting);
        QFETCH(bool, stamp);
        makeView(false, 640, 480);
        const QString folder = ResultImages::Folder(0, 1, 0);
        auto writer = std::make_unique<SaveFialImageThread>();
        v->SaveFailImage(1, 0);
        SaveFialImageThread::RequestWaiting(0, 1);
        if (then == "lift at once")
            request(1, 0);
        QVERIFY(writer->Pass());
        if (then != "lift at once") {
            QCOMPARE(waitingPictures(folder).size(), 1);
            QVERIFY(jpgs(folder).isEmpty());
            QVERIFY(stamped(QImage(folder + '/' + waitingPictures(folder).first(), "JPG")));
            QVERIFY(SaveFialImageThread::FlushWaiting(0));
        }
        if (then == "lift") {
            request(1, 0);
            QVERIFY(writer->Pass());
        } else if (then == "next start") {
            writer = std::make_unique<SaveFialImageThread>();
            writer->TakeWaiting();
        } else if (then == "stop") {
            v->SaveFailImage(1, 0);
            SaveFialImageThread::RequestWaiting(0, 1);
            QVERIFY(writer->Pass());
        }
        QCOMPARE(jpgs(folder).size(), pictures);
        QCOMPARE(waitingPictures(folder).size(), waiting);
        QVERIFY(QDir(folder).entryList(QStringList{"*.tmp"}, QDir::Files).isEmpty());
        QCOMPARE(stamped(QImage(folder + '/' + jpgs(folder).last(), "JPG")), stamp);
    }

    // A picture that joins its folder at the start is reported to the link
    // as every alarm picture, once the relay is connected.
    void joinedPictureReportedOnceConnected()
    {
        makeView(false);
        LinkOn link;
        link.set(true, true, false);
        {
            SaveFialImageThread before;
            v->SaveFailImage(0, 0);
            SaveFialImageThread::RequestWaiting(0, 0);
            QVERIFY(before.Pass());
        }
        const int queued = link.net->queuedCount();
        SaveFialImageThread::tuning().idleMs = 5;
        SaveFialImageThread writer;
        writer.start();
        QTRY_COMPARE(jpgs(ResultImages::Folder(0, 0, 0)).size(), 1);
        QTest::qWait(50);
        QCOMPARE(link.net->queuedCount(), queued);
        link.net->connected = true;
        QTRY_COMPARE(link.net->queuedCount() - queued, 2);
        QTest::qWait(50);
        QCOMPARE(link.net->queuedCount() - queued, 2);
        link.set(false, false, false);
    }

    void linkReports_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("reports");
        QTest::newRow("link off") << false << true << true << 0;
        QTest::newRow("server closed") << true << false << true << 0;
        QTest::newRow("no relay") << true << true << false << 0;
        QTest::newRow("relay connected") << true << true << true << 1;
    }
    void linkReports()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, open);
        QFETCH(bool, connected);
        QFETCH(int, reports);
        makeView(false);
        LinkOn link;
        link.set(enabled, open, connected);
        int before = link.net->queuedCount();
        v->SaveIgnorePoint(0);
        QCOMPARE(link.net->queuedCount() - before, reports);
        before = link.net->queuedCount();
        for (int i = 0; i < gColorLen; ++i)
            v->pWorkBuf[i] = 1;
        v->SaveReTrainImage(0);
        QCOMPARE(link.net->queuedCount() - before, reports);
        before = link.net->queuedCount();
        // The writer on its own thread hands its reports over to the link's:
        // the saved NG picture and the statistics that follow it.
        request(0, 0);
        SaveFialImageThread::tuning().idleMs = 5;
        SaveFialImageThread writer;
        writer.start();
        QTRY_COMPARE(writer.written(), quint64(1));
        QTRY_COMPARE(link.net->queuedCount() - before, 2 * reports);
        QTest::qWait(20);
        QCOMPARE(link.net->queuedCount() - before, 2 * reports);
        link.set(false, false, false);
    }

    // The writer of the run takes its limits held to their range and
    // writes what is requested on its own.
    void startedWriter()
    {
        makeView(false);
        SaveFialImageThread::tuning().idleMs = 5;
        SaveFialImageThread::Start(20000, -1);
        QCOMPARE(gPicNumNG, 10000);
        QCOMPARE(gPicNumOK, 0);
        QVERIFY(gpSaveFialImageThread && gpSaveFialImageThread->isRunning());
        request(0, 1); // OK folder kept empty
        request(1, 0);
        QTRY_COMPARE(gpSaveFialImageThread->written(), quint64(1));
        QTRY_VERIFY(!SaveFialImageThread::SavePending(0, 0, 1));
        delete gpSaveFialImageThread;
        gpSaveFialImageThread = nullptr;
        QCOMPARE(jpgs(ResultImages::Folder(0, 1, 0)).size(), 1);
        QVERIFY(jpgs(ResultImages::Folder(0, 0, 1)).isEmpty());
    }

    // While the writer is held in a slow write, the GUI side renders and
    // queues the next picture without waiting; the writer takes it after.
    void callerNeverWaitsForAWrite()
    {
        makeView(false);
        QSemaphore entered, release;
        SaveFialImageThread::tuning().beforeWrite = [&](const QString&) {
            entered.release();
            release.acquire();
        };
        SaveFialImageThread writer;
        writer.start();
        request(0, 0);
        QVERIFY(entered.tryAcquire(1, 10000)); // the writer is inside its first write
        request(0, 0);                         // returns while that write is held
        QVERIFY(SaveFialImageThread::SavePending(0, 0, 0));
        release.release(2);
        QTRY_COMPARE(writer.written(), quint64(2));
        QVERIFY(!SaveFialImageThread::SavePending(0, 0, 0));
    }
};

QTEST_MAIN(TestImageFiles)
#include "tst_imagefiles.moc"

// The camera view object: complete whether its camera opened or not, its
// template slots and ignore masks loaded at start.

#include "tst_camerarig.h"

#include "base/texttable.h"
#include "common/recordlines.h"
#include "store/cammersingleton.h"
#include "ui/warnbox.h"
#include "vision/cammerrecongnize.h"

#include <QDir>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Everything the cycle and the engine use of a view is there.
void verifyComplete(CammerWidget* v)
{
    // Called for opened and failed cameras alike, so nothing here may depend on the camera itself.
    // A failing check returns from this helper only, and the calling test goes on.
    QVERIFY(v->pFrameBuf && v->pWorkBuf && v->pAlignBuf && v->pProcBuf && v->pViewBuf && v->pShowBuf);
    QVERIFY(v->pDefectMask && v->pSingleton && v->pSingletonEdit && v->pRecong && v->pAlarmTimer);
    QCOMPARE(v->showImage.size(), QSize(gImageW, gImageH));
    // The image must lie on pShowBuf itself and not hold a copy, or drawing into the buffer would
    // not show. constBits is used because bits could detach the image and return another address.
    QVERIFY(v->showImage.constBits() == v->pShowBuf);
    // These two buffers exist in colour mode only; in gray mode both pointers must be null.
    QCOMPARE(bool(v->pRgbBuf), gisColor);
    QCOMPARE(bool(v->pGrayBuf), gisColor);
    QVERIFY(v->resultOk);
    for (int d = 0; d < gDNum; ++d) {
        QVERIFY(v->pIgnoreMask[d]);
        QCOMPARE(int(v->pTemplate[d].size()), gTempNum);
        // Slot 0 is valid even without a template file, because the view fills it with a synthetic
        // template. That is why at least one valid template can be asked for below.
        QCOMPARE(v->templateValid[d][0], 1);
        QVERIFY(v->validTemplates[d] >= 1);
        for (int k = 0; k < 3; ++k)
            QVERIFY(v->pRecentNg[d][k]);
    }
    // A plain loop with a single QFAIL keeps the check quick over a whole frame of gImageLen
    // pixels.
    for (int i = 0; i < gImageLen; ++i)
        if (v->pDefectMask[i])
            QFAIL("defect mask not clear");
}

// Counts the warnings instead of showing them.
class CountingBox : public WarnBox
{
public:
    // Returns at once as if the user had confirmed. A real modal exec would wait for a click and
    // hang the test.
    int exec() override
    {
        ++shown;
        return QDialog::Accepted;
    }
    int shown = 0;
};

} // namespace

class TestCameraView : public QObject
{
    Q_OBJECT
private slots:
    void viewOfAFailedCameraIsComplete();
    void noCameraOpenedStillGivesCompleteViews();
    void templateSlots_data();
    void templateSlots();
    void syntheticBaseTemplate_data();
    void syntheticBaseTemplate();
    void ignoreMask();
    void scales();
    void storeFaultsAreWarned_data();
    void storeFaultsAreWarned();
};

void TestCameraView::viewOfAFailedCameraIsComplete()
{
    CameraRig rig(cameraIni("mindvision", 3, 320, 240, "fps=50\n"));
    // This is the second camera, view number 1. The failure is set before detection, so detection
    // has to cope with it as well.
    SimCamera::instance().setFailOpen(QStringLiteral("SN2000002"), true);
    // The steps of the set-up are done one by one: detection fills gImageW and gImageH,
    // setGeometry takes them over, and build sizes the buffers by them.
    CheckCameraID();
    // The failing camera is not the first, so detection still sees MindVision.
    CameraRig::setGeometry(gImageW, gImageH, false);
    rig.build(3);
    QCOMPARE(numCamera, 2);
    QVERIFY(gCameraOpen[0] && !gCameraOpen[1] && gCameraOpen[2]);
    for (int c = 0; c < 3; ++c)
        verifyComplete(rig.view(c));
    // The cycle may run the closed camera's view: align and inspect a frame.
    CammerWidget* v = rig.view(1);
    // No camera will ever fill this view, so the test writes the frame itself, gColorLen bytes of
    // gray 90, before aligning and inspecting. No regions are stored, so the result must stay OK.
    std::memset(v->pWorkBuf, 90, size_t(gColorLen));
    v->pRecong->ShapeMatch(0);
    v->pRecong->Run(0, 0);
    QVERIFY(v->resultOk);
    // A closed camera has no capture thread, and starting it must report failure.
    QVERIFY(!v->pCameraThread);
    QVERIFY(!v->CameraStart());
}

void TestCameraView::noCameraOpenedStillGivesCompleteViews()
{
    CameraRig rig(cameraIni("hikvision", 2, 320, 240));
    // Detection runs while the cameras still open, so the kind is known. They are made to fail
    // only afterwards, which leaves the opening in build as the step that goes wrong.
    CheckCameraID();
    CameraRig::setGeometry(gImageW, gImageH, true);
    for (int c = 0; c < 2; ++c)
        SimCamera::instance().setFailOpen(QStringLiteral("SN%1").arg(c + 1) + "00000" + QString::number(c + 1), true);
    // Eight views are asked for with two cameras present, so six of them have no device at all.
    // Colour mode makes verifyComplete demand the extra colour buffers too.
    rig.build(8);
    QCOMPARE(numCamera, 0);
    for (int c = 0; c < 8; ++c)
        verifyComplete(rig.view(c));
    QCOMPARE(MvSimLiveHandles(), 0);
}

void TestCameraView::templateSlots_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("valid");
    const int gray = QImage::Format_Indexed8, rgb32 = QImage::Format_RGB32, rgb24 = QImage::Format_RGB888;
    QTest::newRow("gray mode, 8-bit") << false << 0 << QSize(64, 48) << gray << true;
    QTest::newRow("gray mode, 8-bit in slot 1") << false << 1 << QSize(64, 48) << gray << true;
    // A file is taken only if its size equals the frame and its depth suits the mode: 8-bit for
    // gray, 24 or 32 bits for colour. The refused rows break one of these conditions at a time.
    QTest::newRow("gray mode, colour file") << false << 0 << QSize(64, 48) << rgb32 << false;
    QTest::newRow("gray mode, other size") << false << 0 << QSize(64, 40) << gray << false;
    QTest::newRow("colour mode, 32-bit") << true << 0 << QSize(64, 48) << rgb32 << true;
    QTest::newRow("colour mode, 24-bit file") << true << 1 << QSize(64, 48) << rgb24 << true;
    QTest::newRow("colour mode, 8-bit file") << true << 0 << QSize(64, 48) << gray << false;
}

void TestCameraView::templateSlots()
{
    QFETCH(bool, colour);
    QFETCH(int, slot);
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(bool, valid);
    CameraRig rig({});
    CheckCameraID();
    // Without a camera detection leaves 1920 x 1080, so the small frame is set after it. gTempNum
    // must also be set before build, which makes that many slots.
    CameraRig::setGeometry(64, 48, colour);
    gTempNum = 3;
    // Camera 2, detection 2: folder cammer22.
    writeImage(QStringLiteral("cammer22/template%1.bmp").arg(slot), size.width(), size.height(),
               QImage::Format(format), 77);
    rig.build(2);
    CammerWidget* v = rig.view(1);
    // Slot 0 stays valid even when its file is refused, since the synthetic template remains. A
    // refused file in another slot leaves that slot invalid.
    QCOMPARE(v->templateValid[1][size_t(slot)], valid || slot == 0 ? 1 : 0);
    // Slot 0 always counts; the file's slot counts once more when it is not slot 0.
    QCOMPARE(v->validTemplates[1], (valid && slot > 0) ? 2 : 1);
    const unsigned char* t = v->pTemplate[1][size_t(slot)];
    if (valid) {
        QCOMPARE(int(t[0]), 77);
        // Looks at the last pixel, to show that the file was copied to its end. In colour the
        // final byte is the unused fourth one of the pixel, so the byte before it is read: 12286
        // of 12288 for 64 x 48.
        QCOMPARE(int(t[gColorLen - (colour ? 2 : 1)]), 77);
    } else if (slot > 0) {
        QCOMPARE(int(t[gColorLen / 2]), 0);
    }
    // The other detection and camera keep the synthetic base template only.
    QCOMPARE(v->validTemplates[0], 1);
    QCOMPARE(rig.view(0)->validTemplates[1], 1);
}

void TestCameraView::syntheticBaseTemplate_data()
{
    QTest::addColumn<bool>("colour");
    QTest::addColumn<QSize>("frame");
    QTest::newRow("gray") << false << QSize(1920, 1080);
    QTest::newRow("colour, sizes not divisible by 4") << true << QSize(643, 482);
}

void TestCameraView::syntheticBaseTemplate()
{
    QFETCH(bool, colour);
    QFETCH(QSize, frame);
    CameraRig rig({});
    CheckCameraID();
    CameraRig::setGeometry(frame.width(), frame.height(), colour);
    gTempNum = 1;
    rig.build(1);
    CammerWidget* v = rig.view(0);
    QCOMPARE(v->validTemplates[0], 1);
    QCOMPARE(v->templateValid[0][0], 1);
    const int bpp = colour ? 4 : 1;
    const int w = gImageW, h = gImageH;
    const unsigned char* t = v->pTemplate[0][0];
    // Returns the gray value of a pixel, or -1 if its bytes differ. Since -1 equals neither 0 nor
    // 255, a tinted pixel fails whichever value is expected.
    auto px = [&](int x, int y) {
        const unsigned char* p = t + (size_t(y) * w + x) * bpp;
        for (int b = 1; b < bpp; ++b)
            if (p[b] != p[0])
                return -1;
        return int(p[0]);
    };
    // The quarter is rounded down before it is multiplied. For a width of 643 that gives 160 and
    // 480, whereas 3 * 643 / 4 would give 482 and miss the edge.
    const int x0 = w / 4, x1 = 3 * (w / 4), y0 = h / 4, y1 = 3 * (h / 4);
    // The white rectangle includes both corners, so (x0, y0) and (x1, y1) are 255 and the pixels
    // one step outside are 0.
    QCOMPARE(px(x0, y0), 255);
    QCOMPARE(px(x1, y1), 255);
    QCOMPARE(px(x0 - 1, y0), 0);
    QCOMPARE(px(x0, y0 - 1), 0);
    QCOMPARE(px(x1 + 1, y1), 0);
    QCOMPARE(px(x1, y1 + 1), 0);
    QCOMPARE(px(w / 2, h / 2), 255);
    QCOMPARE(px(0, 0), 0);
    QCOMPARE(px(w - 1, h - 1), 0);
}

void TestCameraView::ignoreMask()
{
    CameraRig rig({});
    CheckCameraID();
    CameraRig::setGeometry(64, 48, false);
    // Folder cammer11 is camera 1, detection 1, and cammer12 its detection 2. The second image is
    // only half as wide as the frame.
    writeImage(QStringLiteral("cammer11/ignorepoint.bmp"), 64, 48, QImage::Format_Indexed8, 255);
    writeImage(QStringLiteral("cammer12/ignorepoint.bmp"), 32, 48, QImage::Format_Indexed8, 255);
    rig.build(1);
    CammerWidget* v = rig.view(0);
    QCOMPARE(int(v->pIgnoreMask[0][0]), 255);
    QCOMPARE(int(v->pIgnoreMask[0][gImageLen - 1]), 255);
    QCOMPARE(int(v->pIgnoreMask[1][0]), 0); // other size: left clear
}

void TestCameraView::scales()
{
    CameraRig rig({});
    CheckCameraID();
    CameraRig::setGeometry(1280, 1024, false);
    // The display size has to be set before build, where the view works out its scales.
    gShowW = 1920;
    gShowH = 1080;
    rig.build(1);
    CammerWidget* v = rig.view(0);
    // 1920 / 1280 is 1.5 and 1080 / 1024 is 1.0546875. Both are exact in float, so they can be
    // compared without a tolerance.
    QCOMPARE(v->showScaleX, double(1920.0f / 1280.0f));
    QCOMPARE(v->showScaleY, double(1080.0f / 1024.0f));
    QCOMPARE(v->winScaleX, 1.0);
    // The order is show x, show y, window x, window y: the checks find the first value in
    // showScaleX and the fourth in winScaleY.
    v->SetShowAndWinScale(0.25f, 0.5f, 0.75f, 1.5f);
    QCOMPARE(v->showScaleX, 0.25);
    QCOMPARE(v->winScaleY, 1.5);
    QVERIFY(v->hasMouseTracking());
    QVERIFY(v->isHidden());
}

// Each fault of the stored regions is warned about once when the view loads
// its store: a detection row with a count out of range (the detection loads
// no ROI), a count above the rows there are, a missing table (made anew,
// with a record line naming the camera).
void TestCameraView::storeFaultsAreWarned_data()
{
    QTest::addColumn<QStringList>("detectRows"); // rows detect0..7 of cammer0; none: no table
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QStringList>("records");
    // The first number of a row is the detection's count of ROIs; with 0 there is nothing more to
    // load.
    const QStringList empty(8, "0 0 0 0 0 0 0 0 0");
    QStringList bad = empty;
    // 51 and -1 lie on either side of the permitted range. Each gives its own warning, hence two
    // boxes.
    bad[1] = "51 0 0 0 0 0 0 0 0";
    bad[4] = "-1 0 0 0 0 0 0 0 0";
    QTest::newRow("two bad counts") << bad << 2 << QStringList();
    QStringList above = empty;
    // A count of 3 is within range, but no ROI rows are stored for it. This warns once and the
    // count is kept.
    above[1] = "3 0 0 0 0 0 0 0 0";
    QTest::newRow("a count above its rows") << above << 1 << QStringList();
    QTest::newRow("table missing") << QStringList() << 1
                                   << QStringList{"Camera 1: ROI table cammer0 was missing, made anew without regions"};
    QTest::newRow("sound") << empty << 0 << QStringList();
}

void TestCameraView::storeFaultsAreWarned()
{
    QFETCH(QStringList, detectRows);
    QFETCH(int, boxes);
    QFETCH(QStringList, records);
    CameraRig rig(cameraIni("mindvision", 1, 320, 240));
    gLan = 1;
    FillTextTable();
    {
        // The connection lives in its own block: the database and query objects must be gone
        // before removeDatabase, or Qt reports the connection as still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table sysparam (name text, value text)")));
        if (!detectRows.isEmpty())
            QVERIFY(q.exec(QStringLiteral("create table cammer0 (name text, value text)")));
        for (int d = 0; d < detectRows.size(); ++d)
            QVERIFY(q.exec(QStringLiteral("insert into cammer0 values ('detect%1', '%2')").arg(d).arg(detectRows[d])));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    CountingBox box;
    RecordLines lines;
    // The counting box and the record lines must be in place before the view is built, because the
    // faults are reported while it loads. The pointer is cleared again before the local box ends.
    gpWarnBox = &box;
    rig.detectAndBuild(1);
    gpWarnBox = nullptr;
    QCOMPARE(box.shown, boxes);
    if (boxes > 0)
        QCOMPARE(box.text(), QStringLiteral("Camera parameter file error!"));
    QCOMPARE(lines.lines.filter("ROI table"), records);
    // Only the row with a count above its rows keeps a count, 3 in detection 1. Counts out of
    // range and a table made anew must both end as 0.
    for (int d = 0; d < 8; ++d)
        QCOMPARE(rig.view(0)->pSingleton->roiCount[d], d == 1 && boxes == 1 && !detectRows.isEmpty() ? 3 : 0);
}

QTEST_MAIN(TestCameraView)
#include "tst_cameraview.moc"

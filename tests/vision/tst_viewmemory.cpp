// Memory of the camera view follows what the device holds: a template slot
// holds a buffer once its template exists, a recent-NG slot from its first NG
// frame, and the views no-camera mode never uses hold no frame buffers. Every
// empty slot still reads as a zeroed one.

#include "enginefixture.h"
#include "tst_camerarig.h"

#include "vision/cammerrecongnize.h"
#include "vision/pagebuffer.h"

#include <QDir>
#include <QImage>
#include <QtTest>

namespace {

void writeGray(const QString& file, int w, int h, int value)
{
    QDir().mkpath(QFileInfo(file).path());
    QImage img(w, h, QImage::Format_Indexed8);
    QVector<QRgb> gray(256);
    for (int i = 0; i < 256; ++i)
        gray[i] = qRgb(i, i, i);
    img.setColorTable(gray);
    img.fill(uint(value));
    QVERIFY(img.save(file, "BMP"));
}

bool allZero(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

int heldTemplates(const CammerWidget* v, int d)
{
    int n = 0;
    for (int t = 0; t < gTempNum; ++t)
        n += v->HoldsTemplate(d, t) ? 1 : 0;
    return n;
}

// What the engine leaves in the view after training, inspecting two
// detections and previewing an ROI on an empty template slot.
struct EngineOutcome {
    std::vector<int> measures;
    std::vector<int> oks;
    std::vector<int> boxes;
    std::vector<unsigned char> defects;
    std::vector<unsigned char> preview;
    bool result0 = false, result1 = false;
    bool operator==(const EngineOutcome& o) const
    {
        return measures == o.measures && oks == o.oks && boxes == o.boxes && defects == o.defects
            && preview == o.preview && result0 == o.result0 && result1 == o.result1;
    }
};

// `zeroedSlots`: every template slot and ignore mask its own zeroed buffer,
// as every view had them before; else only what the detections hold.
EngineOutcome runEngine(bool zeroedSlots)
{
    EngineFixture fx(96, 72, 3);
    if (zeroedSlots)
        for (int d = 0; d < 8; ++d) {
            fx.view->IgnoreMaskForWrite(d);
            for (int t = 0; t < gTempNum; ++t)
                fx.view->TemplateForWrite(d, t);
        }
    cv::Mat part(72, 96, CV_8UC1, cv::Scalar(60));
    cv::rectangle(part, cv::Rect(20, 15, 50, 40), cv::Scalar(180), cv::FILLED);
    for (int d = 0; d < 2; ++d)
        fx.setTemplate(d, 0, part);
    for (int d = 0; d < 2; ++d) {
        fx.addRect(d, RoiFunc::Defect, cv::Rect(10, 10, 70, 50), 1, 30, 5);
        fx.addRect(d, RoiFunc::Spot, cv::Rect(5, 5, 30, 30), 0x3200, 1, 50);
        fx.addRect(d, RoiFunc::Similarity, cv::Rect(15, 12, 60, 45), 0, 80);
        fx.addRect(d, RoiFunc::WhiteCount, cv::Rect(0, 0, 96, 72), 1, 200, 3);
    }
    fx.ignore(0)(cv::Rect(60, 40, 10, 10)).setTo(255); // detection 1 keeps no ignore point
    const int e = fx.addRect(0, RoiFunc::BlackArea, cv::Rect(10, 10, 40, 30), 0, 50, 0, true);
    fx.engine().VarTrain(0);
    fx.engine().VarTrain(1);

    EngineOutcome out;
    cv::Mat frame = part.clone();
    cv::rectangle(frame, cv::Rect(30, 20, 6, 5), cv::Scalar(250), cv::FILLED);
    cv::rectangle(frame, cv::Rect(62, 42, 5, 5), cv::Scalar(0), cv::FILLED); // under the ignore points of 0
    fx.inspect(0, frame, 0);
    out.result0 = fx.view->resultOk;
    fx.inspect(1, frame, 0);
    out.result1 = fx.view->resultOk;
    for (int d = 0; d < 2; ++d)
        for (int j = 0; j < fx.store->roiCount[d]; ++j) {
            out.measures.push_back(fx.view->roiMeasure[d][j]);
            out.oks.push_back(fx.view->roiOk[d][j]);
            out.boxes.push_back(fx.view->roiBlobRects[d][j][0][0]);
        }
    out.defects.assign(fx.view->pDefectMask, fx.view->pDefectMask + gImageLen);
    // The preview of an ROI on template slot 2, which holds no template.
    fx.view->shownTemplate = 2;
    fx.engine().RunTest(0, e);
    out.measures.push_back(fx.view->roiMeasure[0][e]);
    out.preview.assign(fx.view->pDefectMask, fx.view->pDefectMask + gImageLen);
    return out;
}

} // namespace

class TestViewMemory : public QObject
{
    Q_OBJECT
private slots:
    void freshViewHoldsBaseTemplatesOnly_data();
    void freshViewHoldsBaseTemplatesOnly();
    void addingTemplateTakesExactlyThatSlot();
    void reloadClearsSlotWhoseFileWent();
    void firstNgTakesTheRecentNgSlot();
    void noCameraViewsBeyondThoseInUseHoldNoFrameBuffers();
    void sharedZeroViewIsReadOnlyZeros();
    void engineGivesTheResultsOfZeroedSlots();
};

void TestViewMemory::freshViewHoldsBaseTemplatesOnly_data()
{
    QTest::addColumn<int>("detections");
    QTest::addColumn<int>("templates");
    QTest::addColumn<bool>("colour");
    QTest::newRow("two detections, ten slots") << 2 << 10 << false;
    QTest::newRow("one detection, colour") << 1 << 4 << true;
    QTest::newRow("eight detections, one slot") << 8 << 1 << false;
}

void TestViewMemory::freshViewHoldsBaseTemplatesOnly()
{
    QFETCH(int, detections);
    QFETCH(int, templates);
    QFETCH(bool, colour);
    CameraRig rig({});
    CheckCameraID();
    CameraRig::setGeometry(64, 48, colour);
    gDNum = detections;
    gTempNum = templates;
    rig.build(1);
    CammerWidget* v = rig.view(0);
    size_t baseBytes = 0;
    for (int d = 0; d < 8; ++d) {
        const bool inUse = d < detections;
        QCOMPARE(heldTemplates(v, d), inUse ? 1 : 0);
        QCOMPARE(v->HoldsTemplate(d, 0), inUse);
        QCOMPARE(v->validTemplates[d], inUse ? 1 : 0);
        // Its ignore mask, and no recent-NG frame before the first NG.
        QCOMPARE(v->HoldsIgnoreMask(d), inUse);
        for (int k = 0; k < 3; ++k)
            QVERIFY(PageBuffer::IsSharedZero(v->pRecentNg[d][k]));
        baseBytes += inUse ? size_t(gColorLen) + size_t(gImageLen) : 0;
        // Every slot reads as a zeroed one.
        for (int t = 1; t < templates; ++t)
            QVERIFY(allZero(v->pTemplate[d][size_t(t)], size_t(gColorLen)));
        QVERIFY(allZero(v->pIgnoreMask[d], size_t(gImageLen)));
    }
    // The view's frame buffers and per detection in use its base template and
    // ignore mask, nothing per empty slot.
    const size_t frames = 2 * size_t(gColorLen) + (colour ? size_t(gImageLen) : 0) + size_t(gImageLen)
                        + size_t(gColorLen) + 4 * size_t(gImageLen) + (colour ? size_t(gColorLen) : 0)
                        + size_t(gColorLen) + 4 * size_t(gImageLen);
    QCOMPARE(v->HeldBytes(), frames + baseBytes);
}

void TestViewMemory::addingTemplateTakesExactlyThatSlot()
{
    CameraRig rig({});
    CheckCameraID();
    CameraRig::setGeometry(64, 48, false);
    gTempNum = 6;
    rig.build(1);
    CammerWidget* v = rig.view(0);
    const size_t before = v->HeldBytes();
    unsigned char* slot = v->TemplateForWrite(1, 4);
    QVERIFY(slot && slot == v->pTemplate[1][4]);
    QVERIFY(allZero(slot, size_t(gColorLen)));
    std::memset(slot, 99, size_t(gColorLen));
    QCOMPARE(v->HeldBytes(), before + size_t(gColorLen));
    QCOMPARE(heldTemplates(v, 1), 2);
    QCOMPARE(heldTemplates(v, 0), 1);
    // Asked again: the same buffer, nothing more taken.
    QCOMPARE(v->TemplateForWrite(1, 4), slot);
    QCOMPARE(v->HeldBytes(), before + size_t(gColorLen));
    // Its neighbours still read zeros.
    QVERIFY(allZero(v->pTemplate[1][3], size_t(gColorLen)));
    QVERIFY(allZero(v->pTemplate[1][5], size_t(gColorLen)));
    // Out of range: nothing.
    QVERIFY(!v->TemplateForWrite(1, 6));
    QVERIFY(!v->TemplateForWrite(8, 0));

    // A template file loaded at start takes its slot the same way.
    writeGray(QStringLiteral("cammer12/template2.bmp"), 64, 48, 40);
    v->LoadTemplates(1);
    QVERIFY(v->HoldsTemplate(1, 2));
    QCOMPARE(int(v->pTemplate[1][2][100]), 40);
    QCOMPARE(heldTemplates(v, 1), 3); // slot 4 stays held, cleared: it has no file
    QVERIFY(allZero(v->pTemplate[1][4], size_t(gColorLen)));
    QCOMPARE(v->validTemplates[1], 2);
}

void TestViewMemory::reloadClearsSlotWhoseFileWent()
{
    CameraRig rig({});
    CheckCameraID();
    CameraRig::setGeometry(64, 48, false);
    gTempNum = 3;
    writeGray(QStringLiteral("cammer11/template1.bmp"), 64, 48, 70);
    writeGray(QStringLiteral("cammer11/ignorepoint.bmp"), 64, 48, 255);
    rig.build(1);
    CammerWidget* v = rig.view(0);
    QVERIFY(v->HoldsTemplate(0, 1) && v->HoldsIgnoreMask(0));
    QCOMPARE(int(v->pIgnoreMask[0][5]), 255);
    QFile::remove(QStringLiteral("cammer11/template1.bmp"));
    QFile::remove(QStringLiteral("cammer11/ignorepoint.bmp"));
    v->LoadTemplates(0);
    v->LoadIgnorePoint();
    QCOMPARE(v->templateValid[0][1], 0);
    QVERIFY(allZero(v->pTemplate[0][1], size_t(gColorLen)));
    QVERIFY(allZero(v->pIgnoreMask[0], size_t(gImageLen)));
}

void TestViewMemory::firstNgTakesTheRecentNgSlot()
{
    CameraRig rig({});
    CheckCameraID();
    CameraRig::setGeometry(64, 48, false);
    rig.build(1);
    CammerWidget* v = rig.view(0);
    const size_t before = v->HeldBytes();
    std::vector<unsigned char> frame(size_t(gColorLen), 0);
    for (int n = 1; n <= 4; ++n) {
        std::fill(frame.begin(), frame.end(), static_cast<unsigned char>(10 * n));
        v->PutRecentNg(1, frame.data());
        QCOMPARE(v->recentNgCount[1], n);
        const int slot = (n - 1) % 3;
        QVERIFY(!PageBuffer::IsSharedZero(v->pRecentNg[1][slot]));
        QVERIFY(std::memcmp(v->pRecentNg[1][slot], frame.data(), frame.size()) == 0);
        // The ring takes one slot per NG frame until it is full, then reuses them.
        QCOMPARE(v->HeldBytes(), before + size_t(std::min(n, 3)) * size_t(gColorLen));
        if (n == 1)
            QVERIFY(allZero(v->pRecentNg[1][1], size_t(gColorLen)));
    }
    QCOMPARE(int(v->pRecentNg[1][0][0]), 40);
    QCOMPARE(int(v->pRecentNg[1][1][0]), 20);
    // The other detections took nothing.
    QVERIFY(PageBuffer::IsSharedZero(v->pRecentNg[0][0]));
    QVERIFY(!v->RecentNgForWrite(1, 3));
}

void TestViewMemory::noCameraViewsBeyondThoseInUseHoldNoFrameBuffers()
{
    CameraRig rig({});
    CheckCameraID();
    QCOMPARE(gCameraID, int(CameraKind::None));
    CameraRig::setGeometry(gImageW, gImageH, false);
    rig.build(8);
    for (int c = 0; c < 8; ++c) {
        CammerWidget* v = rig.view(c);
        const bool used = c < kNoCameraViews;
        QCOMPARE(v->HoldsFrameBuffers(), used);
        QCOMPARE(v->HoldsViewBuffers(), used);
        // Every pointer is there and reads as before: zeros.
        QVERIFY(v->pFrameBuf && v->pWorkBuf && v->pAlignBuf && v->pViewBuf && v->pShowBuf && v->pDefectMask);
        QCOMPARE(v->showImage.size(), QSize(gImageW, gImageH));
        QVERIFY(v->showImage.constBits() == v->pShowBuf);
        if (!used) {
            QVERIFY(PageBuffer::IsSharedZero(v->pFrameBuf) && PageBuffer::IsSharedZero(v->pShowBuf));
            QVERIFY(allZero(v->pViewBuf, size_t(gColorLen)));
            // Only the base templates and ignore masks of the detections in use.
            QCOMPARE(v->HeldBytes(), size_t(gDNum) * size_t(gColorLen + gImageLen));
            // The engine leaves a view without frame buffers alone.
            v->pRecong->ShapeMatch(0);
            v->pRecong->Run(0, 0);
            QVERIFY(!v->resultOk);
            // A paint on its picture makes a copy instead of writing the zero view.
            QImage img = v->showImage;
            img.setPixel(0, 0, 0xffffffu);
            QCOMPARE(int(v->pShowBuf[0]), 0);
        } else {
            std::memset(v->pWorkBuf, 90, size_t(gColorLen));
            v->pRecong->ShapeMatch(0);
            v->pRecong->Run(0, 0);
            QVERIFY(v->resultOk);
        }
    }
}

void TestViewMemory::sharedZeroViewIsReadOnlyZeros()
{
    unsigned char* small = PageBuffer::SharedZero(1000);
    QVERIFY(small && PageBuffer::IsSharedZero(small) && PageBuffer::IsSharedZero(small + 999));
    QVERIFY(allZero(small, 1000));
    // A larger request may give a new view; the old one stays valid.
    unsigned char* large = PageBuffer::SharedZero(size_t(200) << 20);
    QVERIFY(large && PageBuffer::IsSharedZero(large + (size_t(200) << 20) - 1));
    QVERIFY(PageBuffer::IsSharedZero(small));
    QCOMPARE(int(small[10]), 0);
    PageBuffer own(4096);
    QVERIFY(own.data() && !PageBuffer::IsSharedZero(own.data()));
    QVERIFY(allZero(own.data(), own.size()));
    QVERIFY(!PageBuffer::IsSharedZero(nullptr));
}

void TestViewMemory::engineGivesTheResultsOfZeroedSlots()
{
    const EngineOutcome held = runEngine(false);
    const EngineOutcome zeroed = runEngine(true);
    QVERIFY(held == zeroed);
    // The scene is not trivial: something was found and something passed.
    QVERIFY(!held.result0);
    QVERIFY(std::count(held.oks.begin(), held.oks.end(), 1) > 0);
    QVERIFY(std::count(held.defects.begin(), held.defects.end(), 0) < int(held.defects.size()));
    QCOMPARE(held.measures.back(), 40 * 30); // the empty slot reads black: all of the box
}

QTEST_MAIN(TestViewMemory)
#include "tst_viewmemory.moc"

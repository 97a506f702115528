// Raw frames kept as test images: file names, the two picture formats read
// back pixel for pixel, the one index over all cameras with its limit, and
// the writing off the caller's thread.

#include "common/testfolder.h"
#include "cycle/files/originalimages.h"

#include <QFileInfo>
#include <QImage>
#include <QtTest>

#include <thread>
#include <vector>

class TestOriginalImages : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 0 << 0 << 0 << "./originalimage//cammer11//template0.bmp";
        QTest::newRow("camera 8, slot 3") << 7 << 2 << 57 << "./originalimage//cammer83//template57.bmp";
        QTest::newRow("last") << 3 << 7 << 199 << "./originalimage//cammer48//template199.bmp";
    }
    void fileNames()
    {
        QFETCH(int, camera);
        QFETCH(int, slot);
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(OriginalImages::fileName(camera, slot, index), name);
    }

    // A gray frame is kept as 8 bits with the gray table, a colour frame as
    // 32-bit RGB; both read back as they were.
    void formats_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::newRow("gray") << false;
        QTest::newRow("colour") << true;
    }
    void formats()
    {
        QFETCH(bool, colour);
        TestFolder tf;
        const int w = 37, h = 11, bpp = colour ? 4 : 1; // odd width: rows are padded on disk
        std::vector<unsigned char> frame(size_t(w * h * bpp));
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = (colour && i % 4 == 3) ? 0xFF : (unsigned char)(i * 7);
        {
            OriginalImages o;
            QVERIFY(o.keep(1, 2, frame.data(), w, h, colour));
            o.flush();
        }
        const QImage back(tf.file(QStringLiteral("originalimage/cammer23/template0.bmp")));
        QVERIFY(!back.isNull());
        QCOMPARE(back.size(), QSize(w, h));
        QCOMPARE(back.depth(), colour ? 32 : 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &frame[size_t((y * w + x) * bpp)];
                const QRgb expected = colour ? qRgb(p[2], p[1], p[0]) : qRgb(p[0], p[0], p[0]);
                QCOMPARE(back.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF);
            }
    }

    // One index over every camera and slot; the 201st frame is not kept.
    void limit()
    {
        TestFolder tf;
        const unsigned char frame[4] = {1, 2, 3, 4};
        OriginalImages o;
        int kept = 0;
        for (int i = 0; i < OriginalImages::kLimit + 5; ++i) {
            kept += o.keep(i % 3, i % 2, frame, 2, 2, false) ? 1 : 0;
            if (i % OriginalImages::kQueued == 0)
                o.flush();
        }
        o.flush();
        QCOMPARE(kept, OriginalImages::kLimit);
        QCOMPARE(o.nextIndex(), OriginalImages::kLimit);
        QVERIFY(QFileInfo::exists(tf.file(QStringLiteral("originalimage/cammer11/template0.bmp"))));
        QVERIFY(QFileInfo::exists(tf.file(QStringLiteral("originalimage/cammer22/template1.bmp"))));
        QVERIFY(QFileInfo::exists(tf.file(QStringLiteral("originalimage/cammer22/template199.bmp"))));
        QVERIFY(!QFileInfo::exists(tf.file(QStringLiteral("originalimage/cammer21/template200.bmp"))));
    }

    // No frame, no file, no index.
    void noFrame()
    {
        TestFolder tf;
        OriginalImages o;
        QVERIFY(!o.keep(0, 0, nullptr, 4, 4, false));
        QVERIFY(!o.keep(0, 0, reinterpret_cast<const unsigned char*>("x"), 0, 4, false));
        QCOMPARE(o.nextIndex(), 0);
    }
};

QTEST_MAIN(TestOriginalImages)
#include "tst_originalimages.moc"

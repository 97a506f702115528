// A ROI store on the heap takes memory for what it holds, not for its room:
// the pages of a new store that hold only zeros are handed back, it reads
// and compares as before, and takes pages as ROIs are written.

#include "base/types.h"
#include "common/processstatus.h"
#include "store/cammersingleton.h"

#include <QFile>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

size_t pageSize()
{
    return size_t(sysconf(_SC_PAGESIZE));
}

// Pages of the store that are in memory.
size_t residentPages(const CammerSingleton* s)
{
    const size_t pages = (sizeof(CammerSingleton) + pageSize() - 1) / pageSize();
    std::vector<unsigned char> in(pages);
    if (mincore(const_cast<CammerSingleton*>(s), sizeof(CammerSingleton), in.data()) != 0)
        return size_t(-1);
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

} // namespace

class TestStoreMemory : public QObject
{
    Q_OBJECT
private slots:
    void newStoreHoldsNoPagesButReadsAsZeros();
    void writtenSlotTakesItsPagesOnly();
    void copiesAndComparesWhole();
};

void TestStoreMemory::newStoreHoldsNoPagesButReadsAsZeros()
{
    auto s = std::make_unique<CammerSingleton>(5);
    const size_t pages = (sizeof(CammerSingleton) + pageSize() - 1) / pageSize();
    // Only the pages with a shape's own start values stay: a page per polygon
    // slot's head and the rectangles and circles, some 1.6 MiB of 25 MiB.
    QVERIFY(residentPages(s.get()) < pages / 10);
    QCOMPARE(s->cameraIndex, 5);
    // Read every byte: the points past the heads are zeros, and reading them
    // takes no memory.
    const long before = processStatusKiB("RssAnon");
    auto fresh = std::make_unique<CammerSingleton>(5);
    QVERIFY(*s == *fresh);
    QVERIFY(processStatusKiB("RssAnon") - before < 8192);
    QCOMPARE(s->roiPolygon[7][49].points[RePolygon::kMaxPoints - 1], QPoint(0, 0));
    QCOMPARE(s->roiCount[7], 0);
}

void TestStoreMemory::writtenSlotTakesItsPagesOnly()
{
    auto s = std::make_unique<CammerSingleton>(0);
    const size_t before = residentPages(s.get());
    RePolygon& p = s->roiPolygon[3][7];
    p.count = 3;
    p.points[0] = QPoint(10, 10);
    p.points[1] = QPoint(40, 10);
    p.points[2] = QPoint(25, 30);
    s->roiCount[3] = 8;
    s->roiKind[3][7] = RoiKind::Polygon;
    // A polygon's first points and the counts: a few pages, not the store.
    QVERIFY(residentPages(s.get()) - before <= 6);
    QCOMPARE(s->roiPolygon[3][7].points[1], QPoint(40, 10));
    QCOMPARE(s->roiPolygon[3][6].points[1], QPoint(0, 0));
}

void TestStoreMemory::copiesAndComparesWhole()
{
    auto a = std::make_unique<CammerSingleton>(2);
    auto b = std::make_unique<CammerSingleton>(2);
    QVERIFY(*a == *b);
    a->roiPolygon[0][0].points[8000] = QPoint(1, 2);
    QVERIFY(*a != *b);
    *b = *a;
    QVERIFY(*a == *b);
    const auto c = std::make_unique<CammerSingleton>(*a);
    QCOMPARE(c->roiPolygon[0][0].points[8000], QPoint(1, 2));
    QVERIFY(*c == *a);
}

QTEST_MAIN(TestStoreMemory)
#include "tst_storememory.moc"

// One camera's ROI store saved to its table in "PARAM.db": the store's own
// save against the same rows written in one plain transaction. Aim: the
// store's save within 3 times the plain transaction.

#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A camera with two detections in use, twelve regions of each kind mixed.
std::unique_ptr<CammerSingleton> sampleStore()
{
    auto s = std::make_unique<CammerSingleton>(0);
    for (int d = 0; d < 2; ++d) {
        s->roiCount[d] = 12;
        for (int j = 0; j < 12; ++j) {
            s->roiParam1[d][j] = 3;
            s->roiParam2[d][j] = 25;
            s->roiParam3[d][j] = 100;
            switch (j % 3) {
            case 0:
                s->roiKind[d][j] = RoiKind::Rect;
                s->roiRect[d][j].rect = QRect(QPoint(10 * j, 20), QPoint(10 * j + 80, 120));
                break;
            case 1:
                s->roiKind[d][j] = RoiKind::Circle;
                s->roiCircle[d][j].cx = 300 + j;
                s->roiCircle[d][j].cy = 300;
                s->roiCircle[d][j].outerR = 60;
                s->roiCircle[d][j].innerR = 20;
                break;
            default: {
                s->roiKind[d][j] = RoiKind::Polygon;
                QPoint pts[6];
                for (int k = 0; k < 6; ++k)
                    pts[k] = QPoint(100 + 20 * k, 200 + (k % 2) * 30);
                s->roiPolygon[d][j] = RePolygon(6, pts);
                break;
            }
            }
        }
    }
    return s;
}

// Every region's first parameter changes, so that every row is written anew.
void changeAll(CammerSingleton& s, int round)
{
    for (int d = 0; d < CammerSingleton::kDetections; ++d)
        for (int j = 0; j < s.roiCount[d]; ++j)
            s.roiParam1[d][j] = 3 + round % 2;
}

struct Folder {
    Folder()
    {
        old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // The device's parameter connection, open for the whole run as on the device.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(WizardPara::kConnection));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        db.open();
        QSqlQuery(db).exec(QStringLiteral("create table cammer0 (name text, value text)"));
    }
    ~Folder()
    {
        QSqlDatabase::database(QLatin1String(WizardPara::kConnection)).close();
        QSqlDatabase::removeDatabase(QLatin1String(WizardPara::kConnection));
        QDir::setCurrent(old);
    }
    // Beside the program (on the device's kind of disk, not in a RAM /tmp).
    QTemporaryDir dir{QCoreApplication::applicationDirPath() + QStringLiteral("/roistore-XXXXXX")};
    QString old;
};

void BM_RoiStoreSave(benchmark::State& state)
{
    Folder folder;
    auto store = sampleStore();
    store->SaveDatatoFile();  // the rows exist, as on a device
    int round = 0;
    for (auto _ : state) {
        changeAll(*store, ++round);
        store->SaveDatatoFile();
    }
}
BENCHMARK(BM_RoiStoreSave)->Unit(benchmark::kMillisecond);

// The same rows updated in one transaction.
void BM_SameRowsOneTransaction(benchmark::State& state)
{
    Folder folder;
    auto store = sampleStore();
    store->SaveDatatoFile();
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(WizardPara::kConnection));
    int round = 0;
    for (auto _ : state) {
        changeAll(*store, ++round);
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("update cammer0 set value=? where name=?"));
        for (int d = 0; d < CammerSingleton::kDetections; ++d) {
            q.addBindValue(store->DetectRowText(d));
            q.addBindValue(QStringLiteral("detect%1").arg(d));
            q.exec();
            for (int j = 0; j < store->roiCount[d]; ++j) {
                q.addBindValue(store->RoiRowText(d, j));
                q.addBindValue(QStringLiteral("ROI%1-%2").arg(d).arg(j));
                q.exec();
            }
        }
        db.commit();
    }
}
BENCHMARK(BM_SameRowsOneTransaction)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

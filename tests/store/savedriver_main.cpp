// savedriver: saves the system parameters and the ROI store of camera 0 in
// the working folder DIR again and again, a new generation each time (see
// saveimages.h), until it is killed. Prints "ready" once generation 0 is in.
//
//   savedriver DIR

#include "base/texttable.h"
#include "saveimages.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: savedriver DIR\n");
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(WizardPara::kConnection));
    db.setDatabaseName(QStringLiteral("PARAM.db"));
    if (!db.open()) {
        std::fprintf(stderr, "savedriver: PARAM.db does not open\n");
        return 1;
    }
    gLan = 0;
    for (int g = 0;; ++g) {
        SaveImages::params(g).SaveDatatoFile();
        SaveImages::rois(g)->SaveDatatoFile();
        if (g == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

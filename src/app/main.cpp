// mouldmon: the mould monitor. Runs in its working folder; every relative path
// of the system is relative to it.

#include "app/devicesettings.h"
#include "app/logging.h"
#include "app/texttable.h"
#include "app/workfolder.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <glog/logging.h>
#include <cstdio>
#include <cstring>

static const char* kVersion = "mouldmon 1.0.0";

int main(int argc, char* argv[])
{
    // "--init-folder DIR": lay out a working folder and end.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--init-folder") == 0 && i + 1 < argc) {
            InitLogging(argv[0]);
            return WorkFolder::init(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", kVersion);
            return 0;
        }
    }

    QApplication app(argc, argv);
    InitLogging(argv[0]);
    LOG(INFO) << kVersion << " starting in " << QDir::currentPath().toStdString();
    DeviceSettings::instance();
    FillTextTable();

    // "--quit-after MS": end after a while (used by the smoke test).
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quit-after") == 0 && i + 1 < argc)
            QTimer::singleShot(std::atoi(argv[i + 1]), &app, &QApplication::quit);
    return app.exec();
}

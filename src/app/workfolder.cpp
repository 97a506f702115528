#include "app/workfolder.h"

#include <QDir>
#include <glog/logging.h>

bool WorkFolder::init(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        LOG(ERROR) << "cannot create working folder " << dir.toStdString();
        return false;
    }
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    bool ok = true;
    QDir().mkpath(QStringLiteral("./cnt_net"));
    QDir().mkpath(QStringLiteral("./paraGroup/default"));
    QDir::setCurrent(old);
    return ok;
}

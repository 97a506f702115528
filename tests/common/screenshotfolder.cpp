/*
 * Picks the parent folder from the environment and makes the whole path; mkpath() also succeeds
 * when it exists.
 */
#include "common/screenshotfolder.h"

#include <QDir>

QString screenshotFolder()
{
    const QString build = qEnvironmentVariable("MM_BUILD_DIR", QDir::tempPath());
    const QString folder = QDir(build).filePath(QStringLiteral("screenshots"));
    return QDir().mkpath(folder) ? folder : QString();
}

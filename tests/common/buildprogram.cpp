/*
 * Joins a relative name to the build folder, and checks a path before a test starts it.
 */
#include "common/buildprogram.h"

#include <QDir>
#include <QFileInfo>

QString buildProgram(const QString& relative)
{
    const QString build = qEnvironmentVariable("MM_BUILD_DIR", QStringLiteral(MM_TEST_BUILD_DIR));
    // An absolute path comes back unchanged, without the folder.
    return QDir(build).filePath(relative);
}

QString missingProgram(const QString& path)
{
    const QFileInfo f(path);
    if (f.isFile() && f.isExecutable())
        return {};
    return QStringLiteral("%1 is missing: build it first (it is a target of this build)").arg(path);
}

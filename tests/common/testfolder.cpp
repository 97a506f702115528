/*
 * Moves the process into the temporary folder, writes device.ini there and only then reloads the
 * settings from it; the destructor moves the process back.
 */
#include "common/testfolder.h"

#include "base/devicesettings.h"
#include "base/systemactions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestFolder::TestFolder(const QString& extraIni)
{
    m_old = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    QDir().mkpath(QStringLiteral("root"));
    QByteArray ini = "[system]\nactions=record\nroot=" + root().toUtf8() + "\n";
    // Lines without a section header of their own fall under [system].
    ini += extraIni.toUtf8();
    write(QStringLiteral("device.ini"), ini);
    DeviceSettings::reload(file(QStringLiteral("device.ini")));
    SystemActions::clearRecorded();
    SystemActions::clearScriptedResults();
}

TestFolder::~TestFolder()
{
    // Comes before m_dir is destroyed, which happens after this body and removes the folder the
    // process would still stand in.
    QDir::setCurrent(m_old);
}

QString TestFolder::file(const QString& rel) const
{
    return QDir(m_dir.path()).filePath(rel);
}

bool TestFolder::write(const QString& rel, const QByteArray& text) const
{
    const QString p = file(rel);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size();
}

#pragma once
// A fresh temporary working folder for one test: the process changes into it,
// a device.ini with record mode and a private system root is written, and the
// device settings are reloaded. The folder is removed afterwards.

#include <QString>
#include <QTemporaryDir>

class TestFolder
{
public:
    // `extraIni` is appended to the generated device.ini (INI text).
    explicit TestFolder(const QString& extraIni = {});
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& rel) const;
    // The private system root ("/etc", "/proc", "/sys", "/dev" live under it).
    QString root() const { return file(QStringLiteral("root")); }
    // Writes `text` to `rel` (relative to the folder), creating folders.
    bool write(const QString& rel, const QByteArray& text) const;

private:
    QTemporaryDir m_dir;
    QString m_old;
};

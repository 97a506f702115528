#include "common/dblock.h"

#include <QFile>

DbLock::~DbLock()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DbLock::start(const QStringList& files, int ms)
{
    const QString exe = qEnvironmentVariable("MM_BUILD_DIR") + QStringLiteral("/tests/peers/dblock");
    if (!QFile::exists(exe))
        return false;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(exe, QStringList{QStringLiteral("--ms"), QString::number(ms)} + files);
    if (!m_process.waitForStarted(5000))
        return false;
    QByteArray out;
    while (!out.contains("locked\n")) {
        if (!m_process.waitForReadyRead(10000))
            return false;
        out += m_process.readAllStandardOutput();
    }
    return true;
}

bool DbLock::finish(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

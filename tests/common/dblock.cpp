/*
 * Uses the peer's standard output as the signal that the files are locked; each failure of start()
 * leaves its text in m_error.
 */
#include "common/dblock.h"

#include "common/buildprogram.h"

DbLock::~DbLock()
{
    if (m_process.state() != QProcess::NotRunning) {
        // The system drops a killed process's file locks, so no answer from the peer is needed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DbLock::start(const QStringList& files, int ms)
{
    const QString exe = buildProgram(QStringLiteral("tests/peers/dblock"));
    m_error = missingProgram(exe);
    if (!m_error.isEmpty())
        return false;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(exe, QStringList{QStringLiteral("--ms"), QString::number(ms)} + files);
    // (Generous waits: the machine may be busy.)
    if (!m_process.waitForStarted(30000)) {
        m_error = QStringLiteral("dblock did not start: ") + m_process.errorString();
        return false;
    }
    // The answer may come in pieces, "loc" then "ked\n", so the output is gathered before it is
    // searched.
    QByteArray out;
    while (!out.contains("locked\n")) {
        if (!m_process.waitForReadyRead(60000)) {
            const bool ended = m_process.state() == QProcess::NotRunning;
            m_error = QStringLiteral("dblock did not lock %1 (%2)")
                          .arg(files.join(QStringLiteral(", ")),
                               ended ? QStringLiteral("it ended") : QStringLiteral("no answer"));
            return false;
        }
        out += m_process.readAllStandardOutput();
    }
    return true;
}

bool DbLock::finish(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

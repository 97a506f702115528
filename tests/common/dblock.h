#pragma once
// Another process holding SQLite databases locked (the dblock peer program):
// start() returns once every file is locked; the locks go after `ms` or when
// the object is destroyed. A test needing the lock fails when start() does:
//     QVERIFY2(lock.start(files, ms), qPrintable(lock.error()));

#include <QProcess>
#include <QStringList>

class DbLock
{
public:
    DbLock() = default;
    ~DbLock();
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;

    // False when the program is missing or could not lock the files (why in
    // error()).
    bool start(const QStringList& files, int ms);
    QString error() const { return m_error; }
    // Waits for the program to let go.
    bool finish(int timeoutMs = 30000);
    // The program still runs (it lets go just before it ends).
    bool holding() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
    QString m_error;
};

/*
 * Runs programs and sets the system clock, or in record mode only notes what would be done. Both
 * modes first pass the command line to record(), which keeps it in memory and in a file; then run
 * mode does the real action, while record mode answers with success or, in run(), a scripted
 * result. One mutex guards the list, the file and the scripted answers.
 */
#include "base/systemactions.h"

#include "base/devicesettings.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTextStream>
#include <glog/logging.h>
#include <ctime>

namespace {
QMutex gActionMutex;
QStringList gRecorded;
QHash<QString, SystemActions::Result> gScripted;

bool recordOnly()
{
    return DeviceSettings::instance().actionMode == DeviceSettings::ActionMode::Record;
}

QString joinLine(const QString& program, const QStringList& args)
{
    // For the record only: arguments go unquoted, so one argument "a b" reads like two. QProcess
    // gets the separate list.
    QStringList parts{program};
    parts += args;
    return parts.join(' ');
}
} // namespace

void SystemActions::record(const QString& line)
{
    QMutexLocker lock(&gActionMutex);
    gRecorded << line;
    // Also kept in the working folder so that a watching person or an
    // out-of-process test can see what the device would have done.
    QFile f(QStringLiteral("system-actions.log"));
    if (f.open(QIODevice::Append | QIODevice::Text))
        QTextStream(&f) << line << '\n';
}

SystemActions::Result SystemActions::run(const QString& program, const QStringList& args, int timeoutMs)
{
    const QString line = joinLine(program, args);
    if (recordOnly()) {
        LOG(INFO) << "system action (recorded): " << line.toStdString();
        record(line);
        // Taken only after record() has released the same mutex, which is not recursive: holding
        // it across that call would deadlock.
        QMutexLocker lock(&gActionMutex);
        return gScripted.value(program, Result{});
    }
    LOG(INFO) << "system action: " << line.toStdString();
    record(line);
    QProcess p;
    p.start(program, args);
    Result r;
    // Starting has its own limit of 5 seconds, apart from timeoutMs; a program that cannot be
    // started ends here too, with exitCode -1.
    if (!p.waitForStarted(5000)) {
        r.ok = false;
        r.exitCode = -1;
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.ok = false;
        r.exitCode = -1;
        return r;
    }
    r.output = p.readAllStandardOutput();
    r.exitCode = p.exitCode();
    // A crashed program's exit code means nothing, so a normal exit is required besides code 0.
    r.ok = p.exitStatus() == QProcess::NormalExit && r.exitCode == 0;
    return r;
}

bool SystemActions::startDetached(const QString& program, const QStringList& args)
{
    const QString line = joinLine(program, args) + " &";
    if (recordOnly()) {
        LOG(INFO) << "system action (recorded): " << line.toStdString();
        record(line);
        return true;
    }
    LOG(INFO) << "system action: " << line.toStdString();
    record(line);
    // True means the program was started, not that it succeeded.
    return QProcess::startDetached(program, args);
}

bool SystemActions::setClock(qint64 secondsSinceEpoch)
{
    const QString line = QStringLiteral("clock_settime %1").arg(secondsSinceEpoch);
    if (recordOnly()) {
        LOG(INFO) << "system action (recorded): " << line.toStdString();
        record(line);
        return true;
    }
    record(line);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secondsSinceEpoch);
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

QStringList SystemActions::recorded()
{
    QMutexLocker lock(&gActionMutex);
    return gRecorded;
}

void SystemActions::clearRecorded()
{
    QMutexLocker lock(&gActionMutex);
    gRecorded.clear();
}

void SystemActions::setScriptedResult(const QString& program, const Result& r)
{
    QMutexLocker lock(&gActionMutex);
    gScripted.insert(program, r);
}

void SystemActions::clearScriptedResults()
{
    QMutexLocker lock(&gActionMutex);
    gScripted.clear();
}

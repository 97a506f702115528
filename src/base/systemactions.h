#pragma once
// The one way this program acts on the operating system: reboot, power-off,
// mount, network restart, clock, copying into /etc, the calibration tool, the
// relay start, the update script. A program is always run with an argument
// list, never a shell line built from data. In record mode (the default, and
// always in tests and the demo) an action is only logged and recorded.

#include <QMutex>
#include <QString>
#include <QStringList>

class SystemActions
{
public:
    struct Result {
        bool ok = true;          // the program ran and exited with 0
        int exitCode = 0;
        QByteArray output;       // standard output (run mode only)
    };

    // Runs (or records) `program` with `args`. In record mode the result is ok
    // unless a test scripted another answer with setScriptedResult.
    static Result run(const QString& program, const QStringList& args = {}, int timeoutMs = 30000);
    // Starts `program` detached (the relay client, "&" in the old command lines).
    static bool startDetached(const QString& program, const QStringList& args = {});
    // Sets the system clock to `secondsSinceEpoch` (UTC).
    static bool setClock(qint64 secondsSinceEpoch);

    // Every action so far, one line each: "program arg1 arg2 ...".
    static QStringList recorded();
    static void clearRecorded();
    // Record mode: the answer given to the next runs of `program`.
    static void setScriptedResult(const QString& program, const Result& r);
    static void clearScriptedResults();

private:
    static void record(const QString& line);
};

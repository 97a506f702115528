/*
 * Keeps one process-wide check, set by setVerifier() and consulted by runPending(), so it has to
 * be installed before the start-up call.
 */
#include "cycle/files/updatescript.h"

#include "base/systemactions.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <glog/logging.h>

namespace {
UpdateScript::Verifier& verifier()
{
    static UpdateScript::Verifier v;
    return v;
}
} // namespace

void UpdateScript::setVerifier(Verifier v)
{
    verifier() = std::move(v);
}

bool UpdateScript::runPending(const QString& script)
{
    if (!QFile::exists(script))
        return false;
    bool ran = false;
    // An empty std::function tests false, so with no check installed the call is skipped instead
    // of throwing.
    if (verifier() && verifier()(script)) {
        LOG(INFO) << "running the verified update " << script.toStdString();
        // Through the shell by name: an archive may not keep the execute bit.
        const SystemActions::Result r = SystemActions::run(
            QStringLiteral("/bin/sh"), {QStringLiteral("./") + QFileInfo(script).fileName()}, 10 * 60 * 1000);
        LOG(INFO) << "update ended with " << r.exitCode;
        QThread::msleep(300);
        // Set whatever the exit code was: true means the script was handed to the shell, not that
        // the update succeeded.
        ran = true;
    } else {
        LOG(WARNING) << script.toStdString() << " is no verified update: not run";
    }
    if (!QFile::remove(script))
        LOG(ERROR) << "cannot remove " << script.toStdString();
    return ran;
}

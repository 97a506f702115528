#pragma once
// A program update left behind as "update.sh" in the working folder. It runs
// with the program's rights, so it runs only when the program update has
// verified it (the update function installs the check); an unverified
// script is never run. It is removed in either case, so it acts at most once.

#include <QString>

#include <functional>

namespace UpdateScript {
using Verifier = std::function<bool(const QString& script)>;
// The check of a verified update; none installed: no script is run.
void setVerifier(Verifier verifier);
// At start-up: when `script` exists, runs it with /bin/sh through
// SystemActions (waiting for it) if the verifier accepts it, pauses 300 ms, and removes it. True
// when it was run.
bool runPending(const QString& script = QStringLiteral("update.sh"));
}

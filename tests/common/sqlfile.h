#pragma once
// A test's look into, and edits of, an SQLite file as a peer would make
// them: each call on a connection of its own, closed and removed before it
// returns, so that nothing of the test holds the file afterwards.

#include <QString>
#include <QStringList>

// Runs `statements` in order; true when the file opened and every one of
// them succeeded (a failed one does not stop the rest).
bool sqlExec(const QString& file, const QStringList& statements);
// The rows of `select`, each as its columns joined by '|'; none when the
// file does not open or the query fails.
QStringList sqlRows(const QString& file, const QString& select);

#pragma once
// File copies for the maintenance actions: a file is copied to a temporary
// name beside its target, compared with its source and renamed into place,
// so a target is either the old file or the whole new one. Links are never
// followed out of a copied tree.

#include <QByteArray>
#include <QString>
#include <functional>

namespace FileCopy {

// Copies one file (replacing the target); false when it could not be
// copied whole.
bool copyFile(const QString& from, const QString& to);
// Copies a folder with everything in it (files replaced, links skipped).
bool copyTree(const QString& from, const QString& to);
// SHA-256 of a file's bytes (empty when it cannot be read).
QByteArray sha256(const QString& path);

}

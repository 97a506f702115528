#pragma once
// The user password is kept only as a salted PBKDF2-SHA256 hash:
// "$pbkdf2$<iterations>$<salt base64>$<hash base64>" (under 100 bytes, so it
// fits the record's text field). A value without that prefix is an old clear
// password: it is accepted once by its caller and replaced by its hash.

#include <QByteArray>
#include <QString>

namespace PasswordHash {
// A new hash of `password` with a fresh random salt.
QByteArray make(const QString& password);
// True when `stored` is a hash made by make().
bool isHash(const QByteArray& stored);
// True when `entered` matches `stored` (a hash, or an old clear value).
bool verify(const QByteArray& stored, const QString& entered);
}

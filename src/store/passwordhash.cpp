/*
 * Makes and checks salted password hashes stored as one '$'-separated text. verify takes the
 * iteration count and salt from the stored value, derives again and compares, so hashes made with
 * another count still match.
 */
#include "store/passwordhash.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {
constexpr int kIterations = 10000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QByteArray kPrefix = "$pbkdf2$";

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kHashBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QByteArray PasswordHash::make(const QString& password)
{
    QByteArray salt(kSaltBytes, 0);
    // bounded(256) yields 0 to 255, so each salt byte can take any value.
    for (int i = 0; i < kSaltBytes; ++i)
        salt[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return kPrefix + QByteArray::number(kIterations) + '$' + salt.toBase64() + '$'
         + derive(password, salt, kIterations).toBase64();
}

bool PasswordHash::isHash(const QByteArray& stored)
{
    if (!stored.startsWith(kPrefix))
        return false;
    const QList<QByteArray> parts = stored.mid(kPrefix.size()).split('$');
    // toInt() gives 0 for text that is no number, so such a count is rejected too.
    return parts.size() == 3 && parts[0].toInt() > 0 && !parts[1].isEmpty() && !parts[2].isEmpty();
}

bool PasswordHash::verify(const QByteArray& stored, const QString& entered)
{
    if (!isHash(stored))
        return sameBytes(stored, entered.toUtf8());
    const QList<QByteArray> parts = stored.mid(kPrefix.size()).split('$');
    const int iterations = parts[0].toInt();
    // The count comes from storage and sets the running time; the limit keeps a damaged value from
    // stalling the check.
    if (iterations > 1000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1]);
    const QByteArray hash = QByteArray::fromBase64(parts[2]);
    // The derived side is always 32 bytes, so a stored hash of another length fails on size.
    return sameBytes(derive(entered, salt, iterations), hash);
}

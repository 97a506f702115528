/*
 * Checks a Wi-Fi name and passphrase, derives the key from them and writes a network block for
 * wpa_supplicant. The write runs in fixed order: check, local file, copy to the system folder; the
 * first failure ends it with a reason. Reading the name back works on the text of such a block.
 */
#include "link/wifiblock.h"

#include "base/devicesettings.h"
#include "base/systemactions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QSaveFile>
#include <glog/logging.h>

QString WifiNameProblem(const QString& ssid)
{
    if (ssid.isEmpty())
        return QStringLiteral("empty");
    // The limit counts UTF-8 bytes, not characters: 11 Chinese characters of 3 bytes each make 33
    // and are refused.
    if (ssid.toUtf8().size() > 32)
        return QStringLiteral("longer than 32 bytes");
    // The name is written between quotes on one line; a quote or line break inside it would break
    // the block.
    for (const QChar c : ssid)
        if (c == '"' || c == '\\' || c.category() == QChar::Other_Control)
            return QStringLiteral("quote, backslash or control character");
    return {};
}

QString WifiPassphraseProblem(const QString& passphrase)
{
    if (passphrase.size() < 8 || passphrase.size() > 63)
        return QStringLiteral("not 8 to 63 characters");
    // With printable ASCII only, the Latin-1 conversion in WifiPsk() loses nothing.
    for (const QChar c : passphrase)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == '"' || c == '\\')
            return QStringLiteral("not a printable character, or a quote or backslash");
    return {};
}

// This is the WPA key derivation with the name as salt, so a new name needs a new key even with
// the same passphrase. 32 bytes give 64 hex digits.
QByteArray WifiPsk(const QString& ssid, const QString& passphrase)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha1, passphrase.toLatin1(), ssid.toUtf8(), 4096,
                                              32)
        .toHex();
}

QByteArray WifiBlock(const QString& ssid, const QByteArray& psk)
{
    // The key stands without quotes, since wpa_supplicant would read a quoted value as a
    // passphrase.
    return "network={\r\n\tssid=\"" + ssid.toUtf8() + "\"\r\n\tpsk=" + psk + "\r\n\tproto=RSN\r\n}\r\n";
}

QString WifiNameOf(const QByteArray& text)
{
    static const QRegularExpression re(QStringLiteral("ssid=\"(.*)\""));
    QString name;
    for (const QByteArray& line : text.split('\n')) {
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(line));
        // The last matching line wins; without a match the name stays empty.
        if (m.hasMatch())
            name = m.captured(1);
    }
    return name;
}

const char* WifiBlockPath()
{
    return "./cnt_net/wlanpwd.conf";
}

bool WriteWifiBlock(const QString& ssid, const QString& passphrase, QString* error)
{
    QString problem = WifiNameProblem(ssid);
    if (problem.isEmpty())
        problem = WifiPassphraseProblem(passphrase);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        LOG(WARNING) << "CNT: Wi-Fi settings refused: " << problem.toStdString();
        return false;
    }
    QDir().mkpath(QStringLiteral("./cnt_net"));
    QSaveFile f(QString::fromLatin1(WifiBlockPath()));
    // If no temporary file can be made, opening fails instead of overwriting the old file in
    // place.
    f.setDirectWriteFallback(false);
    // Rights are narrowed to the owner before the key is written.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray block = WifiBlock(ssid, WifiPsk(ssid, passphrase));
    if (f.write(block) != block.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The copy keeps the file's rights; the system's folder lies under the system root.
    const QString target = DeviceSettings::instance().systemPath(QStringLiteral("/etc/wpa_supplicant/"));
    // If the copy fails, the local file has already been replaced.
    if (!SystemActions::run(QStringLiteral("cp"), {QStringLiteral("-f"), QString::fromLatin1(WifiBlockPath()), target}).ok) {
        if (error)
            *error = QStringLiteral("copy to %1 failed").arg(target);
        return false;
    }
    LOG(INFO) << "CNT: Wi-Fi settings written for network " << ssid.toStdString();
    return true;
}

/*
 * Turns network settings into the text of system files and reads values back from command output,
 * working only on its arguments. The builders write what they are given without checking it, so
 * firstInvalid() has to pass the same cards and host name before interfacesText(), hostnameText()
 * and hostsText() are used. parseRegister() and registerText() form a pair that relies on the
 * values carrying their own line ends.
 */
#include "settings/networkfiles.h"

#include <QRegularExpression>

namespace {
bool isWifi(const QString& card) { return card.contains(QLatin1String("wlan")); }
}

QByteArray NetworkFiles::interfacesText(const QMap<QString, QStringList>& cards)
{
    QByteArray out("auto lo\niface lo inet loopback\r\n\r\n");
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        const QString& name = it.key();
        if (name == QLatin1String("lo") || isWifi(name))
            continue;
        const QByteArray n = name.toLatin1();
        out += "auto " + n + "\n";
        out += "iface " + n + " inet static\n";
        // value(i) gives an empty string when the list is too short, so the line would be written
        // without a value; firstInvalid() refuses such a card.
        out += "address " + it.value().value(0).toLatin1() + "\n";
        out += "netmask " + it.value().value(1).toLatin1() + "\n";
        out += "gateway " + it.value().value(2).toLatin1() + "\n";
        out += "\n";
    }
    return out;
}

QByteArray NetworkFiles::hostnameText(const QString& hostName)
{
    return hostName.toLatin1();
}

QByteArray NetworkFiles::hostsText(const QByteArray& oldHosts, const QString& hostName)
{
    const QList<QByteArray> lines = oldHosts.split('\n');
    int firstComment = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith('#')) {
            firstComment = i;
            break;
        }
    }
    const QByteArray name = hostName.toLatin1();
    QList<QByteArray> out{"127.0.1.1\t" + name, "127.0.0.1\t" + name};
    const int from = firstComment < 0 ? 0 : firstComment;
    // Lines above the first comment are the old loopback entries; the one
    // that names "localhost" must stay, or the name stops resolving.
    static const QRegularExpression localhost(QStringLiteral("(^|\\s)localhost(\\s|$)"));
    // An indented comment does not count as the first comment above, so it can turn up here and is
    // left out by its own test.
    for (int i = 0; i < from; ++i)
        if (!lines[i].trimmed().startsWith('#') && QString::fromLatin1(lines[i]).contains(localhost))
            out << lines[i];
    out << QByteArray("\n");
    for (int i = from; i < lines.size(); ++i)
        out << lines[i];
    QByteArray text;
    for (const QByteArray& l : out)
        text += l + '\n';
    return text;
}

QMap<QString, QString> NetworkFiles::parseRegister(const QByteArray& text)
{
    QMap<QString, QString> reg;
    int pos = 0;
    while (pos < text.size()) {
        int end = text.indexOf('\n', pos);
        // One past the line feed, so that it stays in the value: "M=a;n;g\n" becomes key "M" with
        // value "a;n;g\n". A last line without a line feed runs to the end of the text.
        end = end < 0 ? text.size() : end + 1;
        const QString line = QString::fromUtf8(text.mid(pos, end - pos));
        pos = end;
        const QStringList pieces = line.split('=');
        // When a key is repeated, the later line replaces the earlier one.
        if (pieces.size() == 2)
            reg.insert(pieces[0], pieces[1]);
    }
    return reg;
}

// Adds no line end of its own, because registerValue() and parsed lines bring theirs. Entries come
// out in key order, not in the order of the text they were read from.
QByteArray NetworkFiles::registerText(const QMap<QString, QString>& reg)
{
    QString text;
    for (auto it = reg.cbegin(); it != reg.cend(); ++it)
        text += it.key() + '=' + it.value();
    return text.toUtf8();
}

QString NetworkFiles::registerValue(const QStringList& triple)
{
    return triple.value(0) + ';' + triple.value(1) + ';' + triple.value(2) + '\n';
}

QString NetworkFiles::gatewayFromRoute(const QByteArray& output, const QString& fallback)
{
    const QStringList pieces = QString::fromUtf8(output).split(' ');
    // In "default via G dev eth0" the match is at piece 1, and piece 2, "G", is returned. A "via"
    // with only one piece after it is passed over.
    for (int i = 0; i < pieces.size(); ++i) {
        if (pieces[i].contains(QLatin1String("via")) && i + 2 < pieces.size())
            return pieces[i + 1];
    }
    return fallback;
}

bool NetworkFiles::pingReplied(const QByteArray& output)
{
    for (const QString& line : QString::fromUtf8(output).split('\n')) {
        const int at = line.indexOf(QLatin1String("time="));
        if (at < 0)
            continue;
        // For "time=0.5 ms" this holds "0.5 ms"; dropping three characters, the blank and a
        // two-letter unit, leaves 0.5. If the rest is not a number, `ok` is false and the next
        // line is tried.
        QString value = line.mid(at + 5);
        value.chop(3);
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok && v != 0)
            return true;
    }
    return false;
}

bool NetworkFiles::isHostName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // One character, then optionally up to 61 more and a closing one, which makes 63. An empty
    // label does not match, so a doubled, leading or trailing dot is refused.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    for (const QString& l : name.split('.'))
        if (!label.match(l).hasMatch())
            return false;
    return true;
}

bool NetworkFiles::isPlainHostName(const QString& name)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return !name.contains('.') && isHostName(name) && !digits.match(name).hasMatch();
}

bool NetworkFiles::isDottedIPv4(const QString& text)
{
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        // With at most three digits the number stays below 1000, so toInt() cannot overflow; "256"
        // passes here and fails the last test.
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < '0' || c > '9')
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

bool NetworkFiles::isInterfaceName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:-]{1,15}$"));
    // Both dot names fit the pattern, which allows dots anywhere, so they need a test of their
    // own.
    return plain.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

// Goes through the cards in key order and stops at the first bad value: the card's name, then
// address, netmask and gateway, and the host name after the last card. A missing entry reads as an
// empty string and is reported as a pair of quotes. The skip test must match the one in
// interfacesText(), or a card could be written unchecked.
QString NetworkFiles::firstInvalid(const QMap<QString, QStringList>& cards, const QString& hostName)
{
    static const char* const what[3] = {"address", "netmask", "gateway"};
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        if (it.key() == QLatin1String("lo") || isWifi(it.key()))
            continue;
        if (!isInterfaceName(it.key()))
            return QStringLiteral("\"%1\"").arg(it.key());
        for (int i = 0; i < 3; ++i)
            if (!isDottedIPv4(it.value().value(i)))
                return QStringLiteral("%1 %2 \"%3\"").arg(it.key(), QLatin1String(what[i]), it.value().value(i));
    }
    if (!isHostName(hostName))
        return QStringLiteral("\"%1\"").arg(hostName);
    return {};
}

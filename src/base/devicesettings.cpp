/*
 * Keeps one settings object for the process, filled from an INI file over built-in defaults. A
 * load first checks the file as plain text, then lets QSettings parse it, reports lines and keys
 * it does not use, and last fetches the known keys through a Reader, so that a field changes only
 * when its value fits. Refusals end in warn(), which keeps the line in the object and, before the
 * log opens, in a list that logEarlyWarnings() empties later.
 */
#include "base/devicesettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <glog/logging.h>

#include <functional>

static DeviceSettings* gDeviceSettings = nullptr;
// Warnings of a load made before the log was open, still to be logged there.
static QStringList gEarlyWarnings;

namespace {

// Must name every key that load() reads, as section/name: one left out here would still take
// effect but be reported as unknown.
const char* const kKeys[] = {"access/masterCode",
                             "system/actions",
                             "system/root",
                             "io/serialDevice",
                             "link/port",
                             "link/startCommand",
                             "link/frameShareKeyPath",
                             "camera/gigeRepair",
                             "camera/simulation",
                             "update/publicKey",
                             "network/internetTestAddress"};

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Reads the typed keys of one file; every refusal goes to `warn`.
class Reader
{
public:
    Reader(QSettings& s, const QString& file, std::function<void(const QString&)> warn)
        : m_s(s), m_file(file), m_warn(std::move(warn))
    {}

    // The value text of `key`; false when the key is absent or its value
    // came out as a list (an unquoted comma), which is refused here.
    bool raw(const char* key, QString* out, const QString& kept)
    {
        const QString k = QLatin1String(key);
        if (!m_s.contains(k))
            return false;
        const QVariant v = m_s.value(k);
        // An unquoted value such as run a, b comes back as the list "run a" and "b"; the original
        // spacing is lost by then, so the whole value is refused.
        if (v.typeId() == QMetaType::QStringList) {
            refuse(key, v.toStringList().join(QStringLiteral(", ")),
                   QStringLiteral("a list; a value with a comma goes in double quotes"), kept);
            return false;
        }
        *out = v.toString();
        return true;
    }

    void text(const char* key, QString* field)
    {
        // Takes the value untrimmed and unchecked; a key present with nothing after the = sets the
        // field to an empty string.
        QString v;
        if (raw(key, &v, quoted(*field)))
            *field = v;
    }

    void number(const char* key, int lo, int hi, int* field)
    {
        QString v;
        if (!raw(key, &v, QString::number(*field)))
            return;
        bool ok = false;
        // Parsed as 64 bits and compared before the narrowing, so a value too large for int is
        // refused and not wrapped: for link/port, 70000 parses but exceeds 65535, and 8890 stays.
        // Text such as 80a, or nothing at all, leaves ok false.
        const qlonglong n = v.trimmed().toLongLong(&ok, 10);
        if (ok && n >= lo && n <= hi)
            *field = int(n);
        else
            refuse(key, v, QStringLiteral("no whole number in %1..%2").arg(lo).arg(hi), QString::number(*field));
    }

    void boolean(const char* key, bool* field)
    {
        QString v;
        if (!raw(key, &v, *field ? QStringLiteral("true") : QStringLiteral("false")))
            return;
        const QString t = v.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            *field = true;
        else if (t == QLatin1String("false") || t == QLatin1String("0"))
            *field = false;
        else
            refuse(key, v, QStringLiteral("not true, false, 1 or 0"),
                   *field ? QStringLiteral("true") : QStringLiteral("false"));
    }

    void refuse(const char* key, const QString& value, const QString& why, const QString& kept)
    {
        // The five texts go into one arg() call, which fills all places in one pass, so a %1
        // inside a refused value is printed as it stands.
        m_warn(QStringLiteral("%1: %2 = %3 refused (%4), %5 kept")
                   .arg(m_file, QLatin1String(key), quoted(value), why, kept));
    }

    void warn(const QString& line) { m_warn(line); }

private:
    QSettings& m_s;
    QString m_file;
    std::function<void(const QString&)> m_warn;
};

} // namespace

DeviceSettings& DeviceSettings::instance()
{
    if (!gDeviceSettings) {
        gDeviceSettings = new DeviceSettings;
        gDeviceSettings->load(QStringLiteral("device.ini"));
    }
    return *gDeviceSettings;
}

// Assigns a fresh object in place: every field goes back to its default and warnings empties, so
// keys missing from the new file keep nothing from the last load, and references from instance()
// stay valid.
void DeviceSettings::reload(const QString& file)
{
    if (!gDeviceSettings)
        gDeviceSettings = new DeviceSettings;
    *gDeviceSettings = DeviceSettings();
    gDeviceSettings->load(file);
}

void DeviceSettings::logEarlyWarnings()
{
    for (const QString& line : std::as_const(gEarlyWarnings))
        LOG(WARNING) << line.toStdString() << " (read before the log was open)";
    gEarlyWarnings.clear();
}

void DeviceSettings::warn(const QString& line)
{
    warnings << line;
    LOG(WARNING) << line.toStdString();
    if (!google::IsGoogleLoggingInitialized())
        gEarlyWarnings << line;
}

void DeviceSettings::load(const QString& file)
{
    if (!QFile::exists(file))
        return;
    const QString name = QFileInfo(file).fileName();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("%1 cannot be read (%2): every setting keeps its default").arg(name, f.errorString()));
        return;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    // INI is text: UTF-8 without control characters but tabs and line ends.
    // Decoded in one go: a character cut at the very end is an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // Tab, line feed and carriage return (09, 0a, 0d) are the gaps left in this set; a single NUL
    // byte rejects the whole file before any setting changes.
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x08\\x0b\\x0c\\x0e-\\x1f\\x7f]"));
    if (utf8.hasError() || text.contains(control)) {
        warn(QStringLiteral("%1 is no INI text (%2): every setting keeps its default")
                 .arg(name, utf8.hasError() ? QStringLiteral("not UTF-8") : QStringLiteral("control characters")));
        return;
    }
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        warn(QStringLiteral("%1 cannot be read as INI (%2): every setting keeps its default")
                 .arg(name, s.status() == QSettings::FormatError ? QStringLiteral("format error")
                                                                 : QStringLiteral("access error")));
        return;
    }
    // Lines the INI reader passes over without a word.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return of a Windows line end, so a blank line there is
        // not reported. A line port 8890 without = is reported with its number, counted from 1.
        const QString l = lines[i].trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1Char(';')) || l.startsWith(QLatin1Char('#'))
            || l.startsWith(QLatin1Char('[')) || l.contains(QLatin1Char('=')))
            continue;
        warn(QStringLiteral("%1 line %2 ignored: no \"key = value\"").arg(name).arg(i + 1));
    }
    QSet<QString> known;
    for (const char* k : kKeys)
        known.insert(QLatin1String(k));
    // allKeys() gives section/name, the form used in kKeys, so a misspelt link/prot is reported
    // here while link/port keeps its default.
    for (const QString& k : s.allKeys())
        if (!known.contains(k))
            warn(QStringLiteral("%1: unknown key %2 ignored").arg(name, k));

    Reader r(s, name, [this](const QString& line) { warn(line); });
    QString code;
    if (r.raw("access/masterCode", &code, QStringLiteral("the default"))) {
        // An empty code is accepted and replaces the default. A refused one is reported by length:
        // 12345 gives 5 characters, where refuse() would quote the value.
        static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
        // The code itself is never written to the log.
        if (code.isEmpty() || fourDigits.match(code).hasMatch())
            masterCode = code;
        else
            r.warn(QStringLiteral("%1: access/masterCode refused (%2 characters, not four digits), the default kept")
                       .arg(name)
                       .arg(code.size()));
    }
    QString mode;
    if (r.raw("system/actions", &mode, QStringLiteral("record"))) {
        // Any text but run and record leaves actionMode at Record, so a typing error cannot switch
        // real system actions on.
        const QString m = mode.trimmed().toLower();
        if (m == QLatin1String("run") || m == QLatin1String("record"))
            actionMode = m == QLatin1String("run") ? ActionMode::Run : ActionMode::Record;
        else
            r.refuse("system/actions", mode, QStringLiteral("not record or run"), QStringLiteral("record"));
    }
    r.text("system/root", &rootDir);
    r.text("io/serialDevice", &ioSerialDevice);
    r.number("link/port", 1, 65535, &relayPort);
    r.text("link/startCommand", &relayStartCommand);
    r.text("link/frameShareKeyPath", &frameShareKeyPath);
    r.boolean("camera/gigeRepair", &gigeRepair);
    r.text("camera/simulation", &cameraDescription);
    r.text("update/publicKey", &updatePublicKey);
    r.text("network/internetTestAddress", &internetTestAddress);
}

QString DeviceSettings::systemPath(const QString& absolute) const
{
    if (rootDir.isEmpty() || rootDir == "/")
        return absolute;
    // QDir::filePath() returns an absolute argument unchanged, so the leading slashes go first.
    // With rootDir /tmp/dev, /etc/network/interfaces becomes /tmp/dev/etc/network/interfaces.
    QString rel = absolute;
    while (rel.startsWith('/'))
        rel.remove(0, 1);
    return QDir(rootDir).filePath(rel);
}

/*
 * Simulates a camera bus: load() turns an INI description into devices, open() makes a session on
 * one, and startStream() gives the session a producer thread. That thread paces itself by frame
 * rate or trigger, renders a picture and hands it over in the way of the session's SDK. Devices,
 * sessions and size overrides are guarded by m_bus, a session's settings and buffers by its own
 * mutex, and the call log and picture cache by locks of their own. A polled control file and the
 * public methods can unplug, swap or stall cameras while streams run; threads are joined without
 * holding m_bus.
 */
#include "platform/simcamera.h"

#include "base/devicesettings.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QTextStream>

#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace std::chrono;

namespace {

// The SDK a description names; -1 for none known.
int sdkFromText(const QString& t)
{
    // Case and outer blanks do not count, so " MindVision " is known too.
    const QString s = t.trimmed().toLower();
    if (s == QLatin1String("ueye"))
        return SimCamera::UEye;
    if (s == QLatin1String("mindvision"))
        return SimCamera::MindVision;
    if (s == QLatin1String("hikvision"))
        return SimCamera::Hikvision;
    return -1;
}

// The way back from sdkFromText, for log lines. MindVision is the last resort here, so a newly
// added SDK needs its own branch or it is logged as mindvision.
QString sdkText(int sdk)
{
    return sdk == SimCamera::UEye        ? QStringLiteral("ueye")
           : sdk == SimCamera::Hikvision ? QStringLiteral("hikvision")
                                         : QStringLiteral("mindvision");
}

std::vector<SimCamera::Preset> defaultPresets(int maxW, int maxH)
{
    // Index 0 is the full sensor; then the usual centred crops.
    std::vector<SimCamera::Preset> p = {{maxW, maxH},   {2592, 1944}, {2560, 1920}, {2448, 2048},
                                        {2304, 1728},   {2048, 2048}, {2048, 1536}, {1920, 1080},
                                        {1600, 1200},   {1280, 1024}, {2048, 1536}, {1024, 768}};
    // Each side is cut separately and no entry is dropped, so indexes mean the same on every
    // sensor: at 1280x1024 the entry 1920x1080 becomes 1280x1024, while 1024x768 stays.
    for (auto& r : p) {
        r.width = std::min(r.width, maxW);
        r.height = std::min(r.height, maxH);
    }
    return p;
}

// QSettings returns a list when the value has unquoted commas and a string otherwise; both end as
// single words, so "a.png b.png, c.png" gives three. A blank separates even inside a file name.
QStringList splitList(const QVariant& v)
{
    QStringList out;
    const QStringList parts = v.typeId() == QMetaType::QStringList ? v.toStringList() : QStringList{v.toString()};
    for (const QString& p : parts)
        for (const QString& w : p.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out << w.trimmed();
    return out;
}

// A description that is no INI text (not UTF-8, control characters, a file
// the INI reader refuses) puts no camera on the bus, with a line.
bool isIniText(const QString& file)
{
    QFile f(file);
    QString why;
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
    } else {
        // Stateless makes a sequence cut off at the end of the file count as an error instead of
        // waiting for more bytes. hasError() has a meaning only after the decoding below.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(f.readAll());
        // Tab, line feed and carriage return are left out of the set because ordinary text files
        // contain them.
        static const QRegularExpression control(QStringLiteral("[\\x00-\\x08\\x0b\\x0c\\x0e-\\x1f\\x7f]"));
        if (utf8.hasError())
            why = QStringLiteral("not UTF-8");
        else if (text.contains(control))
            why = QStringLiteral("control characters");
        else if (QSettings(file, QSettings::IniFormat).status() != QSettings::NoError)
            why = QStringLiteral("format error");
    }
    if (why.isEmpty())
        return true;
    LOG(WARNING) << "simulated cameras: " << file.toStdString() << " is no INI text (" << why.toStdString()
                 << "): no camera on the bus";
    return false;
}

// Reads the typed values of one camera's group; every value refused or
// clamped is logged with its key and value.
class ValueReader
{
public:
    // The settings are held by reference and must outlive the reader. `group` ends in a slash, as
    // keys are appended directly: "camera1/" and "fps".
    ValueReader(QSettings& ini, const QString& group, const QString& who) : m_ini(ini), m_group(group), m_who(who) {}

    // The value text of `key`; false when the key is absent or its value
    // came out as a list (an unquoted comma), which is refused.
    bool raw(const char* key, QString* out, const QString& kept)
    {
        const QString k = m_group + QLatin1String(key);
        if (!m_ini.contains(k))
            return false;
        const QVariant v = m_ini.value(k);
        // A decimal comma ends here: fps = 12,5 arrives as the two items 12 and 5 and the default
        // stays. An absent key, in contrast, returns false without a log line.
        if (v.typeId() == QMetaType::QStringList) {
            refuse(key, v.toStringList().join(QStringLiteral(", ")), QStringLiteral("a list"), kept);
            return false;
        }
        *out = v.toString();
        return true;
    }

    // A number in lo..hi: one out of range is clamped, one unreadable keeps
    // `fallback`; `whole` takes whole numbers only.
    double number(const char* key, double lo, double hi, double fallback, bool whole = false)
    {
        const QString kept = text(fallback);
        QString v;
        if (!raw(key, &v, kept))
            return fallback;
        bool ok = false;
        const double n = whole ? double(v.trimmed().toLongLong(&ok)) : v.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(n)) {
            refuse(key, v, QStringLiteral("no %1 number").arg(whole ? QStringLiteral("whole") : QString()).simplified(),
                   kept);
            return fallback;
        }
        // For fps, 5000 becomes 2000 with a note, while "abc" has already left with the default
        // 20.
        const double c = std::clamp(n, lo, hi);
        if (c != n)
            note(key, v, QStringLiteral("out of %1..%2, %3 taken").arg(text(lo), text(hi), text(c)));
        return c;
    }

    bool boolean(const char* key, bool fallback)
    {
        const QString kept = fallback ? QStringLiteral("true") : QStringLiteral("false");
        QString v;
        if (!raw(key, &v, kept))
            return fallback;
        const QString t = v.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return false;
        refuse(key, v, QStringLiteral("not true, false, 1 or 0"), kept);
        return fallback;
    }

    // The SDK `key` names; one not known keeps `fallback`.
    int sdk(const char* key, int fallback)
    {
        const QString kept = sdkText(fallback);
        QString v;
        if (!raw(key, &v, kept))
            return fallback;
        const int known = sdkFromText(v);
        if (known >= 0)
            return known;
        refuse(key, v, QStringLiteral("not mindvision, hikvision or ueye"), kept);
        return fallback;
    }

    // For values that are dropped; a value that is taken in altered form goes to note() directly.
    void refuse(const char* key, const QString& value, const QString& why, const QString& kept)
    {
        note(key, value, QStringLiteral("refused (%1), %2 kept").arg(why, kept));
    }

    void note(const char* key, const QString& value, const QString& what)
    {
        LOG(WARNING) << m_who.toStdString() << ": " << key << " = \"" << value.toStdString() << "\" "
                     << what.toStdString();
    }

private:
    // Twelve digits keep large limits readable: 3600000 prints in full, where the default of six
    // would give 3.6e+06.
    static QString text(double n) { return QString::number(n, 'g', 12); }

    QSettings& m_ini;
    QString m_group;
    QString m_who;
};

// The frame and sensor sides of a camera, in the order read. A value that is
// no positive number refuses the camera; a frame side is at least 8 pixels,
// a sensor side (by default the frame's) at least the frame's.
struct SizeKey {
    // The member pointers let one loop in readSizes handle all the sides.
    const char* key;
    int SimCamera::Device::*side;
    int SimCamera::Device::*frame; // the frame side a sensor side covers; null for a frame side
    const char* frameName;
    int fallback; // a frame side's, when absent
};

// Frame sides must stay before sensor sides: readSizes takes the default and lower limit of a
// sensor side from the frame side already stored in the device.
const SizeKey kSizeKeys[] = {
    {"width", &SimCamera::Device::width, nullptr, nullptr, 1280},
    {"height", &SimCamera::Device::height, nullptr, nullptr, 1024},
    {"maxWidth", &SimCamera::Device::maxWidth, &SimCamera::Device::width, "width", 0},
    {"maxHeight", &SimCamera::Device::maxHeight, &SimCamera::Device::height, "height", 0},
};
constexpr size_t kSizes = sizeof(kSizeKeys) / sizeof(kSizeKeys[0]);

// The number keys of a camera with their ranges and defaults (ValueReader::number).
struct NumberKey {
    const char* key;
    // std::clamp receives these, so lo must not exceed hi.
    double lo, hi, fallback;
    bool whole;
    void (*set)(SimCamera::Device&, double);
};

// The lower limit of fps stays above zero because produce() divides by it. The trigger period is
// in milliseconds, up to one hour, and 0 means no periodic trigger.
const NumberKey kNumberKeys[] = {
    {"fps", 0.5, 2000.0, 20.0, false, [](SimCamera::Device& d, double v) { d.fps = v; }},
    {"trigger", 0, 3600000, 0, true, [](SimCamera::Device& d, double v) { d.triggerPeriodMs = int(v); }},
};

// The sides of camera i (group g) into d, each as given in given[]; false
// (with a line for the first) when one is no positive number.
bool readSizes(QSettings& ini, const QString& g, int i, SimCamera::Device& d, int given[kSizes])
{
    bool ok = true;
    for (size_t n = 0; n < kSizes; ++n) {
        const SizeKey& s = kSizeKeys[n];
        // An absent key leaves the default in given[], which for a sensor side is the frame side.
        // readDevice compares given[] with the stored side to report a value that was raised.
        given[n] = s.frame ? d.*s.frame : s.fallback;
        const QString k = g + QLatin1String(s.key);
        if (ini.contains(k)) {
            const QVariant v = ini.value(k);
            bool number = false;
            // toInt also fails on a number too big for int, and a list leaves `number` false, so
            // both refuse the camera.
            const int value = v.typeId() == QMetaType::QStringList ? 0 : v.toString().trimmed().toInt(&number);
            if (number && value > 0) {
                given[n] = value;
            } else {
                // `ok` is still true at the first bad side alone, which limits the log to one
                // line; the loop goes on and fills the remaining sides.
                if (ok)
                    LOG(WARNING) << "simulated camera [camera" << i << "] " << d.serial.toStdString()
                                 << " refused: " << s.key << " = \""
                                 << v.toStringList().join(QStringLiteral(", ")).toStdString()
                                 << "\" is no positive number";
                ok = false;
            }
        }
        // A width of 4 becomes 8; a maxWidth of 640 under a width of 1280 becomes 1280.
        d.*s.side = s.frame ? std::max(d.*s.frame, given[n]) : std::max(8, given[n]);
    }
    return ok;
}

// The presets of the description over the defaults of d; one out of
// 8x8..the sensor is clamped, one that is no WIDTHxHEIGHT refused, and at
// most 16 are read.
void readPresets(ValueReader& r, const QStringList& presets, SimCamera::Device& d)
{
    // Nine digits at most keep the value below the int limit, so the toInt calls below cannot
    // overflow.
    static const QRegularExpression preset(QStringLiteral("^(\\d{1,9})x(\\d{1,9})$"));
    for (int k = 0; k < presets.size(); ++k) {
        if (k == 16) {
            r.note("presets", presets.mid(k).join(QLatin1Char(' ')), QStringLiteral("beyond the 16th preset, ignored"));
            break;
        }
        const QRegularExpressionMatch m = preset.match(presets[k]);
        if (!m.hasMatch()) {
            r.refuse("presets", presets[k], QStringLiteral("not WIDTHxHEIGHT"), QStringLiteral("the default"));
            continue;
        }
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        // std::clamp needs its limits in order; readSizes guarantees that by making every sensor
        // side at least 8.
        const SimCamera::Preset p{std::clamp(w, 8, d.maxWidth), std::clamp(h, 8, d.maxHeight)};
        if (p.width != w || p.height != h)
            r.note("presets", presets[k],
                   QStringLiteral("out of 8x8..%1x%2, %3x%4 taken")
                       .arg(d.maxWidth)
                       .arg(d.maxHeight)
                       .arg(p.width)
                       .arg(p.height));
        // The position of a word is its preset index. A refused word among the first 12 leaves the
        // default at that index, and words past the defaults are appended.
        if (k < int(d.presets.size()))
            d.presets[size_t(k)] = p;
        else
            d.presets.push_back(p);
    }
}

// Camera i of the description into d (the bus's SDK defSdk where it names
// none); false when the camera is refused (not on the bus).
bool readDevice(QSettings& ini, int i, int defSdk, SimCamera::Device& d)
{
    const QString g = QStringLiteral("camera%1/").arg(i);
    d.serial = ini.value(g + QStringLiteral("serial")).toString();
    int given[kSizes];
    // Sizes come first: a refused camera returns before its other keys can log anything, and the
    // presets below need the final sensor size.
    if (!readSizes(ini, g, i, d, given))
        return false;
    ValueReader r(ini, g, QStringLiteral("simulated camera [camera%1] %2").arg(i).arg(d.serial));
    d.sdk = r.sdk("sdk", defSdk);
    for (size_t n = 0; n < kSizes; ++n) {
        const SizeKey& s = kSizeKeys[n];
        if (s.frame && d.*s.side > given[n] && ini.contains(g + QLatin1String(s.key)))
            r.note(s.key, QString::number(given[n]),
                   QStringLiteral("below the frame %1, %2 taken").arg(QLatin1String(s.frameName)).arg(d.*s.side));
    }
    // Read before the model, whose default name depends on it.
    d.colour = r.boolean("colour", false);
    d.images = splitList(ini.value(g + QStringLiteral("images")));
    for (const NumberKey& k : kNumberKeys)
        k.set(d, r.number(k.key, k.lo, k.hi, k.fallback, k.whole));
    d.model = ini.value(g + QStringLiteral("model"), d.colour ? QStringLiteral("SIM-130C") : QStringLiteral("SIM-130M"))
                  .toString();
    QString transport;
    if (r.raw("transport", &transport, QStringLiteral("gige"))) {
        const QString t = transport.trimmed().toLower();
        if (t == QLatin1String("usb"))
            d.gige = false;
        else if (t != QLatin1String("gige"))
            r.refuse("transport", transport, QStringLiteral("not gige or usb"), QStringLiteral("gige"));
    }
    d.failOpen = ini.value(g + QStringLiteral("failOpen"), false).toBool();
    // The defaults must be in place before readPresets, which overwrites them one by one.
    d.presets = defaultPresets(d.maxWidth, d.maxHeight);
    readPresets(r, splitList(ini.value(g + QStringLiteral("presets"))), d);
    return true;
}

} // namespace

SimCamera& SimCamera::instance()
{
    // Built on first use and destroyed at program exit, where the destructor ends the threads.
    static SimCamera bus;
    return bus;
}

SimCamera::~SimCamera()
{
    // Destroying a std::thread that is still joinable terminates the process, so the poller and
    // all producers are joined here first.
    reset();
}

void SimCamera::closeAllLocked()
{
    // The list is emptied under m_bus but the joins run without it: each producer takes m_bus for
    // every frame and would otherwise never reach its stop test.
    std::vector<std::pair<int, std::shared_ptr<Session>>> sessions;
    {
        std::lock_guard<std::recursive_mutex> l(m_bus);
        sessions.swap(m_sessions);
    }
    for (auto& p : sessions) {
        {
            // Set under the session lock so that the producer cannot miss the notification between
            // testing `stop` and falling asleep.
            std::lock_guard<std::mutex> sl(p.second->m);
            p.second->stop = true;
        }
        p.second->cv.notify_all();
        if (p.second->producer.joinable())
            p.second->producer.join();
    }
}

void SimCamera::reset()
{
    {
        // The poller goes first, since a control line could still change devices during the
        // clearing. It is joined without a lock held, as it takes m_pollLock and m_bus itself.
        std::lock_guard<std::mutex> l(m_pollLock);
        m_pollStop = true;
    }
    m_pollCv.notify_all();
    if (m_poller.joinable())
        m_poller.join();
    closeAllLocked();
    std::lock_guard<std::recursive_mutex> l(m_bus);
    // The session counter is not reset, so a handle from before a reload does not turn into one
    // for a new session.
    m_devices.clear();
    m_sizeOverride.clear();
    m_loaded = false;
    m_controlFile.clear();
    {
        std::lock_guard<std::mutex> ll(m_logLock);
        m_calls.clear();
    }
    std::lock_guard<std::mutex> cl(m_cacheLock);
    m_cache.clear();
}

void SimCamera::ensureLoaded()
{
    bool loaded;
    {
        // The lock ends before load(), which joins threads that need it. For the same reason
        // callers call ensureLoaded() before they take m_bus.
        std::lock_guard<std::recursive_mutex> l(m_bus);
        loaded = m_loaded;
    }
    if (!loaded)
        load(DeviceSettings::instance().cameraDescription);
}

void SimCamera::load(const QString& file)
{
    // Loading replaces the whole bus: open sessions are closed and running threads ended before
    // the file is looked at.
    reset();
    std::vector<Device> devices;
    QString control;
    if (QFile::exists(file) && isIniText(file)) {
        QSettings ini(file, QSettings::IniFormat);
        ValueReader bus(ini, QStringLiteral("bus/"), QStringLiteral("simulated cameras [bus]"));
        const int defSdk = bus.sdk("sdk", MindVision);
        control = ini.value(QStringLiteral("bus/control"), QStringLiteral("camctl.txt")).toString();
        // Numbers may have gaps, and a section counts when it has a serial or an sdk key. Device
        // indexes follow the accepted cameras, so camera1 and camera3 get indexes 0 and 1.
        for (int i = 1; i <= 16; ++i) {
            const QString g = QStringLiteral("camera%1/").arg(i);
            if (!ini.contains(g + QStringLiteral("serial")) && !ini.contains(g + QStringLiteral("sdk")))
                continue;
            Device d;
            if (readDevice(ini, i, defSdk, d))
                devices.push_back(d);
        }
    }
    {
        // The finished list goes in under one lock. m_loaded is set even when the file is absent
        // or refused, so an empty bus is not loaded again at each call.
        std::lock_guard<std::recursive_mutex> l(m_bus);
        m_devices = devices;
        m_loaded = true;
        m_controlFile = control;
    }
    LOG(INFO) << "simulated cameras: " << devices.size() << " from " << file.toStdString();
    // The name is empty when no description was read or when the file sets it so; no control file
    // is watched then.
    if (!control.isEmpty())
        startPoller();
}

void SimCamera::startPoller()
{
    {
        std::lock_guard<std::mutex> l(m_pollLock);
        // reset() left the flag true; it must be cleared before the thread starts or the loop
        // would end at once.
        m_pollStop = false;
    }
    m_poller = std::thread([this] {
        std::unique_lock<std::mutex> l(m_pollLock);
        while (!m_pollStop) {
            m_pollCv.wait_for(l, milliseconds(250), [this] { return m_pollStop; });
            if (m_pollStop)
                break;
            // Released during the file work so that reset() can set the stop flag without waiting
            // for it.
            l.unlock();
            pollControlFile();
            l.lock();
        }
    });
}

void SimCamera::pollControlFile()
{
    QString name;
    {
        std::lock_guard<std::recursive_mutex> l(m_bus);
        name = m_controlFile;
    }
    if (name.isEmpty() || !QFile::exists(name))
        return;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    // Removed before its commands run, so a slow command does not leave it to be read again at the
    // next poll.
    f.remove();
    // A line that fails is logged and the following ones still run. Trimming also takes off the
    // carriage return of Windows line ends.
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty() && !control(line))
            LOG(WARNING) << "camera control: not understood: " << line.toStdString();
}

bool SimCamera::control(const QString& line)
{
    const QStringList w = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() < 2)
        return false;
    // The command is case-insensitive while serials are compared exactly. An unknown serial
    // returns false just as an unknown command does.
    const QString cmd = w[0].toLower();
    if (cmd == QLatin1String("unplug"))
        return unplug(w[1]);
    if (cmd == QLatin1String("replug"))
        return replug(w[1]);
    if (cmd == QLatin1String("swap") && w.size() == 3)
        return swap(w[1], w[2]);
    if (cmd == QLatin1String("failopen") && w.size() == 3)
        return setFailOpen(w[1], w[2] != QLatin1String("0"));
    // The rest of the line is joined again, so a file name with single blanks survives. Without a
    // name the picture is cleared and the described images return.
    if (cmd == QLatin1String("picture"))
        return servePicture(w[1], w.size() > 2 ? w.mid(2).join(QLatin1Char(' ')) : QString());
    if (cmd == QLatin1String("trigger"))
        return trigger(w[1]);
    return false;
}

std::vector<int> SimCamera::listed(int sdk)
{
    ensureLoaded();
    std::lock_guard<std::recursive_mutex> l(m_bus);
    // Holds indexes into m_devices, not list positions: with device 0 unplugged the result may be
    // 1, 2.
    std::vector<int> out;
    for (int i = 0; i < int(m_devices.size()); ++i)
        if (m_devices[i].sdk == sdk && m_devices[i].plugged)
            out.push_back(i);
    return out;
}

// Returns a copy, so the caller can read it without a lock; a bad index gives a default Device.
SimCamera::Device SimCamera::device(int index)
{
    std::lock_guard<std::recursive_mutex> l(m_bus);
    if (index < 0 || index >= int(m_devices.size()))
        return Device{};
    return m_devices[index];
}

int SimCamera::deviceCount()
{
    ensureLoaded();
    std::lock_guard<std::recursive_mutex> l(m_bus);
    return int(m_devices.size());
}

void SimCamera::editDevice(int index, const std::function<void(Device&)>& f)
{
    // The change runs under m_bus, so `f` must be short and must not wait for a producer thread.
    // An index out of range is ignored.
    std::lock_guard<std::recursive_mutex> l(m_bus);
    if (index >= 0 && index < int(m_devices.size()))
        f(m_devices[index]);
}

int SimCamera::findSerial(const QString& serial)
{
    ensureLoaded();
    std::lock_guard<std::recursive_mutex> l(m_bus);
    // With duplicate serials the first camera in the description wins.
    for (int i = 0; i < int(m_devices.size()); ++i)
        if (m_devices[i].serial == serial)
            return i;
    return -1;
}

int SimCamera::open(int index, int sdk)
{
    ensureLoaded();
    std::lock_guard<std::recursive_mutex> l(m_bus);
    if (index < 0 || index >= int(m_devices.size()))
        return 0;
    const Device& d = m_devices[index];
    // A refusal is reported as 0, which callers tell from a session id by testing for a value
    // above zero.
    if (d.sdk != sdk || !d.plugged || d.failOpen)
        return 0;
    // A camera is opened once at a time (exclusive access).
    for (auto& p : m_sessions)
        if (p.second->device == index && p.second->generation == d.plugGeneration)
            return 0;
    auto s = std::make_shared<Session>();
    s->id = m_nextSession++;
    s->device = index;
    // Ties the session to this plugging. If the camera was opened at generation 3, an unplug makes
    // it 4, and after a replug the camera can be opened again even while the old session remains.
    s->generation = d.plugGeneration;
    s->sdk = sdk;
    s->width = d.width;
    s->height = d.height;
    // The raw format is what render() produces, one byte per pixel; the output format is
    // three-channel for colour cameras.
    s->rawFormat = d.colour ? SimPixel::BayerRG8 : SimPixel::Mono8;
    s->outFormat = d.colour ? SimPixel::RGB8 : SimPixel::Mono8;
    m_sessions.emplace_back(s->id, s);
    return s->id;
}

void SimCamera::close(int id)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::recursive_mutex> l(m_bus);
        // Taken off the list first, so new lookups fail, while the shared pointer keeps the
        // session valid for calls still using it.
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
            if (it->first == id) {
                s = it->second;
                m_sessions.erase(it);
                break;
            }
    }
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> sl(s->m);
        s->stop = true;
    }
    s->cv.notify_all();
    // Unlike stopStream() this has no test for the calling thread, so it must not run on the
    // session's own producer.
    if (s->producer.joinable())
        s->producer.join();
}

// Finds unplugged sessions as well, which lets them be stopped and closed.
std::shared_ptr<SimCamera::Session> SimCamera::session(int id)
{
    std::lock_guard<std::recursive_mutex> l(m_bus);
    for (auto& p : m_sessions)
        if (p.first == id)
            return p.second;
    return nullptr;
}

std::shared_ptr<SimCamera::Session> SimCamera::alive(int id)
{
    std::lock_guard<std::recursive_mutex> l(m_bus);
    // session() locks m_bus again, which works because the mutex is recursive.
    auto s = session(id);
    if (!s || s->device < 0 || s->device >= int(m_devices.size()))
        return nullptr;
    const Device& d = m_devices[s->device];
    // The generation test keeps an old handle dead after a replug; the program has to open the
    // camera anew.
    if (!d.plugged || d.plugGeneration != s->generation)
        return nullptr;
    return s;
}

QString SimCamera::serialOf(int id)
{
    std::lock_guard<std::recursive_mutex> l(m_bus);
    auto s = alive(id);
    return s ? m_devices[s->device].serial : QString();
}

void SimCamera::startStream(int id)
{
    auto s = alive(id);
    if (!s)
        return;
    std::unique_lock<std::mutex> l(s->m);
    // A second start leaves the running producer alone.
    if (s->streaming)
        return;
    s->streaming = true;
    s->stop = false;
    l.unlock();
    // A producer that has ended still needs a join, because assigning over a joinable std::thread
    // terminates the program. The wait is outside the session lock, which that thread may need to
    // finish.
    if (s->producer.joinable())
        s->producer.join();
    // The lambda owns a reference to the session, so it outlives a close() during the run.
    s->producer = std::thread([this, s] { produce(s); });
}

void SimCamera::stopStream(int id)
{
    auto s = session(id);
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> l(s->m);
        s->stop = true;
        s->streaming = false;
    }
    s->cv.notify_all();
    // A delivery callback may stop its own stream; joining itself would fail, so the thread is
    // then left to leave at its next stop test. For other callers no frame is delivered after the
    // return.
    if (s->producer.joinable() && s->producer.get_id() != std::this_thread::get_id())
        s->producer.join();
}

void SimCamera::produce(std::shared_ptr<Session> s)
{
    std::vector<unsigned char> frame;
    auto next = steady_clock::now();
    for (;;) {
        Device d;
        bool plugged;
        int overrideW = 0, overrideH = 0;
        {
            // The device is copied anew for each frame, so edits such as a picture or frame rate
            // act on the next one. m_bus is released before the session lock is taken.
            std::lock_guard<std::recursive_mutex> l(m_bus);
            if (s->device < 0 || s->device >= int(m_devices.size()))
                return;
            d = m_devices[s->device];
            plugged = d.plugged && d.plugGeneration == s->generation;
            for (auto& o : m_sizeOverride)
                if (o.first == s->device) {
                    overrideW = o.second.first;
                    overrideH = o.second.second;
                }
        }
        // The program's settings of the session (size, pixel format) and the
        // frame counter are guarded by the session lock.
        int w, h;
        uint32_t format, counter;
        {
            std::unique_lock<std::mutex> l(s->m);
            if (s->triggerMode) {
                // With a period of 40 a frame comes every 40 ms or as soon as one is asked for.
                // With 0 the 50 ms timeout makes no frame and merely goes round to refresh the
                // device copy.
                const auto wait = milliseconds(d.triggerPeriodMs > 0 ? d.triggerPeriodMs : 50);
                const bool asked = s->cv.wait_for(l, wait, [&] { return s->stop || s->pendingTriggers > 0; });
                if (s->stop)
                    return;
                // Each request is used up by one pass, so three pending triggers cause three
                // frames.
                if (asked)
                    --s->pendingTriggers;
                else if (d.triggerPeriodMs <= 0)
                    continue;
                next = steady_clock::now();
            } else {
                const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / d.fps));
                // Counting from the last due time includes the rendering: at 20 fps the period is
                // 50 ms, so 15 ms of work leaves 35 ms of waiting.
                next += period;
                const auto now = steady_clock::now();
                // After a delay the schedule restarts from now, so lost frames are not made up in
                // a burst.
                if (next < now)
                    next = now;
                s->cv.wait_until(l, next, [&] { return s->stop; });
                if (s->stop)
                    return;
            }
            // The thread stays alive but makes no frame and the counter stands still, so the
            // program sees silence and not an ended stream.
            if (!plugged || s->stalled)
                continue;
            // Testing the width is enough for both sides, since overrides are stored only as
            // positive pairs.
            w = overrideW > 0 ? overrideW : s->width;
            h = overrideW > 0 ? overrideH : s->height;
            format = s->rawFormat;
            counter = s->counter++;
        }
        // Needed each time: the size may have changed, and the MindVision swap below can leave an
        // older buffer of another size here.
        frame.resize(size_t(w) * h);
        render(d, w, h, format, counter, frame.data());

        // The callback is copied under the lock and called after it, so it may itself make calls
        // that take the session lock.
        std::function<void(const unsigned char*, int, int, uint32_t, uint32_t)> deliver;
        {
            std::lock_guard<std::mutex> l(s->m);
            // Tested again because a stop may have arrived during the rendering, which runs
            // without locks.
            if (s->stop)
                return;
            if (s->sdk == UEye) {
                // Live capture into the program's image memory, skipped while
                // the program holds the memory locked.
                if (s->ueyeMemSet && !s->ueyeLocked && !s->ueyeMem.empty())
                    std::memcpy(s->ueyeMem.data(), frame.data(), std::min(frame.size(), s->ueyeMem.size()));
            } else if (s->sdk == MindVision) {
                // Takes the first slot that is neither held by the program nor the newest: with 0
                // held and 1 newest it is 2. Three slots are enough, and the held picture is not
                // overwritten.
                int i = 0;
                while (i == s->mvHeld || i == s->mvLatest)
                    ++i;
                s->mvBuf[i].swap(frame); // the next frame is rendered over the old buffer
                s->mvWidth[i] = w;
                s->mvHeight[i] = h;
                s->mvLatest = i;
                s->mvReady = true;
            } else {
                deliver = s->hikDeliver;
            }
        }
        if (s->sdk == MindVision)
            s->cv.notify_all();
        if (deliver)
            deliver(frame.data(), w, h, format, uint32_t(frame.size()));
    }
}

const std::vector<unsigned char>& SimCamera::sourceRgb(const Device& d, int w, int h, uint32_t counter)
{
    // A served picture goes before the described images, which take turns by frame counter: with
    // three images, counter 7 shows index 1.
    QString file = d.picture;
    if (file.isEmpty() && !d.images.isEmpty())
        file = d.images[int(counter % uint32_t(d.images.size()))];
    std::lock_guard<std::mutex> l(m_cacheLock);
    // The size is part of the key, so one file can have several entries. A file changed on disk
    // under the same name is not read again until reset() clears the cache.
    for (auto& e : m_cache)
        if (e.file == file && e.w == w && e.h == h)
            return e.rgb;
    CacheEntry e;
    e.file = file;
    e.w = w;
    e.h = h;
    e.rgb.resize(size_t(w) * h * 3);
    QImage img;
    if (!file.isEmpty() && img.load(file)) {
        img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
        // Copied row by row because QImage pads its lines to multiples of 4 bytes: 10 pixels are
        // 30 bytes in a line of 32.
        for (int y = 0; y < h; ++y)
            std::memcpy(e.rgb.data() + size_t(y) * w * 3, img.constScanLine(y), size_t(w) * 3);
    } else {
        // A gray gradient with a darker frame, a test pattern of its own.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = e.rgb.data() + (size_t(y) * w + x) * 3;
                // Runs from 40 at the top left to at most 40 + 119 + 59 = 218, which stays below
                // the 230 of the moving bar.
                const int v = 40 + (x * 120) / w + (y * 60) / h;
                p[0] = p[1] = p[2] = (unsigned char)v;
            }
    }
    // A file that failed to load is kept as the gradient under its name, so later frames do not
    // try it again.
    m_cache.push_back(std::move(e));
    return m_cache.back().rgb;
}

void SimCamera::render(const Device& d, int w, int h, uint32_t format, uint32_t counter, unsigned char* out)
{
    const size_t n = size_t(w) * h;
    // Every pixel holds the low byte of the counter, so frame 258 is filled with 2 and a mix of
    // two successive frames shows two values.
    if (d.uniform) {
        std::memset(out, int(counter & 0xFF), n);
        return;
    }
    const std::vector<unsigned char>& rgb = sourceRgb(d, w, h, counter);
    const bool pattern = d.picture.isEmpty() && d.images.isEmpty();
    // The bar moves 16 pixels per frame and wraps at the width: 80 frames to cross 1280 pixels. -1
    // means no bar, as soon as pictures are in use.
    const int barX = pattern ? int((counter * 16) % uint32_t(w)) : -1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = rgb.data() + size_t(y) * w * 3;
        unsigned char* dst = out + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = src + x * 3;
            // Bayer takes one channel per site: red and green on even rows, green and blue on odd
            // ones. The gray weights 77, 150 and 29 add up to 256, so the shift by 8 keeps white
            // at 255.
            unsigned char v;
            if (format == SimPixel::BayerRG8)
                v = (y & 1) ? ((x & 1) ? p[2] : p[1]) : ((x & 1) ? p[1] : p[0]);
            else
                v = (unsigned char)((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
            if (barX >= 0 && x >= barX && x < barX + 16)
                v = 230;
            dst[x] = v;
        }
    }
    // Every frame differs from the one before, as a real sensor's do.
    out[0] = (unsigned char)(counter & 0xFF);
}

void SimCamera::bayerToRgb(const unsigned char* bayer, unsigned char* rgb, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clearing the lowest bit finds the 2x2 block: pixels 4 and 5 both start at 4, so all
            // four pixels of a block get the same colour.
            const int bx = x & ~1, by = y & ~1;
            // With an odd width or height the last block has no partner; the edge sample is then
            // used twice instead of reading past the buffer.
            const int x1 = std::min(bx + 1, w - 1), y1 = std::min(by + 1, h - 1);
            unsigned char* p = rgb + (size_t(y) * w + x) * 3;
            p[0] = bayer[size_t(by) * w + bx];
            // The two greens are averaged with rounding up: 101 and 102 give 102.
            p[1] = (unsigned char)((bayer[size_t(by) * w + x1] + bayer[size_t(y1) * w + bx] + 1) / 2);
            p[2] = bayer[size_t(y1) * w + x1];
        }
}

// Uses the block of bayerToRgb and the weights of render(): red 100, green 50 and blue 200 give
// 21000 >> 8 = 82. The output needs its own buffer, since later pixels of a block read the same
// samples again.
void SimCamera::bayerToGray(const unsigned char* bayer, unsigned char* gray, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int bx = x & ~1, by = y & ~1;
            const int x1 = std::min(bx + 1, w - 1), y1 = std::min(by + 1, h - 1);
            const int r = bayer[size_t(by) * w + bx];
            const int g = (bayer[size_t(by) * w + x1] + bayer[size_t(y1) * w + bx] + 1) / 2;
            const int b = bayer[size_t(y1) * w + x1];
            gray[size_t(y) * w + x] = (unsigned char)((r * 77 + g * 150 + b * 29) >> 8);
        }
    }
}

void SimCamera::grayToRgb(const unsigned char* gray, unsigned char* rgb, int w, int h)
{
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
        rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = gray[i];
}

void SimCamera::log(const QString& line)
{
    LOG(INFO) << "sdk: " << line.toStdString();
    std::lock_guard<std::mutex> l(m_logLock);
    m_calls << line;
    // Past 200000 lines the oldest 100000 go at once, so the costly shift of the list is rare and
    // at least the latest 100000 calls stay.
    if (m_calls.size() > 200000)
        m_calls.erase(m_calls.begin(), m_calls.begin() + 100000);
}

QStringList SimCamera::calls()
{
    std::lock_guard<std::mutex> l(m_logLock);
    return m_calls;
}

// Compares the start of the line, so a function name alone finds its calls for every handle.
QStringList SimCamera::callsMatching(const QString& prefix)
{
    std::lock_guard<std::mutex> l(m_logLock);
    QStringList out;
    for (const QString& c : m_calls)
        if (c.startsWith(prefix))
            out << c;
    return out;
}

void SimCamera::clearCalls()
{
    std::lock_guard<std::mutex> l(m_logLock);
    m_calls.clear();
}

bool SimCamera::unplug(const QString& serial)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    editDevice(i, [](Device& d) {
        // Raising the generation here, and once per unplug, cuts off the open sessions at once.
        // Unplugging an absent camera again changes nothing and still returns true.
        if (d.plugged) {
            d.plugged = false;
            ++d.plugGeneration;
        }
    });
    LOG(INFO) << "simulated camera unplugged: " << serial.toStdString();
    return true;
}

bool SimCamera::replug(const QString& serial)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    // The generation is left alone, as the unplug already moved it on; old sessions stay dead and
    // a new open is needed.
    editDevice(i, [](Device& d) { d.plugged = true; });
    LOG(INFO) << "simulated camera plugged in: " << serial.toStdString();
    return true;
}

bool SimCamera::swap(const QString& a, const QString& b)
{
    const int i = findSerial(a), j = findSerial(b);
    if (i < 0 || j < 0)
        return false;
    std::lock_guard<std::recursive_mutex> l(m_bus);
    // The cameras change plugs; the plugs keep their state.
    Device& x = m_devices[i];
    Device& y = m_devices[j];
    // What moves is the identity and the pictures; plug state, generation, SDK and sizes stay at
    // the index. An open handle therefore lives on but reports the other serial and shows the
    // other camera's pictures.
    std::swap(x.serial, y.serial);
    std::swap(x.images, y.images);
    std::swap(x.picture, y.picture);
    std::swap(x.model, y.model);
    LOG(INFO) << "simulated cameras swapped: " << a.toStdString() << " " << b.toStdString();
    return true;
}

bool SimCamera::setFailOpen(const QString& serial, bool fail)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    // Tested by open() alone, so sessions already open go on.
    editDevice(i, [fail](Device& d) { d.failOpen = fail; });
    return true;
}

bool SimCamera::servePicture(const QString& serial, const QString& file)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    editDevice(i, [&file](Device& d) { d.picture = file; });
    return true;
}

bool SimCamera::setUniform(const QString& serial, bool on, double fps)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    editDevice(i, [on, fps](Device& d) {
        d.uniform = on;
        // Zero or less keeps the present rate. Switching uniform off does not bring an earlier
        // rate back.
        if (fps > 0)
            d.fps = fps;
    });
    return true;
}

bool SimCamera::setFrameSizeOverride(const QString& serial, int w, int h)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    std::lock_guard<std::recursive_mutex> l(m_bus);
    // The old entry goes first, which keeps one override per device and lets a size of zero or
    // less simply remove it. The session's own size is untouched and returns when the override is
    // gone.
    m_sizeOverride.erase(std::remove_if(m_sizeOverride.begin(), m_sizeOverride.end(),
                                        [i](const auto& o) { return o.first == i; }),
                         m_sizeOverride.end());
    if (w > 0 && h > 0)
        m_sizeOverride.push_back({i, {w, h}});
    return true;
}

std::vector<std::shared_ptr<SimCamera::Session>> SimCamera::sessionsOf(int device)
{
    // Sessions from before an unplug are included as long as they are not closed. The shared
    // pointers let the caller lock a session after m_bus is released.
    std::vector<std::shared_ptr<Session>> hit;
    std::lock_guard<std::recursive_mutex> l(m_bus);
    for (auto& p : m_sessions)
        if (p.second->device == device)
            hit.push_back(p.second);
    return hit;
}

bool SimCamera::stall(const QString& serial)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    const std::vector<std::shared_ptr<Session>> hit = sessionsOf(i);
    for (auto& s : hit) {
        std::lock_guard<std::mutex> l(s->m);
        // Frames cease while alive() still accepts the handle, unlike after an unplug. The flag
        // sits on the sessions open now, so one opened later is not touched.
        s->stalled = true;
    }
    LOG(INFO) << "simulated camera stalled: " << serial.toStdString();
    return true;
}

bool SimCamera::trigger(const QString& serial)
{
    const int i = findSerial(serial);
    if (i < 0)
        return false;
    const std::vector<std::shared_ptr<Session>> hit = sessionsOf(i);
    for (auto& s : hit) {
        {
            std::lock_guard<std::mutex> l(s->m);
            // Counted and not just flagged, so two requests during one rendering give two frames
            // in trigger mode. With no session open nothing is stored and the result is still
            // true.
            ++s->pendingTriggers;
        }
        s->cv.notify_all();
    }
    return true;
}

#include "base/systemactions.h"
#include "cycle/files/cycleassets.h"
#include "common/testfolder.h"
#include "cycle/sound/alsamixer.h"
#include "cycle/sound/alsatools.h"
#include "cycle/sound/pcmsink.h"
#include "cycle/sound/wavfile.h"
#include "store/wizardpara.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <glog/logging.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(WavFile::Format)

namespace {

// Log lines of the player, captured from glog.
class LogCapture : public google::LogSink
{
public:
    void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&, const char* message,
              size_t length) override
    {
        QMutexLocker lock(&mutex);
        lines << QString::fromUtf8(message, int(length));
    }
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(lines, {});
    }

private:
    QMutex mutex;
    QStringList lines;
};

WavFile::Format format(int channels, int rate, int bits)
{
    WavFile::Format f;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    f.blockAlign = channels * bits / 8;
    return f;
}

// `frames` frames of distinct-looking sample bytes.
QByteArray samples(const WavFile::Format& f, int frames, int seed)
{
    QByteArray b(frames * f.blockAlign, '\0');
    quint32 x = 2654435761u * quint32(seed + 1);
    for (char& c : b) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return b;
}

// Points ALSA at a configuration in `confPath` whose default device writes
// what it is given into the WAV file `into` and plays it on the null device:
// no sound card needed.
bool useFileDevice(const QString& confPath, const QString& into)
{
    QFile conf(confPath);
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write("pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + into.toUtf8()
               + "\"\n  format \"wav\"\n}\n");
    conf.close();
    qputenv("ALSA_CONFIG_PATH", confPath.toUtf8());
    return true;
}

bool allSilence(const QByteArray& b, const WavFile::Format& f)
{
    return b.count(WavFile::silence(f)) == b.size();
}

class FakeMixer : public SoundMixer
{
public:
    explicit FakeMixer(bool mono, QStringList* calls) : mono(mono), calls(calls) {}
    bool open() override { return true; }
    void close() override {}
    bool isMono() const override { return mono; }
    void setPlaybackVolume(int channel, long value) override { *calls << QStringLiteral("%1:%2").arg(channel).arg(value); }

private:
    bool mono;
    QStringList* calls;
};

// Frames as a device takes them; answers from a script ("E" an underrun,
// a number that many frames at most), then everything.
class ScriptedSink : public PcmSink
{
public:
    QStringList script;
    QByteArray received;
    QList<int> recovered;
    int frameBytes = 2;
    int attempts = 0;

    long writeFrames(const char* data, unsigned long frames) override
    {
        ++attempts;
        const QString step = script.isEmpty() ? QString() : script.takeFirst();
        if (step == QLatin1String("E"))
            return -EPIPE;
        const unsigned long n = step.isEmpty() ? frames : std::min<unsigned long>(frames, step.toULong());
        received.append(data, int(n) * frameBytes);
        return long(n);
    }
    int recover(int error) override
    {
        recovered << error;
        return 0;
    }
};

} // namespace

class TestAlsaTools : public QObject
{
    Q_OBJECT

    QTemporaryDir alsaDir;
    QString output;
    LogCapture log;

    // The samples the default device received in the last play, and their format.
    QByteArray played(WavFile::Format* f = nullptr)
    {
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = file.readAll();
        WavFile::Format got;
        if (!WavFile::parseHeader(all.left(WavFile::kHeaderSize), got))
            return {};
        if (f)
            *f = got;
        return all.mid(WavFile::kHeaderSize);
    }

    // Waits until the device has received `bytes` sample bytes in `f`'s
    // format, `after` of them after the first bytes of `marker`.
    bool waitPlayed(qint64 bytes, const WavFile::Format& f, const QByteArray& marker = {})
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            WavFile::Format got;
            const QByteArray out = played(&got);
            const int from = marker.isEmpty() ? 0 : out.indexOf(marker.left(64));
            if (from >= 0 && out.size() - from >= bytes && got.bitsPerSample == f.bitsPerSample
                && got.sampleRate == f.sampleRate)
                return true;
            QThread::usleep(200);
        }
        return false;
    }

    static bool write(const QString& file, const WavFile::Format& f, const QByteArray& data)
    {
        return WavFile::write(file, f, data);
    }

private slots:
    void initTestCase()
    {
        // Without a card or control definition the mixer is not found.
        output = alsaDir.filePath("played.wav");
        QVERIFY(useFileDevice(alsaDir.filePath("asoundrc"), output));
        // The null device takes samples as fast as they come: a play that
        // failed to stop must not fill the disk.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{256 << 20, 256 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        google::AddLogSink(&log);
    }

    void cleanupTestCase() { google::RemoveLogSink(&log); }

    // First of the tests that open a mixer: this machine's configuration
    // has none, and every opening (the settings screen opens it at every
    // showing) fails, but the log says so once.
    void missingMixerLoggedOnce()
    {
        AlsaMixer first;
        AlsaMixer second;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!first.open());
            QVERIFY(!second.open());
        }
        QCOMPARE(log.take().filter(QStringLiteral("snd_mixer_find_selem Err")).size(), 1);
        QVERIFY(!first.isMono());
        first.setPlaybackVolume(0, 10); // without a mixer: nothing happens
    }

    void init()
    {
        QFile::remove(output);
        log.take();
    }

    void parseHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("accepted");
        const QByteArray mono16 = WavFile::header(format(1, 22050, 16), 100);
        auto patched = [](QByteArray h, int at, quint16 v) {
            qToLittleEndian(v, h.data() + at);
            return h;
        };
        // The fields are taken as they stand; only what would break the
        // player is refused.
        QTest::newRow("16-bit mono") << mono16 << true;
        QTest::newRow("8-bit stereo") << WavFile::header(format(2, 8000, 8), 0) << true;
        QTest::newRow("24-bit mono") << WavFile::header(format(1, 48000, 24), 30) << true;
        QTest::newRow("short") << mono16.left(43) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not RIFF") << QByteArray("RIFX").append(mono16.mid(4)) << true;
        QTest::newRow("float samples") << patched(mono16, 20, 3) << true;
        QTest::newRow("block size 0") << patched(mono16, 32, 0) << false;
        QTest::newRow("block size not a frame") << patched(mono16, 32, 4) << true;
        QTest::newRow("32-bit samples") << patched(patched(mono16, 34, 32), 32, 4) << true;
        QTest::newRow("12-bit samples") << patched(mono16, 34, 12) << true;
        QTest::newRow("no channels, block size 0") << patched(patched(mono16, 22, 0), 32, 0) << false;
    }

    void parseHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, accepted);
        WavFile::Format f;
        f.channels = 99;
        QString why;
        QCOMPARE(WavFile::parseHeader(header, f, &why), accepted);
        QCOMPARE(why.isEmpty(), accepted);
        QCOMPARE(f.channels == 99, !accepted);  // a refused header leaves the format alone
    }

    // A file the player cannot play is refused with a log line before the
    // device is touched.
    void refusesBadFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("logged");
        const QByteArray good = WavFile::header(format(1, 22050, 16), 8) + QByteArray(8, 'x');
        QByteArray blockless = good;
        qToLittleEndian<quint16>(0, blockless.data() + 32);
        QTest::newRow("short") << good.left(30) << "short header";
        QTest::newRow("block size 0") << blockless << "block size 0";
        QTest::newRow("missing") << QByteArray() << "open file failed";
    }

    void refusesBadFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, logged);
        TestFolder folder;
        if (!content.isEmpty())
            QVERIFY(folder.write("alarm.wav", content));
        ALSATools tools(nullptr, nullptr);
        tools.RunAudio("alarm.wav");
        QVERIFY(!tools.isRunning());
        QVERIFY(!QFile::exists(output));
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(logged), qPrintable(lines[0]));
    }

    // One play: every sample in the file's own format, then the end of the
    // last period in silence, and the play ends. A second play starts anew.
    void playsOnce_data()
    {
        QTest::addColumn<WavFile::Format>("fmt");
        QTest::newRow("8-bit plays as unsigned 8-bit") << format(1, 8000, 8);
        QTest::newRow("16-bit stereo") << format(2, 22050, 16);
        QTest::newRow("24-bit") << format(1, 44100, 24);
    }

    void playsOnce()
    {
        QFETCH(WavFile::Format, fmt);
        TestFolder folder;
        ALSATools tools(nullptr, nullptr);
        for (int round = 0; round < 2; ++round) {
            const QByteArray data = samples(fmt, 3000 + 1000 * round, round);
            QVERIFY(write("sound.wav", fmt, data));
            tools.RunAudio("sound.wav");
            QTRY_VERIFY(!tools.isRunning());
            WavFile::Format got;
            const QByteArray out = played(&got);
            QCOMPARE(got.bitsPerSample, fmt.bitsPerSample);
            QCOMPARE(got.channels, fmt.channels);
            QCOMPARE(got.sampleRate, fmt.sampleRate);
            QCOMPARE(out.left(data.size()), data);
            QVERIFY(allSilence(out.mid(data.size()), fmt));
            QVERIFY(out.size() - data.size() < fmt.sampleRate * fmt.blockAlign);  // less than a second of padding
        }
        QVERIFY(tools.stopAtEnd);
    }

    // Samples of a size without a format of their own (32-bit), and a file
    // whose header is not RIFF/WAVE PCM: the samples from byte 44 on go to
    // the device in its default format, and the play ends.
    void playsUncheckedFiles_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("32-bit samples") << 32 << QByteArray("RIFF");
        QTest::newRow("not RIFF, 16-bit") << 16 << QByteArray("RIFX");
    }
    void playsUncheckedFiles()
    {
        QFETCH(int, bits);
        QFETCH(QByteArray, magic);
        TestFolder folder;
        const WavFile::Format fmt = format(1, 22050, bits);
        const QByteArray data = samples(fmt, 4000, 3);
        QByteArray file = WavFile::header(fmt, quint32(data.size())) + data;
        file.replace(0, 4, magic);
        QVERIFY(folder.write("alarm.wav", file));
        ALSATools tools(nullptr, nullptr);
        tools.RunAudio("alarm.wav");
        QTRY_VERIFY(!tools.isRunning());
        QVERIFY(!log.take().join(QLatin1Char(' ')).contains(QLatin1String("refused")));
        const QByteArray out = played();
        QVERIFY(out.size() >= 64);
        QCOMPARE(out.left(64), data.left(64));
    }

    // The alarm repeats without a gap until it is stopped.
    void loopsUntilStopped()
    {
        TestFolder folder;
        const WavFile::Format fmt = format(1, 22050, 16);
        const QByteArray data = samples(fmt, 1234, 7);
        QVERIFY(write("alarm.wav", fmt, data));
        ALSATools tools(nullptr, nullptr);
        tools.stopRequest = false;
        tools.loopPlay = true;
        tools.RunAudio("alarm.wav");
        QVERIFY(waitPlayed(5 * data.size(), fmt));
        QVERIFY(tools.isRunning());
        tools.stopRequest = true;
        QTRY_VERIFY(!tools.isRunning());
        const QByteArray out = played();
        QVERIFY(out.size() >= 5 * data.size());
        QCOMPARE(out, data.repeated(out.size() / data.size() + 1).left(out.size()));
        QVERIFY(!tools.loopPlay);
        QVERIFY(!tools.stopRequest);
        QVERIFY(tools.stopAtEnd);
    }

    // A second alarm while the first still sounds switches the running play
    // to the new file (same format: the same device session; another format:
    // the device is opened again for it).
    void secondPlaySwitchesFile_data()
    {
        QTest::addColumn<WavFile::Format>("second");
        QTest::newRow("same format") << format(1, 22050, 16);
        QTest::newRow("other format") << format(2, 8000, 8);
    }

    void secondPlaySwitchesFile()
    {
        QFETCH(WavFile::Format, second);
        TestFolder folder;
        const WavFile::Format first = format(1, 22050, 16);
        const QByteArray a = samples(first, 900, 1);
        const QByteArray b = samples(second, 1100, 2);
        QVERIFY(write("a.wav", first, a));
        QVERIFY(write("b.wav", second, b));
        ALSATools tools(nullptr, nullptr);
        tools.loopPlay = true;
        tools.RunAudio("a.wav");
        QVERIFY(waitPlayed(3 * a.size(), first));
        tools.RunAudio("b.wav");
        QVERIFY(tools.isRunning());
        const bool sameFormat = second.bitsPerSample == first.bitsPerSample;
        QVERIFY(waitPlayed(3 * b.size(), second, b));
        tools.stopRequest = true;
        QTRY_VERIFY(!tools.isRunning());

        const QByteArray out = played();
        const int switched = out.indexOf(b.left(64));
        QVERIFY(switched >= 0);
        QCOMPARE(switched > 0, sameFormat);
        QCOMPARE(out.left(switched), a.repeated(switched / a.size() + 1).left(switched));
        const QByteArray rest = out.mid(switched);
        QVERIFY(rest.size() >= 2 * b.size());
        QCOMPARE(rest, b.repeated(rest.size() / b.size() + 1).left(rest.size()));
    }

    // A device that does not open at once (held by another program; here
    // a pipe nobody reads yet) holds only the playing thread: a second
    // alarm is handed over without waiting, and it is what plays once the
    // device opens.
    void secondAlarmDoesNotWaitForTheDevice()
    {
        TestFolder folder;
        const QString pipe = alsaDir.filePath("held.wav");
        QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QByteArray usual = qgetenv("ALSA_CONFIG_PATH");
        QVERIFY(useFileDevice(alsaDir.filePath("asoundrc-held"), pipe));

        const WavFile::Format fmt = format(1, 22050, 16);
        const QByteArray a = samples(fmt, 800, 5);
        const QByteArray b = samples(fmt, 900, 6);
        QVERIFY(write("a.wav", fmt, a));
        QVERIFY(write("b.wav", fmt, b));
        ALSATools tools(nullptr, nullptr);
        tools.RunAudio("a.wav");
        std::atomic_bool handedOver{false};
        std::thread second([&] {
            tools.RunAudio("b.wav");
            handedOver = true;
        });
        // The device opens (the pipe gets its reader), whatever the outcome,
        // and what it receives is kept until the play has ended.
        QByteArray received;
        bool released = false;
        auto release = [&] {
            released = true;
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
            QElapsedTimer t;
            t.start();
            char chunk[4096];
            while (fd >= 0 && t.elapsed() < 10000) {
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n > 0)
                    received.append(chunk, int(n));
                else if (n == 0 && handedOver && !tools.isRunning())
                    break;
                else
                    QThread::msleep(1);
            }
            if (fd >= 0)
                ::close(fd);
            second.join();
            tools.stopRequest = true;
            tools.wait();
            qputenv("ALSA_CONFIG_PATH", usual);
            QFile::remove(pipe);
        };
        auto guard = qScopeGuard([&] {
            if (!released)
                release();
        });
        QTRY_VERIFY_WITH_TIMEOUT(handedOver, 30000);
        release();
        QVERIFY(received.contains(b.left(64)));
    }

    // The working folder's own sounds are usable files and play whole.
    void generatedSounds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("alarm") << "alarm.wav";
        QTest::newRow("volume preview") << "volume.wav";
    }

    void generatedSounds()
    {
        QFETCH(QString, file);
        TestFolder folder;
        QVERIFY(CycleAssets::layOut(folder.path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        WavFile::Format fmt;
        QVERIFY(WavFile::parseHeader(all.left(WavFile::kHeaderSize), fmt));
        const QByteArray data = all.mid(WavFile::kHeaderSize);
        QVERIFY(data.size() >= fmt.sampleRate * fmt.blockAlign / 5);  // at least 0.2 s
        ALSATools tools(nullptr, nullptr);
        tools.RunAudio(file);
        QTRY_VERIFY(!tools.isRunning());
        QCOMPARE(played().left(data.size()), data);
    }

    void setVolume_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("50 mutes") << 50 << false << QStringList{"0:0", "1:0"};
        QTest::newRow("51 is the raw value") << 51 << false << QStringList{"0:51", "1:51"};
        QTest::newRow("100") << 100 << false << QStringList{"0:100", "1:100"};
        QTest::newRow("mono sets one channel") << 80 << true << QStringList{"0:80"};
    }

    void setVolume()
    {
        QFETCH(int, volume);
        QFETCH(bool, mono);
        QFETCH(QStringList, calls);
        TestFolder folder;
        QStringList got;
        ALSATools tools(nullptr, std::make_unique<FakeMixer>(mono, &got));
        tools.InitVolume();
        QVERIFY(tools.mixerReady);
        tools.playPreview = false;  // as the settings screen sets its slider on show
        tools.setVolume(volume);
        QCOMPARE(got, calls);
        QVERIFY(!tools.isRunning());
        QVERIFY(tools.playPreview);
    }

    // The preview plays once, then the device is held with silence until a
    // stop request releases it.
    void previewPlaysOnceUntilStopped()
    {
        TestFolder folder;
        const WavFile::Format fmt = format(1, 22050, 16);
        const QByteArray data = samples(fmt, 2000, 3);
        QVERIFY(write("volume.wav", fmt, data));
        QStringList calls;
        ALSATools tools(nullptr, std::make_unique<FakeMixer>(false, &calls));
        tools.InitVolume();
        tools.setVolume(70);
        QVERIFY(waitPlayed(3 * data.size(), fmt));
        QVERIFY(tools.isRunning());
        tools.stopRequest = true;
        QTRY_VERIFY(!tools.isRunning());
        const QByteArray out = played();
        QCOMPARE(out.left(data.size()), data);
        QVERIFY(out.size() >= 3 * data.size());
        QVERIFY(allSilence(out.mid(data.size()), fmt));
        QVERIFY(tools.stopAtEnd);
    }

    // Without a sound card the mixer is missing: mixerReady stays false,
    // volume changes touch nothing, and sounds still go to the PCM device.
    void withoutMixer()
    {
        TestFolder folder;
        auto para = std::make_unique<WizardPara>();
        para->screenSound = 1;
        gpWPara = para.get();
        {
            ALSATools tools;
            QCOMPARE(SystemActions::recorded(),
                     QStringList({"amixer -c 0 sset Master,0 100%, 100% unmute", "amixer -c 0 sset PCM,0 100% unmute"}));
            QVERIFY(!tools.mixerReady);
            QVERIFY(log.take().contains("Init ALSA"));
            const WavFile::Format fmt = format(1, 16000, 16);
            const QByteArray data = samples(fmt, 500, 4);
            QVERIFY(write("alarm.wav", fmt, data));
            tools.RunAudio("alarm.wav");
            QTRY_VERIFY(!tools.isRunning());
            QCOMPARE(played().left(data.size()), data);

            tools.InitVolume();
            QVERIFY(!tools.mixerReady);
            tools.playPreview = false;
            tools.setVolume(90);
            QVERIFY(!tools.isRunning());
        }
        para->screenSound = 0;
        SystemActions::clearRecorded();
        {
            ALSATools quiet;
            QVERIFY(SystemActions::recorded().isEmpty());
            QVERIFY(!quiet.mixerReady);
        }
        gpWPara = nullptr;
    }

    // A failed write (an underrun) is recovered and retried; the frames
    // arrive whole and in order.
    void writeRecoversUnderrun_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("recoveries");
        QTest::newRow("no error") << QStringList() << 0;
        QTest::newRow("underrun") << QStringList{"E"} << 1;
        QTest::newRow("two underruns around a short write") << QStringList{"E", "100", "E", "0", "50"} << 2;
    }

    void writeRecoversUnderrun()
    {
        QFETCH(QStringList, script);
        QFETCH(int, recoveries);
        ScriptedSink sink;
        sink.script = script;
        const QByteArray period = samples(format(1, 8000, 16), 256, 9);
        std::atomic_bool stop{false};
        QVERIFY(sink.writeAll(period.constData(), 256, 2, stop));
        QCOMPARE(sink.received, period);
        QCOMPARE(sink.recovered, QList<int>(recoveries, -EPIPE));
    }

    void writeStopsOnRequest()
    {
        ScriptedSink sink;
        sink.script = QStringList(1000, "E");
        std::atomic_bool stop{false};
        QTimer::singleShot(30, [&] { stop = true; });
        QElapsedTimer t;
        t.start();
        bool done = true;
        std::thread writer([&] { done = sink.writeAll("abcd", 2, 2, stop); });
        QTRY_VERIFY(stop);
        writer.join();
        QVERIFY(!done);
        QVERIFY(sink.attempts > 1);
        QVERIFY(t.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(TestAlsaTools)
#include "tst_alsatools.moc"

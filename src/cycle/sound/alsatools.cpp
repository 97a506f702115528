#include "cycle/sound/alsatools.h"

#include "base/systemactions.h"
#include "cycle/sound/alsamixer.h"
#include "cycle/sound/pcmsink.h"
#include "store/wizardpara.h"

#include <alsa/asoundlib.h>
#include <glog/logging.h>

#include <algorithm>
#include <vector>

namespace {

class AlsaPcm : public PcmSink
{
public:
    explicit AlsaPcm(snd_pcm_t* pcm) : pcm(pcm) {}
    long writeFrames(const char* data, unsigned long frames) override { return snd_pcm_writei(pcm, data, frames); }
    int recover(int error) override { return snd_pcm_recover(pcm, error, 1); }

private:
    snd_pcm_t* pcm;
};

snd_pcm_format_t sampleFormat(const WavFile::Format& f)
{
    switch (f.bytesPerSample()) {
    case 1: return SND_PCM_FORMAT_U8;
    case 2: return SND_PCM_FORMAT_S16_LE;
    case 3: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

// Opens "default" for `f`; null (with the failing step logged) when refused.
// A sample size without an ALSA format leaves the device's own format;
// `frameBytes` is the size of one frame as the device takes it.
snd_pcm_t* openDevice(const WavFile::Format& f, snd_pcm_uframes_t& period, int& frameBytes)
{
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        LOG(WARNING) << "open PCM device failed: " << snd_strerror(err);
        return nullptr;
    }
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    unsigned int rate = unsigned(f.sampleRate);
    int dir = 0;
    const char* step = nullptr;
    auto done = [&](int result, const char* what) {
        if (result < 0) {
            err = result;
            step = what;
        }
        return result >= 0;
    };
    const bool set = done(snd_pcm_hw_params_any(pcm, params), "snd_pcm_hw_params_any")
                  && done(snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED),
                          "snd_pcm_hw_params_set_access")
                  && (sampleFormat(f) == SND_PCM_FORMAT_UNKNOWN
                      || done(snd_pcm_hw_params_set_format(pcm, params, sampleFormat(f)), "snd_pcm_hw_params_set_format"))
                  && done(snd_pcm_hw_params_set_channels(pcm, params, unsigned(f.channels)),
                          "snd_pcm_hw_params_set_channels")
                  && done(snd_pcm_hw_params_set_rate_near(pcm, params, &rate, &dir), "snd_pcm_hw_params_set_rate_near");
    if (set) {
        // Periods of about 50 ms in a buffer of about 200 ms where the device
        // leaves the choice open (some offer single-frame periods); a device
        // that refuses keeps its own sizes.
        unsigned int bufferTime = 200000, periodTime = 50000;
        snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferTime, &dir);
        snd_pcm_hw_params_set_period_time_near(pcm, params, &periodTime, &dir);
        if (done(snd_pcm_hw_params(pcm, params), "snd_pcm_hw_params")
            && done(snd_pcm_hw_params_get_period_size(params, &period, &dir), "snd_pcm_hw_params_get_period_size")
            && period > 0) {
            snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
            unsigned int channels = 0;
            snd_pcm_hw_params_get_format(params, &format);
            snd_pcm_hw_params_get_channels(params, &channels);
            const int width = snd_pcm_format_physical_width(format);
            frameBytes = width > 0 && channels > 0 ? int(unsigned(width / 8) * channels) : f.blockAlign;
            return pcm;
        }
        if (!step)
            step = "snd_pcm_hw_params_get_period_size";
    }
    LOG(WARNING) << step << ": " << snd_strerror(err);
    snd_pcm_close(pcm);
    return nullptr;
}

} // namespace

ALSATools::ALSATools(QObject* parent) : ALSATools(parent, std::make_unique<AlsaMixer>()) {}

ALSATools::ALSATools(QObject* parent, std::unique_ptr<SoundMixer> m) : QThread(parent), mixer(std::move(m))
{
    if (gpWPara && gpWPara->screenSound) {
        SystemActions::run(QStringLiteral("amixer"),
                           {"-c", "0", "sset", "Master,0", "100%,", "100%", "unmute"});
        SystemActions::run(QStringLiteral("amixer"), {"-c", "0", "sset", "PCM,0", "100%", "unmute"});
        InitVolume();
        LOG(INFO) << "Init ALSA";
    }
}

ALSATools::~ALSATools()
{
    stopRequest = true;
    wait();
    if (mixer)
        mixer->close();
    mixerReady = false;
}

void ALSATools::InitVolume()
{
    mixerReady = mixer && mixer->open();
}

void ALSATools::setVolume(int v)
{
    if (mixerReady) {
        const long level = v >= 51 ? v : 0;
        mixer->setPlaybackVolume(0, level);
        if (!mixer->isMono())
            mixer->setPlaybackVolume(1, level);
    }
    loopPlay = false;
    stopAtEnd = false;
    if (playPreview)
        RunAudio(QStringLiteral("volume.wav"));
    playPreview = true;
}

void ALSATools::RunAudio(const QString& path)
{
    bool start = false;
    {
        QMutexLocker lock(&fileMutex);
        audioFile.reset();
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) {
            LOG(WARNING) << "open file failed: " << path.toStdString() << ": " << file->errorString().toStdString();
            return;
        }
        wavHeader = file->read(WavFile::kHeaderSize);
        QString why;
        if (!WavFile::parseHeader(wavHeader, wavFormat, &why)) {
            LOG(WARNING) << "sound file " << path.toStdString() << " refused: " << why.toStdString();
            return;
        }
        audioFile = std::move(file);
        newFile = true;
        if (!playing) {
            playing = true;
            start = true;
        }
    }
    if (start) {
        wait(); // a play that has just ended returns from run() first
        this->start();
    }
}

void ALSATools::run()
{
    for (;;) {
        WavFile::Format format;
        {
            QMutexLocker lock(&fileMutex);
            if (!audioFile) {
                playing = false;
                return;
            }
            format = wavFormat;
            newFile = false;
        }
        if (play(format) == PlayEnd::Finished)
            return;
    }
}

ALSATools::PlayEnd ALSATools::play(const WavFile::Format& format)
{
    snd_pcm_uframes_t period = 0;
    std::vector<char> buffer;
    int frameBytes = format.blockAlign;
    // The device opens, drains and closes without the lock: each of them can
    // wait (a device another program holds, the samples still in its buffer),
    // and a RunAudio() of the GUI thread must not wait with them.
    snd_pcm_t* pcm = openDevice(format, period, frameBytes);
    {
        QMutexLocker lock(&fileMutex);
        if (!pcm) {
            // The file stays open until the next RunAudio replaces it.
            playing = false;
            return PlayEnd::Finished;
        }
        // A period of the file's frames; the device takes its own frames
        // from the same buffer, so it holds a period of the larger.
        buffer.assign(size_t(period) * size_t(std::max(format.blockAlign, frameBytes)), WavFile::silence(format));
        if (audioFile)
            audioFile->seek(WavFile::kHeaderSize);
    }
    AlsaPcm device(pcm);
    const qint64 periodBytes = qint64(period) * format.blockAlign;
    bool otherFormat = false;
    for (;;) {
        if (stopRequest)
            break;
        {
            QMutexLocker lock(&fileMutex);
            if (newFile) {
                // RunAudio switched the file; it stands at its first sample.
                newFile = false;
                if (wavFormat.channels != format.channels || wavFormat.sampleRate != format.sampleRate
                    || wavFormat.bitsPerSample != format.bitsPerSample) {
                    otherFormat = true;
                    break;
                }
            }
            if (!audioFile)
                break;
            qint64 got = std::max<qint64>(0, audioFile->read(buffer.data(), periodBytes));
            if (got == 0 && !loopPlay && (stopRequest || stopAtEnd))
                break;
            while (got < periodBytes && loopPlay) {
                // Go on from the first sample so that the loop has no gap.
                audioFile->seek(WavFile::kHeaderSize);
                const qint64 more = audioFile->read(buffer.data() + got, periodBytes - got);
                if (more <= 0)
                    break; // no samples at all
                got += more;
            }
            // The rest of a short period, and the periods after the end of a
            // preview, are silence.
            std::fill(buffer.begin() + got, buffer.end(), WavFile::silence(format));
        }
        device.writeAll(buffer.data(), period, frameBytes, stopRequest);
    }
    if (otherFormat) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        return PlayEnd::Reopen;
    }

    bool next = false;
    {
        QMutexLocker lock(&fileMutex);
        // A RunAudio that came in while this play was ending: the device
        // plays out what it holds, then that file plays.
        next = newFile && !stopRequest;
        if (!next) {
            loopPlay = false;
            stopRequest = false;
            stopAtEnd = true;
            audioFile.reset();
        }
    }
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    QMutexLocker lock(&fileMutex);
    // The play counts as running until here, so that a RunAudio during the
    // drain hands its file over instead of waiting for this thread's end.
    if (next || newFile)
        return PlayEnd::Reopen;
    playing = false;
    return PlayEnd::Finished;
}

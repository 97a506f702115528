#pragma once
// The alarm sound player (single instance alsaTools of the main window): a
// thread that plays one WAV file at a time through the ALSA PCM device
// "default", and the "Master" playback volume.
//
// The GUI thread starts a play with RunAudio() and steers it with the four
// flags; the playing thread reads them without a lock. The open file and its
// format are guarded by fileMutex, which is never held while the device opens,
// writes, drains or closes.
// A RunAudio() while a play runs switches the running play to the new file
// (reopening the device when the format differs).

#include "cycle/sound/soundmixer.h"
#include "cycle/sound/wavfile.h"

#include <QFile>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

class ALSATools : public QThread
{
    Q_OBJECT
public:
    // Uses the ALSA mixer; when the alarm sound is switched on (screenSound)
    // it sets Master and PCM to full and opens the mixer.
    explicit ALSATools(QObject* parent = nullptr);
    // Uses `mixer` (owned) instead of the ALSA mixer.
    ALSATools(QObject* parent, std::unique_ptr<SoundMixer> mixer);
    ~ALSATools() override;

    std::atomic_bool playPreview{true}; // setVolume plays the preview sound
    std::atomic_bool stopRequest{false}; // the play shall end
    std::atomic_bool loopPlay{false};   // rewind at the end of the file
    std::atomic_bool stopAtEnd{true};   // end at the end of the file when not looping
    bool mixerReady = false;            // the "Master" element was found

    // (Re)opens the mixer; mixerReady tells whether it has "Master".
    void InitVolume();
    // Opens `path` and starts (or switches) the play. A file that does not
    // open or whose header is not usable PCM is refused with a log line.
    void RunAudio(const QString& path);
    // Sets Master to `v` (0 below 51) and plays the preview once.
    void setVolume(int v);

protected:
    void run() override;

private:
    enum class PlayEnd { Finished, Reopen };
    PlayEnd play(const WavFile::Format& format);

    QMutex fileMutex;
    std::unique_ptr<QFile> audioFile;   // null when none
    QByteArray wavHeader;
    WavFile::Format wavFormat;
    bool newFile = false;               // RunAudio opened a file the play has not taken yet
    bool playing = false;               // a play has been started and not yet ended
    std::unique_ptr<SoundMixer> mixer;
};

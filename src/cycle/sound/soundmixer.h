#pragma once
// The playback volume control the alarm sound player sets ("Master" of the
// default mixer). An interface so that a device without a sound card, and
// tests, can stand in for the ALSA mixer.

class SoundMixer
{
public:
    virtual ~SoundMixer() = default;
    // Opens the mixer and finds its "Master" element; false when there is none.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isMono() const = 0;
    // Sets the raw playback value of channel 0 (front left) or 1 (front right).
    virtual void setPlaybackVolume(int channel, long value) = 0;
};

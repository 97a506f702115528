#pragma once
// SoundMixer over ALSA's simple mixer: element "Master" of the mixer
// attached to "default".

#include "cycle/sound/soundmixer.h"

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

class AlsaMixer : public SoundMixer
{
public:
    ~AlsaMixer() override;
    bool open() override;
    void close() override;
    bool isMono() const override;
    void setPlaybackVolume(int channel, long value) override;

private:
    snd_mixer_t* mixerHandle = nullptr;
    snd_mixer_elem_t* mixerElem = nullptr;
};

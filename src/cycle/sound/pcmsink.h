#pragma once
// Where the sound player's periods go: the ALSA PCM device, or a stand-in in
// tests. writeAll() keeps a play going over device errors: a failed write (an
// underrun above all) is recovered before it is retried.

#include <atomic>

class PcmSink
{
public:
    virtual ~PcmSink() = default;
    // Frames written, or a negative error code.
    virtual long writeFrames(const char* data, unsigned long frames) = 0;
    // Brings the device back after `error`; negative when it could not.
    virtual int recover(int error) = 0;

    // Writes `frames` frames of `frameBytes` bytes each. A failed write is
    // recovered and retried every `retryMs` until it succeeds or `stop` is
    // set; false when stopped before all was written.
    bool writeAll(const char* data, unsigned long frames, int frameBytes, const std::atomic_bool& stop,
                  int retryMs = 2);
};

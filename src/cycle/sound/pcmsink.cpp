/*
 * Offers the device the frames still left until all are taken, a short write counting as progress;
 * the stop flag is looked at only after a write that took nothing.
 */
#include "cycle/sound/pcmsink.h"

#include <QThread>

bool PcmSink::writeAll(const char* data, unsigned long frames, int frameBytes, const std::atomic_bool& stop,
                       int retryMs)
{
    while (frames > 0) {
        const long written = writeFrames(data, frames);
        if (written > 0) {
            const unsigned long n = std::min<unsigned long>(written, frames);
            data += n * frameBytes;
            frames -= n;
            continue;
        }
        // A result of 0 needs no recovery, just the pause.
        if (written < 0)
            recover(int(written));
        if (stop)
            return false;
        QThread::msleep(retryMs);
    }
    return true;
}

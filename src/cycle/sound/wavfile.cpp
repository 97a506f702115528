/*
 * Converts between the sound format and the bytes of a WAV file, and generates tones. The small
 * helpers read and write fields little-endian whatever the host's byte order. A generated sound
 * goes from toneSamples() to write(), which puts header() in front; parseHeader() reads back the
 * same offsets.
 */
#include "cycle/sound/wavfile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

uint16_t u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<uint16_t>(b.constData() + at);
}

uint32_t u32(const QByteArray& b, int at)
{
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}

void put16(QByteArray& b, int at, uint16_t v)
{
    qToLittleEndian(v, b.data() + at);
}

void put32(QByteArray& b, int at, uint32_t v)
{
    qToLittleEndian(v, b.data() + at);
}

bool refuse(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool WavFile::parseHeader(const QByteArray& h, Format& format, QString* why)
{
    // The fields are read as they stand; only what would break the player
    // itself is refused.
    if (h.size() < kHeaderSize)
        return refuse(why, QStringLiteral("short header (%1 bytes)").arg(h.size()));
    Format f;
    f.channels = u16(h, 22);
    // Capped while still unsigned, so that a huge rate cannot turn negative as an int.
    f.sampleRate = int(std::min<uint32_t>(u32(h, 24), 1000000));
    f.blockAlign = u16(h, 32);
    f.bitsPerSample = u16(h, 34);
    if (f.blockAlign == 0)
        return refuse(why, QStringLiteral("block size 0"));
    // Assigned only here, so a refused header leaves the caller's format untouched.
    format = f;
    return true;
}

QByteArray WavFile::header(const Format& f, uint32_t dataBytes)
{
    QByteArray h(kHeaderSize, '\0');
    h.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the samples.
    put32(h, 4, 36 + dataBytes);
    h.replace(8, 8, "WAVEfmt ");
    put32(h, 16, 16);
    put16(h, 20, 1);
    put16(h, 22, uint16_t(f.channels));
    put32(h, 24, uint32_t(f.sampleRate));
    // Bytes per second: 22050 frames of 2 bytes give 44100.
    put32(h, 28, uint32_t(f.sampleRate * f.blockAlign));
    put16(h, 32, uint16_t(f.blockAlign));
    put16(h, 34, uint16_t(f.bitsPerSample));
    h.replace(36, 4, "data");
    put32(h, 40, dataBytes);
    return h;
}

char WavFile::silence(const Format& format)
{
    return format.bitsPerSample == 8 ? char(0x80) : char(0);
}

QByteArray WavFile::toneSamples(const Format& f, const QList<Tone>& tones, double amplitude)
{
    const int bytes = f.bytesPerSample();
    const double full = bytes == 1 ? 127.0 : bytes == 2 ? 32767.0 : 8388607.0;
    // A 200th of a second in frames, 110 at 22050 Hz; at least 1, as it is a divisor below.
    const int fade = std::max(1, f.sampleRate / 200);
    QByteArray out;
    for (const Tone& t : tones) {
        const int frames = int(std::lround(t.seconds * f.sampleRate));
        for (int i = 0; i < frames; ++i) {
            // The smallest of the three wins: 0 on the first and last frame, 1 in the middle. A
            // tone shorter than two fades never reaches full level.
            const double envelope = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
            const double x = t.frequency > 0 ? std::sin(2 * M_PI * t.frequency * i / f.sampleRate) : 0.0;
            // In 8 bits at full amplitude v runs from -127 to 127 and is stored as 1 to 255, a
            // pause as 128, the byte silence() gives.
            const int32_t v = int32_t(std::lround(x * envelope * amplitude * full));
            // Unsigned 8-bit, else signed little-endian.
            const uint32_t raw = bytes == 1 ? uint32_t(v + 128) : uint32_t(v);
            char sample[3];
            for (int b = 0; b < bytes; ++b)
                sample[b] = char((raw >> (8 * b)) & 0xFF);
            for (int c = 0; c < f.channels; ++c)
                out.append(sample, bytes);
        }
    }
    return out;
}

bool WavFile::write(const QString& file, const Format& format, const QByteArray& samples)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray all = header(format, uint32_t(samples.size())) + samples;
    return f.write(all) == all.size();
}

#pragma once
// The canonical 44-byte RIFF/WAVE header of the sound files: channels at
// byte 22, sample rate at 24, block align at 32, bits per sample at 34, the
// samples from byte 44 on. The player takes the fields as they stand (8-,
// 16- and 24-bit samples in their own format, other sizes in the device's
// default format); only a short header or a block align of 0 is refused.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class WavFile
{
public:
    static constexpr int kHeaderSize = 44;

    struct Format {
        int channels = 1;
        int sampleRate = 22050;
        int blockAlign = 2;    // bytes per frame
        int bitsPerSample = 16;
        int bytesPerSample() const { return bitsPerSample / 8; }
    };

    // Reads the format of `header`; false with the reason in `why` when it
    // is short or its block align is 0.
    static bool parseHeader(const QByteArray& header, Format& format, QString* why = nullptr);
    // The header of a file holding `dataBytes` sample bytes of `format`.
    static QByteArray header(const Format& format, uint32_t dataBytes);
    // The byte value of silence: 0x80 for unsigned 8-bit, 0 otherwise.
    static char silence(const Format& format);

    // One tone of a generated sound.
    struct Tone {
        double frequency;  // Hz; 0 is a pause
        double seconds;
    };
    // Samples of `tones` one after the other in `format` (mono or more
    // channels, the same sample on each), `amplitude` 0..1 of full scale,
    // each tone faded in and out over 5 ms so that joins and loops do not click.
    static QByteArray toneSamples(const Format& format, const QList<Tone>& tones, double amplitude);
    // Writes header and samples to `file` (replacing it).
    static bool write(const QString& file, const Format& format, const QByteArray& samples);
};

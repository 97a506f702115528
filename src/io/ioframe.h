#pragma once
// Frames of the IO board's serial protocol (115200 8N1) and the scanner that
// finds them in a byte stream.
//
// Host frame, 6 bytes:  5F cmd lo hi sum F5            (cmd 1 = set outputs, 2 = poll)
// Board frame, 8 bytes: 5F -- inLo inHi echoLo echoHi sum F5
// The sum is the low byte of the sum of every byte before it.

#include <QByteArray>
#include <QVector>

#include <cstdint>

namespace IoFrame {
constexpr uint8_t Start = 0x5F;
constexpr uint8_t End = 0xF5;
constexpr int HostLength = 6;
constexpr int BoardLength = 8;
constexpr int StoreSize = 1024;
enum Command : int { SetOutputs = 1, Poll = 2 };
} // namespace IoFrame

// 8-bit sum of `len` bytes (0 for none): the check byte of both frame kinds.
uint8_t calcLRC(const unsigned char* data, unsigned short len);

// A host frame carrying bits 0..15 of `value`.
QByteArray EncodeHostFrame(int cmd, int value);
// A board frame: input word and echo of the driven word (bits 0..9 of each).
QByteArray EncodeBoardFrame(int inputs, int echo, uint8_t byte1 = 0);

// Decoded board frame.
struct BoardReply {
    int inputs = 0; // bit n = board input n+1, bits 0..9
    int echo = 0;   // driven output word as the board reports it, bits 0..9
};
// Decoded host frame.
struct HostCommand {
    int cmd = 0;
    int value = 0;
};

// Finds frames of one length (start byte, payload, sum, end byte) in a byte
// stream that arrives in arbitrary pieces. Bytes that do not begin a valid
// frame are skipped one at a time; an incomplete tail waits for more bytes.
// The store holds at most StoreSize bytes; feed() takes only what fits.
class FrameScanner
{
public:
    explicit FrameScanner(int frameLength);

    // Appends as many of the `len` bytes as fit; returns how many it took.
    int feed(const char* data, int len);
    int space() const { return IoFrame::StoreSize - m_len; }
    int pending() const { return m_len; }

    // Scans the stored bytes; returns every complete valid frame in stream
    // order and keeps the unconsumed tail (shorter than one frame).
    QVector<QByteArray> scan();

private:
    int m_frameLength;
    int m_len = 0;
    unsigned char m_store[IoFrame::StoreSize];
};

// Field access of frames returned by the scanner.
BoardReply DecodeBoardFrame(const QByteArray& frame);
HostCommand DecodeHostFrame(const QByteArray& frame);

/*
 * Runs the viewer's side of the protocol as a state machine over one growing buffer. Socket data
 * is appended to m_in, and parseMessage() takes one complete step off its front at a time, leaving
 * an incomplete one there until more bytes come. The handshake passes through Version, Security
 * and Init to Ready, where updates are painted into m_screen. Requests and clicks are dropped in
 * any other state, and fail() ends the session for good.
 */
#include "rfbclient.h"

#include <QtEndian>

namespace {
// Reads through a byte pointer, so p needs no alignment; the caller must have checked that the
// bytes are there.
quint16 be16(const char* p)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(p));
}
quint32 be32(const char* p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(p));
}
} // namespace

RfbClient::RfbClient(QObject* parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &RfbClient::onData);
    // A server that closes the connection is reported here too, so ready() turns false then.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { fail(m_socket.errorString()); });
}

void RfbClient::connectTo(quint16 port)
{
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void RfbClient::fail(const QString& why)
{
    // The first reason is kept; later errors do not overwrite m_error.
    if (m_state == State::Failed)
        return;
    m_state = State::Failed;
    m_error = why;
    m_socket.abort();
}

void RfbClient::requestFrame()
{
    if (!ready())
        return;
    // Bytes 2 to 5, the x and y of the area, stay zero, so the request covers the screen from its
    // top left corner.
    QByteArray m(10, '\0');
    m[0] = 3; // update request, not incremental
    qToBigEndian<quint16>(quint16(m_screen.width()), m.data() + 6);
    qToBigEndian<quint16>(quint16(m_screen.height()), m.data() + 8);
    m_socket.write(m);
}

void RfbClient::click(QPoint at)
{
    if (!ready())
        return;
    // Button mask 1 holds the left button down, 0 releases it, both at the same point.
    for (const char buttons : {char(1), char(0)}) {
        QByteArray m(6, '\0');
        m[0] = 5; // pointer event
        m[1] = buttons;
        qToBigEndian<quint16>(quint16(at.x()), m.data() + 2);
        qToBigEndian<quint16>(quint16(at.y()), m.data() + 4);
        m_socket.write(m);
    }
    m_socket.flush();
}

QRgb RfbClient::pixel(const uchar* p) const
{
    quint32 v = 0;
    if (m_bytesPerPixel == 4)
        v = m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    else if (m_bytesPerPixel == 2)
        v = m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    else
        v = p[0];
    int c[3];
    // Each channel is scaled from 0..max to 0..255: with a max of 31, a value of 15 gives 15 * 255
    // / 31 = 123. A max of 0 gives 0 instead of a division by zero.
    for (int i = 0; i < 3; ++i)
        c[i] = m_max[i] ? int(((v >> m_shift[i]) & quint32(m_max[i])) * 255 / m_max[i]) : 0;
    return qRgb(c[0], c[1], c[2]);
}

void RfbClient::onData()
{
    m_in += m_socket.readAll();
    // One read may bring several messages or part of one, so parsing goes on until a step lacks
    // bytes or fails.
    while (m_state != State::Failed && parseMessage()) {}
}

// One step of the protocol from the bytes received; false when more are needed.
bool RfbClient::parseMessage()
{
    switch (m_state) {
    case State::Version:
        if (m_in.size() < 12)
            return false;
        if (!m_in.startsWith("RFB ")) {
            fail(QStringLiteral("not a VNC server"));
            return false;
        }
        m_in.remove(0, 12);
        // Under version 3.3 the server picks the security type itself and sends it as one 32-bit
        // number, which the next state reads.
        m_socket.write("RFB 003.003\n");
        m_state = State::Security;
        return true;
    case State::Security:
        if (m_in.size() < 4)
            return false;
        if (be32(m_in.constData()) != 1) {
            fail(QStringLiteral("the server asks for a password"));
            return false;
        }
        m_in.remove(0, 4);
        m_socket.write(QByteArray(1, '\1')); // shared
        m_state = State::Init;
        return true;
    case State::Init: {
        if (m_in.size() < 24)
            return false;
        // The fixed part is 24 bytes: width and height, 16 of pixel format, then the length of the
        // name that follows.
        const quint32 nameLength = be32(m_in.constData() + 20);
        if (quint32(m_in.size()) < 24 + nameLength)
            return false;
        const int w = be16(m_in.constData()), h = be16(m_in.constData() + 2);
        const char* f = m_in.constData() + 4;
        m_bytesPerPixel = uchar(f[0]) / 8;
        m_bigEndian = f[2] != 0;
        for (int i = 0; i < 3; ++i) {
            m_max[i] = be16(f + 4 + 2 * i);
            m_shift[i] = uchar(f[10 + i]);
        }
        // A copy, because f points into m_in and the remove below invalidates it.
        const QByteArray serverFormat(f, 16);
        m_in.remove(0, int(24 + nameLength));
        m_screen = QImage(w, h, QImage::Format_RGB32);
        m_screen.fill(Qt::black);
        // The server's own format asked back: a viewer must name one.
        QByteArray format(4, '\0');
        format[0] = 0; // set pixel format
        format += serverFormat;
        m_socket.write(format);
        QByteArray enc(8, '\0');
        enc[0] = 2; // encodings: raw only
        // One encoding is listed; its number is the last four bytes, left at zero for raw.
        qToBigEndian<quint16>(1, enc.data() + 2);
        m_socket.write(enc);
        m_state = State::Ready;
        return true;
    }
    case State::Ready:
        break;
    case State::Failed:
        return false;
    }
    if (m_in.isEmpty())
        return false;
    const int kind = uchar(m_in[0]);
    if (kind == 2) { // bell
        m_in.remove(0, 1);
        return true;
    }
    if (kind == 3) { // cut text
        if (m_in.size() < 8 || quint32(m_in.size()) < 8 + be32(m_in.constData() + 4))
            return false;
        m_in.remove(0, int(8 + be32(m_in.constData() + 4)));
        return true;
    }
    if (kind != 0) {
        fail(QStringLiteral("unexpected message %1").arg(kind));
        return false;
    }
    if (m_in.size() < 4)
        return false;
    const int rects = be16(m_in.constData() + 2);
    // The whole update must be there before it is taken apart.
    qsizetype at = 4;
    // This pass only adds up the size and checks encodings: one 10 by 4 rectangle at 4 bytes a
    // pixel gives 4 + 12 + 160 = 176. Returning early leaves m_in whole, so the next data starts
    // the count afresh.
    for (int r = 0; r < rects; ++r) {
        if (m_in.size() < at + 12)
            return false;
        const char* h = m_in.constData() + at;
        const qint32 encoding = qint32(be32(h + 8));
        if (encoding != 0) {
            fail(QStringLiteral("unexpected encoding %1").arg(encoding));
            return false;
        }
        at += 12 + qsizetype(be16(h + 4)) * be16(h + 6) * m_bytesPerPixel;
    }
    if (m_in.size() < at)
        return false;
    at = 4;
    for (int r = 0; r < rects; ++r) {
        const char* h = m_in.constData() + at;
        const int x = be16(h), y = be16(h + 2), w = be16(h + 4), rh = be16(h + 6);
        const uchar* data = reinterpret_cast<const uchar*>(h + 12);
        for (int row = 0; row < rh; ++row) {
            // Parts beyond the screen are not painted, yet the offsets still use the full w and
            // rh, so the next header is found.
            if (y + row >= m_screen.height())
                break;
            auto* line = reinterpret_cast<QRgb*>(m_screen.scanLine(y + row));
            for (int col = 0; col < w && x + col < m_screen.width(); ++col)
                line[x + col] = pixel(data + (qsizetype(row) * w + col) * m_bytesPerPixel);
        }
        at += 12 + qsizetype(w) * rh * m_bytesPerPixel;
    }
    m_in.remove(0, at);
    // Counted after painting, so a caller that sees frames() rise finds the update in screen().
    ++m_frames;
    return true;
}

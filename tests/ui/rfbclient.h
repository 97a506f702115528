#pragma once
// A small viewer of the "vnc" platform's screen for tests: it speaks the
// remote frame buffer protocol to a server on the loopback address, keeps a
// copy of the screen (raw pixels in the server's own format) and sends
// pointer events, as a person with a VNC viewer does. It works from the
// event loop of the thread that made it, so that it runs inside a nested
// loop of a modal box alike.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QTcpSocket>

class RfbClient : public QObject
{
    Q_OBJECT
public:
    explicit RfbClient(QObject* parent = nullptr);

    // Starts the connection; ready() turns true after the handshake.
    void connectTo(quint16 port);
    bool ready() const { return m_state == State::Ready; }
    QString error() const { return m_error; }

    // Asks for the whole screen; frames() counts the updates received.
    void requestFrame();
    int frames() const { return m_frames; }
    QImage screen() const { return m_screen; }

    // A press and a release of the left button at `at` (screen pixels).
    void click(QPoint at);

private:
    enum class State { Version, Security, Init, Ready, Failed };
    void onData();
    bool parseMessage();
    void fail(const QString& why);
    QRgb pixel(const uchar* p) const;

    QTcpSocket m_socket;
    QByteArray m_in;
    State m_state = State::Version;
    QString m_error;
    QImage m_screen;
    int m_frames = 0;
    // The server's pixel format.
    int m_bytesPerPixel = 4;
    bool m_bigEndian = false;
    int m_max[3] = {255, 255, 255};
    int m_shift[3] = {16, 8, 0};
};

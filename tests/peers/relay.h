#pragma once
// A relay client for tests and the demo: connects to the device's link port
// on 127.0.0.1, parses the device's frames ("type:length:..!" and the body)
// from the byte stream, acknowledges them as told (on time, late, twice or
// never), sends heartbeats, restart requests and list replies, and logs every
// frame with its time.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

class TestRelay : public QObject
{
    Q_OBJECT
public:
    enum class Ack { OnTime, Late, Twice, Never };

    struct Frame {
        int type = -1;
        QByteArray body;
        QByteArray raw;   // head and body as they came
        qint64 ms = 0;    // arrival, ms since the relay was made
        qint64 utcMs = 0; // arrival, ms since 1970 UTC
    };

    explicit TestRelay(QObject* parent = nullptr);
    ~TestRelay() override;

    void connectTo(quint16 port);
    void disconnectFromDevice();
    bool isConnected() const;
    // Connects again this long after the connection is lost or refused (0: never).
    void setReconnect(int ms) { m_reconnectMs = ms; }

    // How the frames to come are acknowledged; `script` is used first, one
    // entry per frame, then `mode`.
    void setAck(Ack mode, int lateMs = 0);
    void scriptAcks(const QList<Ack>& script) { m_script = script; }
    // Gap between the two acknowledgements of Ack::Twice.
    void setTwiceGap(int ms) { m_twiceGapMs = ms; }
    // Sends "/heart/" every `ms` (0: no heartbeats).
    void setHeartbeat(int ms);
    // Bodies of the answers to the list requests (types 14 and 17).
    void setListAnswers(const QByteArray& products, const QByteArray& reminds);
    // Appends a line per frame to this file.
    void setLogFile(const QString& path) { m_logFile = path; }
    void setEcho(bool on) { m_echo = on; }

    void sendBack();
    void sendHeart();
    void sendReline();
    void sendSession(int id, const QByteArray& body);
    void sendRaw(const QByteArray& bytes);

    // The frame segments of the last announcement (type 9), attached read-only.
    struct Share {
        int shmid = -1;
        int semid = -1;
        int cameraid = -1;
        int size = 0;
        int width = 0;
        int height = 0;
        int fps = 0;
        const unsigned char* addr = nullptr; // null when it could not be attached
    };
    QList<Share> shares;
    // Reads the frame of source `cameraid` under its semaphore, waiting at
    // most `waitMs` for it; empty when it cannot.
    QByteArray readFrame(int cameraid, int waitMs = 1000);
    // A stalled reader: takes the source's semaphore and keeps it (no undo by
    // the kernel), or gives it back.
    bool holdSemaphore(int cameraid, bool take);

    QList<Frame> frames;
    int acksSent = 0;
    int heartsSent = 0;

signals:
    void frameReceived(int type, const QByteArray& body);
    void connectedToDevice();
    void disconnectedFromDevice();

private:
    void onReadyRead();
    void onDisconnected();
    void handle(Frame f);
    void acknowledge(Ack how);
    void logFrame(const Frame& f);
    void logLine(const QString& line);
    void attachShares(const QByteArray& announcement);
    void detachShares();

    QTcpSocket* m_socket = nullptr;
    QTimer* m_heart = nullptr;
    QByteArray m_buffer;
    QElapsedTimer m_clock;
    quint16 m_port = 0;
    Ack m_mode = Ack::OnTime;
    int m_lateMs = 0;
    int m_twiceGapMs = 30;
    int m_reconnectMs = 0;
    QList<Ack> m_script;
    QByteArray m_products;
    QByteArray m_reminds;
    QString m_logFile;
    bool m_echo = false;
};

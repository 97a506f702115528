#pragma once
// The wire of the relay link: message types, the frame head "%1:%2:..!" in
// front of each message, the relay's replies, the per-type switch file and
// the reply read. Plain functions so that tests call them directly.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class QIODevice;

// Message types of the link; every value has a switch in whichSend.
enum SendType : int {
    SendNone0 = 0,
    SendRecord = 1,
    SendParam = 2,
    SendNone3 = 3,
    SendNone4 = 4,
    SendAlarmPic = 5,
    SendTempPic = 6,
    SendStatistics = 7,
    SendROIParam = 8,
    SendMemoryInfo = 9,
    SendManualStop = 10,
    SendDelTempPic = 11,
    SendNone12 = 12,
    SendNone13 = 13,
    SendGetProduct = 14,
    SendSaveNgVideo = 15,
    SendTelInfo = 16,
    SendGetRemindList = 17,
    SendStatisticsOnce = 18,
    SendNone19 = 19,
    SendCancle = 20,
};
constexpr int kSendTypeCount = 21;

// The framed message: head "type:length:..!" (length in UTF-8 bytes of the
// body) followed by the body bytes.
QByteArray CNT_Frame(int type, const QByteArray& body);

// One reply of the relay, as the link reads it.
struct CNT_Reply {
    enum Kind { Ignored, Back, Heart, Reline, Session };
    Kind kind = Ignored;
    int sessionId = 0; // Session: the id of the last "SessionId" head line
    QString body;      // Session: the text after the blank line
};
// Interprets one reply of the relay: head lines separated by "\r\n", then
// "\r\n\r\n", then the body. Anything else is Ignored.
CNT_Reply CNT_ParseReply(const QString& text);

// The relay's replies as TCP delivers them, a stream: what a read brings is
// kept, every complete reply is taken out of it in order and the rest waits
// for the next read. A reply is its head, "\r\n\r\n" and its body; only a
// list reply (a head with "SessionId") has a body: a JSON value, which ends
// where the value ends (or, broken, where a byte no JSON text holds there
// comes). Zero bytes (the ends of a relay's C strings) are left out.
class CNT_ReplyStream
{
public:
    // Bytes kept of a reply that has not ended; more are dropped, kept ones included.
    static constexpr int kMaxKept = 1 << 20;

    // Adds the bytes of one read; the texts of the replies now complete, in order.
    QStringList feed(const QByteArray& bytes);
    // Bytes the last feed dropped at the bound (0: none).
    qint64 dropped() const { return m_dropped; }
    int kept() const { return int(m_kept.size()); }
    // A new connection starts afresh.
    void clear();

private:
    QByteArray m_kept;
    qint64 m_dropped = 0;
};

// Size of one reply read.
constexpr int kReplyReadSize = 65535;
// Reads what the relay sent, at most kReplyReadSize bytes (the rest stays for
// the next read), into `stream`; the replies that read completed, in order.
QStringList CNT_ReadReply(QIODevice* dev, CNT_ReplyStream& stream);

// The per-type switches from the text of "./cnt_net/whichsend.config": every
// type on, then each member "0".."20" that is JSON false switches its type off
// (any other value switches it on). Text that is not JSON: all on.
QMap<int, bool> CNT_ParseWhichSend(const QByteArray& text);

#pragma once
// The result-picture writer: takes the result pictures the cycle asks to be
// kept out of their buffers and writes them as JPEG files into the NG and OK
// folders of their camera and detection, keeps each folder to its limit
// (the oldest pictures go first) and reports every file of an NG folder to
// the data-system link (an OK re-detection picture kept beside its NG one
// included; the OK folders' pictures are reported to no one).
//
// An alarm stop's NG picture, which waits for the operator until the lift,
// is kept on disk at once beside the NG folder's pictures as
// "<name>.jpg.waiting", stamped as not lifted (neither counted among them
// nor reported). The lift's NG picture of the same camera and detection
// takes its place; one still waiting when the writer starts again (the
// program ended, or was killed, before the lift) joins the folder's
// pictures as it is and is reported once the link is connected.
//
// The thread owns the request queue: the buffers gpFailImage and the
// requests gisSaveFail, both under pMutexSaveFail, which is held only for
// copies of a buffer and for the flags. Encoding, deleting and writing run
// outside it, so the GUI thread never waits for a file.

#include "vision/picturefolder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// Result-picture buffers per camera, detection and 0 NG / 1 OK: 32-bit
// pictures of gImageW x gImageH, taken at the first picture put into the
// slot (null until then); save requests. Under pMutexSaveFail.
extern unsigned char* gpFailImage[8][8][2];
extern bool gisSaveFail[8][8][2];
// Pictures kept in each NG and each OK folder (0 = none are written).
extern int gPicNumNG, gPicNumOK;

class SaveFialImageThread : public QThread
{
public:
    // Pauses of the writer; tests shorten them.
    struct Tuning {
        int afterPairMs = 1000; // after an NG picture whose OK re-detection follows
        int afterImageMs = 200; // after every other picture
        int idleMs = 100;       // after a pass over every camera and detection
        // Called before each file is written, outside the lock (tests hold a write here).
        std::function<void(const QString& path)> beforeWrite;
    };
    static Tuning& tuning();

    // Start-up: takes the folder limits (ngRecordCount, okRecordCount, held
    // to 0..10000), makes the one writer gpSaveFialImageThread and starts it;
    // a second call only takes the limits.
    static void Start(int ngLimit, int okLimit);

    SaveFialImageThread();
    // Ends the loop after the picture being written and waits for it.
    ~SaveFialImageThread() override;

    // GUI thread. Copies `picture` (converted to 32 bits, frame size) into
    // buffer [camera][detection][which], taking the buffer at first use;
    // false for a slot out of range or a picture of another size.
    static bool PutFailImage(int camera, int detection, int which, const QImage& picture);
    // A copy of that buffer (null image while the slot holds none).
    static QImage FailImage(int camera, int detection, int which);
    // Asks for buffer [camera][detection][which] to be written and wakes the writer.
    static void RequestSave(int camera, int detection, int which);
    // Asks for both buffers of [camera][detection] at once: the writer sees
    // the pair together and puts both pictures into the NG folder, never the
    // OK picture alone into the OK folder because it woke between two requests.
    static void RequestSavePair(int camera, int detection);
    static bool SavePending(int camera, int detection, int which);
    // GUI thread. Asks for the NG picture of [camera][detection] (rendered)
    // to be kept on disk now as one waiting for the operator (above).
    static void RequestWaiting(int camera, int detection);
    // Waits at most `timeoutMs` until the writer has kept every waiting
    // picture asked for (an end); false, with a log line, when it has not.
    static bool FlushWaiting(int timeoutMs);
    // Frees every buffer and clears every request (tests, geometry changes
    // while no writer runs).
    static void ReleaseFailImages();

    // Files written since start.
    quint64 written() const { return m_written.load(); }

    // One pass over every camera below numCamera and detection below gDNum;
    // true when it wrote something. run() repeats it.
    bool Pass();
    // The waiting pictures an earlier run left join their folders, to be
    // reported once the link is connected; run() does it first.
    void TakeWaiting();

protected:
    void run() override;

private:
    // Copies buffer [c][d][k] into m_picture; `lock` holds pMutexSaveFail
    // (let go while a picture's room is taken). False when it holds none.
    bool takeBuffer(int c, int d, int k, QMutexLocker<QMutex>& lock);
    // Writes one picture taken from its buffer into folder `target` (0 NG,
    // 1 OK) of camera c, detection d; `ngPicture`: it is the NG picture,
    // which takes the place of one kept waiting.
    void writePicture(int c, int d, int target, bool ngPicture);
    // The NG picture taken from buffer [c][d][0], stamped, as the one
    // waiting for the operator.
    void writeWaiting(int c, int d);
    // A waiting picture joins its folder's pictures (to be reported).
    bool joinFolder(const QString& waiting);
    // A picture of an NG folder to the link, when it is connected; the
    // pictures joined are reported once it is.
    static void report(const QString& path);
    void reportJoined();
    // m_picture as JPEG into m_encoded; false when the encoder refused it.
    bool encode();
    void pause(int ms);

    // Kept from one picture to the next, so a write takes no new room: the
    // picture, its encoded bytes, the encoder and the folder's listing.
    QImage m_picture;
    QByteArray m_encoded;
    QBuffer m_encodeBuffer;
    QImageWriter m_encoder;
    PictureFolder m_folder;
    // Per camera and detection the picture kept waiting for the operator in
    // this run (empty: none); the pictures joined and not yet reported.
    QString m_waiting[8][8];
    QStringList m_unreported;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_written{0};
};

extern SaveFialImageThread* gpSaveFialImageThread;

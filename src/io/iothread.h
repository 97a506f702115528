#pragma once
// The thread that talks to the IO board: every 5 ms it takes the replies that
// arrived, publishes the last input word in gDataIn, writes the output word
// again when the board reports that it drives something else (and after the
// line was opened, or when the last write did not get through), and polls.
// It also watches the cycle's poll (StallGuard): while the poll is stalled it
// drives the guard word, the output word with allow-clamp withheld, instead.
// The guard word is also what a line gets first, each time it is opened,
// until the cycle has read the inputs of its first reply; and after the
// poll has ended, whenever the mould is open and that poll did not leave it
// inspected OK. When the thread stops, the word it leaves on the board
// (which has no watchdog) is written once more, whatever the echo said.

#include <QString>
#include <QThread>

#include <atomic>

// Last input word received from the board (bit n = board input n+1, bits 0..9).
// Written by IOThread, read by ControlPort::IOInTrigger; under pMutexIO.
extern int gDataIn;
// Output word to be driven (bit n = board output n+1, bits 0..8).
// Written by ControlPort::IOFlashOut, read by IOThread; under pMutexIO.
extern int gDataOut;
// Serial port index of the IO board, copied at start-up from the parameters.
extern int gisCOM;

class IOThread : public QThread
{
public:
    static constexpr int PassMs = 5;         // one exchange with the board
    static constexpr int OpenRetryMs = 500;  // while the port cannot be opened
    static constexpr int LastWordMs = 200;   // the longest the last word waits for a busy line

    // The inputs whose active level is an open mould, as bits of the
    // board's input word: active when set (`high`) or when clear (`low`).
    struct OpenInputs {
        int high = 0;
        int low = 0;
        bool open(int word) const { return (word & high) != 0 || (~word & low) != 0; }
    };

    // Takes the device name (PortName) now, in the creating thread.
    explicit IOThread(QObject* parent = nullptr);
    // Stops the exchange and waits for the thread.
    ~IOThread() override;

    // "/dev/ttyS%1" of a port index: index 0 is ttyS0, index k > 0 is ttyS(k+1).
    static QString DerivedPortName(int index);
    // The device opened: the device setting when given, else the derived name
    // (looked up under the device's system root).
    static QString PortName();

    // Counters since start, for diagnosis.
    quint64 passes() const { return m_passes.load(); }
    quint64 replies() const { return m_replies.load(); }
    quint64 outputWrites() const { return m_outputWrites.load(); }
    bool portOpen() const { return m_portOpen.load(); }
    // The board's input word has been published in gDataIn since the line
    // was last opened: while the device is missing, held by another program
    // or lost, the inputs are not known.
    bool inputsKnown() const { return m_inputsKnown.load(); }
    // Passes whose frames the line did not take whole (written on later passes).
    quint64 busyPasses() const { return m_busyPasses.load(); }
    // Times the line failed and was closed to be opened again.
    quint64 losses() const { return m_losses.load(); }
    // Times the stall guard withheld allow-clamp that the cycle's word gave.
    quint64 stalls() const { return m_stalls.load(); }
    // Opens refused because another program holds the device. The first
    // refusal after the device was free (or missing) writes a log line and,
    // on the thread that made this object, a record line and IoHost's
    // boardHeld; the line stays untouched and the open is tried again as for
    // a missing device.
    quint64 refusals() const { return m_refusals.load(); }

    // The cycle's poll ran a pass; its next one comes within `nextWithinMs`.
    // Any thread; cheap (a few atomic stores).
    void pollPassed(int nextWithinMs);
    // The cycle's poll is gone (the program ends, its window closes):
    // nothing is watched until a poll passes again. Until then the word
    // driven is gDataOut while the mould is closed, and the guard word while
    // it is open (`open`; unknown inputs count as open), except over an
    // opening that the poll left inspected OK (`openingOk`), as long as that
    // opening lasts. Any thread.
    void pollEnded(const OpenInputs& open, bool openingOk);
    // The word that withholds allow-clamp: gDataOut with allow-clamp
    // withheld. Set together with gDataOut, under pMutexIO. Until it is set
    // the thread knows no such word and drives gDataOut throughout.
    void setGuardWord(int word) { m_guardWord.store(word, std::memory_order_relaxed); }

protected:
    void run() override;

private:
    // The steps of one pass, called by run() only, on the thread: (re)open
    // the line (false: not open or held by another program, retried after
    // OpenRetryMs); read what has
    // arrived; take the replies in it and publish the latest input word
    // (true: the board drives another word than w); write the output word
    // when due and the poll; close a lost line. readArrived and sendFrames
    // return false when the line is lost. driveWord gives the word to drive:
    // gDataOut, or the guard word while the poll is stalled, while the cycle
    // has not read this line's inputs, or after the poll ended over an open
    // mould (endWord). leaveLastWord writes the word the board keeps once
    // the thread has stopped.
    struct Exchange;
    bool openLine(Exchange& x);
    // Another program holds the device (the last open was refused so), or
    // not: a change goes to IoHost, on the thread that made this object.
    void tellHeld(bool held);
    int driveWord(Exchange& x);
    bool inputsRead(Exchange& x, quint64 polls);
    int endWord(Exchange& x, int w, int g);
    bool readArrived(Exchange& x);
    bool takeReplies(Exchange& x, int w);
    bool sendFrames(Exchange& x, int w, bool resend);
    void closeLost(Exchange& x);
    void leaveLastWord(Exchange& x);

    const QString m_portName;
    std::atomic<quint64> m_passes{0};
    std::atomic<quint64> m_replies{0};
    std::atomic<quint64> m_outputWrites{0};
    std::atomic<quint64> m_busyPasses{0};
    std::atomic<quint64> m_losses{0};
    std::atomic<quint64> m_stalls{0};
    std::atomic<quint64> m_refusals{0};
    std::atomic<quint64> m_pollPasses{0};
    std::atomic<int> m_pollPromiseMs{0};
    std::atomic<bool> m_pollWatched{false};
    std::atomic<int> m_guardWord{-1};
    // The end of the poll (pollEnded): counted, with its rule.
    std::atomic<quint64> m_endSerial{0};
    std::atomic<quint64> m_endAtPasses{0};
    std::atomic<int> m_endHigh{0};
    std::atomic<int> m_endLow{0};
    std::atomic<bool> m_endOpeningOk{false};
    std::atomic<bool> m_portOpen{false};
    std::atomic<bool> m_inputsKnown{false};
    std::atomic<bool> m_held{false}; // as told last
};

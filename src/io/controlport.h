#pragma once
// The GUI thread's side of the IO board (single instance gpControlIO).
// Outputs change in a shadow word and reach the board when the whole word is
// published with IOFlashOut; inputs are taken from the last word the board
// reported, with edge detection per input. Bit n of either word is the
// board's output or input n+1 (OutputIndex, InputIndex).

#include <cstdint>

class IOThread;

// A safety-door opening edge was seen (set here, cleared by the cycle at each
// cycle start, read by the set-up panel).
extern bool gisSafeDoorOpen;

class ControlPort
{
public:
    // Resets every output to its idle level, publishes the word and starts
    // the IO thread.
    ControlPort();
    // Stops the IO thread (a run never destroys the object).
    ~ControlPort();
    ControlPort(const ControlPort&) = delete;
    ControlPort& operator=(const ControlPort&) = delete;

    // Sets logical output `out` (0..8) in the shadow word; the driven bit is
    // the logical value inverted when the output idles closed, and lands on
    // the spare output when that carries `out`.
    void IOSetOut(int out, int on);
    // Every output to its idle level (outputs 0..8 in order).
    void IOResetAllOut();
    // Hands the shadow word to the IO thread, and with it the word the
    // thread drives while the cycle's poll is stalled: the same with
    // allow-clamp withheld.
    void IOFlashOut();
    // The cycle's poll ran a pass and runs the next within `nextWithinMs`;
    // from the first call on, the IO thread withholds allow-clamp when the
    // poll stays silent for longer.
    void pollPassed(int nextWithinMs);
    // The poll is gone (the program ends, its window closes); watched again
    // from its next pass. Until then the IO thread withholds allow-clamp
    // while any input of `openInputs` (bit n: input n, as IOState reads it)
    // is active, except over the opening that the poll left inspected OK
    // (`openingOk`), as long as that lasts.
    void pollEnded(unsigned openInputs, bool openingOk);
    // Output n as driven (isOut != 0), or input n as the last IOInTrigger
    // call saw it, after inversion.
    int IOState(int isOut, int n);
    // 1 once per active edge of input n; also takes over the input word and
    // handles a safety-door opening.
    int IOInTrigger(int n);
    // Input n as the board reports it now, after inversion; takes no edge.
    int IOLevel(int n) const;
    // The next IOInTrigger(n) reports an edge when input n is active then,
    // as if it had only just become active.
    void IORearm(int n);
    // The board has reported its inputs since its line was last opened.
    // While the device is missing, held by another program or lost they are
    // not known.
    bool IOInputsKnown() const;

    bool prevIn[16] = {}; // last level seen per input
    int32_t outBits = 0;  // shadow output word
    int32_t inBits = 0;   // input word of the last IOInTrigger call
    IOThread* pIOThread = nullptr;

private:
    bool AlarmOn() const;
};

extern ControlPort* gpControlIO;

#pragma once
// The IO board as the inspection cycle sees it: the shadow output word, its
// publication, and the inputs (edges and levels).

#include <QtGlobal>

class CycleBoard
{
public:
    virtual ~CycleBoard() = default;

    // Output n of the shadow word (1 = withheld or on); nothing reaches the
    // board before flashOut.
    virtual void setOut(int out, int on) = 0;
    virtual void resetAllOut() = 0;
    virtual void flashOut() = 0;
    virtual bool inTrigger(int input) = 0; // true once per active edge
    virtual bool inState(int input) = 0;   // level after inversion
    // The level of `input` as the board reports it now, without taking an
    // edge; false while the inputs are not known.
    virtual bool inLevel(int input) { return inState(input); }
    // The board has reported its inputs (or there is no board whose
    // outputs could matter).
    virtual bool inputsKnown() const { return true; }
    // The next inTrigger(input) reports an edge when the input is active
    // then, as if it had only just become active.
    virtual void rearmInput(int input) { Q_UNUSED(input); }
    // A cycle starts: the safety door's opening seen until now is forgotten.
    virtual void clearDoorOpened() = 0;
    // The poll ends for good: inputs `openInputs` (bit n: input n) are an
    // open mould; `openingOk`: the one open now was inspected OK. What the
    // board keeps driving afterwards follows (ControlPort::pollEnded).
    virtual void pollEnded(unsigned openInputs, bool openingOk)
    {
        Q_UNUSED(openInputs);
        Q_UNUSED(openingOk);
    }
};

#include "io/controlport.h"

#include "base/globals.h"
#include "base/types.h"
#include "io/iothread.h"
#include "store/wizardpara.h"

#include <QMutexLocker>

ControlPort* gpControlIO = nullptr;
bool gisSafeDoorOpen = false;

namespace {
constexpr int Outputs = 9;
constexpr int InvertTable = 8; // inputs with a stored inversion; later ones are never inverted

int Bit(int32_t word, int n)
{
    return (n >= 0 && n < 32) ? (word >> n) & 1 : 0;
}

void PutBit(int32_t& word, int n, int v)
{
    word = v ? (word | (1 << n)) : (word & ~(1 << n));
}

bool IdleClosed(int out)
{
    return gpWPara && out >= 0 && out < Outputs && gpWPara->outInitState[out] != 0;
}

bool Inverted(int n)
{
    return gpWPara && n >= 0 && n < InvertTable && gpWPara->inputInvert[n] != 0;
}

int SpareOutputFunction()
{
    return gpWPara ? gpWPara->spareOutputFunction : 0;
}

// The input the spare input stands in for (mould open, safety door or
// ejector back), -1 none.
int SpareTarget()
{
    const int spareIn = gpWPara ? gpWPara->spareInputFunction : 0;
    return spareIn == 0   ? -1
           : spareIn == 1 ? InputIndex::MouldOpen
           : spareIn == 2 ? InputIndex::SafetyDoor
                          : InputIndex::EjectorBack;
}

// The board's input word as the inputs are used.
int32_t MappedInputs(int32_t word)
{
    const int target = SpareTarget();
    if (target >= 0)
        PutBit(word, target, Bit(word, InputIndex::Spare));
    return word;
}

// The bit of the board's input word that input `n` is read from.
int InputBit(int n)
{
    return n == SpareTarget() ? int(InputIndex::Spare) : n;
}

// The bit that carries logical output `out`.
int OutputBit(int out)
{
    const int spare = SpareOutputFunction();
    return (spare != 0 && spare == out + 1) ? OutputIndex::Spare : out;
}
} // namespace

ControlPort::ControlPort()
{
    CreateGlobalMutexes();
    pIOThread = new IOThread;
    IOResetAllOut();
    IOFlashOut();
    pIOThread->start();
}

ControlPort::~ControlPort()
{
    delete pIOThread;
}

void ControlPort::IOSetOut(int out, int on)
{
    if (out < 0 || out >= Outputs)
        return;
    PutBit(outBits, OutputBit(out), (on != 0) != IdleClosed(out));
}

void ControlPort::IOResetAllOut()
{
    for (int i = 0; i < Outputs; ++i)
        IOSetOut(i, 0);
}

void ControlPort::IOFlashOut()
{
    // Withheld as IOSetOut(Clamp, 1) withholds it: on the bit that carries
    // the clamp, at the level that withholds it.
    int32_t guard = outBits;
    PutBit(guard, OutputBit(OutputIndex::Clamp), !IdleClosed(OutputIndex::Clamp));
    QMutexLocker lock(pMutexIO);
    gDataOut = outBits;
    if (pIOThread)
        pIOThread->setGuardWord(guard);
}

void ControlPort::pollPassed(int nextWithinMs)
{
    if (pIOThread)
        pIOThread->pollPassed(nextWithinMs);
}

void ControlPort::pollEnded(unsigned openInputs, bool openingOk)
{
    IOThread::OpenInputs open;
    for (int n = 0; n < 16; ++n)
        if (openInputs & (1u << n))
            (Inverted(n) ? open.low : open.high) |= 1 << InputBit(n);
    if (pIOThread)
        pIOThread->pollEnded(open, openingOk);
}

int ControlPort::IOState(int isOut, int n)
{
    if (isOut)
        return Bit(outBits, n);
    return Bit(inBits, n) ^ int(Inverted(n));
}

bool ControlPort::AlarmOn() const
{
    return (Bit(outBits, OutputBit(OutputIndex::Alarm)) != 0) != IdleClosed(OutputIndex::Alarm);
}

int ControlPort::IOInTrigger(int n)
{
    if (n < 0 || n >= 16)
        return 0;
    {
        QMutexLocker lock(pMutexIO);
        inBits = MappedInputs(gDataIn);
    }

    const int level = Bit(inBits, n);
    const bool inv = Inverted(n);
    const int edge = (!prevIn[n] && level && !inv) || (prevIn[n] && !level && inv);

    // Safety door, whatever input was asked for: level 1 is a closed door.
    const int door = Bit(inBits, InputIndex::SafetyDoor);
    const bool doorPrev = prevIn[InputIndex::SafetyDoor];
    const bool opening = Inverted(InputIndex::SafetyDoor) ? (!doorPrev && door) : (doorPrev && !door);
    if (opening) {
        // Opening the door silences the alarm when the door also re-detects.
        if (AlarmOn() && gpWPara && gpWPara->doorBuzzer && gpWPara->doorTriggersDetect)
            IOSetOut(OutputIndex::Alarm, 0);
        IOFlashOut();
        gisSafeDoorOpen = true;
    }

    prevIn[n] = level != 0;
    return edge;
}

int ControlPort::IOLevel(int n) const
{
    if (n < 0 || n >= 16)
        return 0;
    int32_t word;
    {
        QMutexLocker lock(pMutexIO);
        word = MappedInputs(gDataIn);
    }
    return Bit(word, n) ^ int(Inverted(n));
}

void ControlPort::IORearm(int n)
{
    // The level seen last is the inactive one.
    if (n >= 0 && n < 16)
        prevIn[n] = Inverted(n);
}

bool ControlPort::IOInputsKnown() const
{
    return pIOThread && pIOThread->inputsKnown();
}

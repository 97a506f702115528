#pragma once
// The lamps of the IO status strip: which inputs and outputs have one, their
// captions and where they stand. Pure rules over the parameters; the strip
// draws them with the IO states.

#include <QRect>
#include <QString>
#include <QVector>

class WizardPara;

namespace IoLamps {

struct Lamp {
    bool output = false;
    int index = 0;     // input or output index (bit n = board IO n+1)
    QString caption;
    QRect box;         // in the strip
};

// Inputs, then outputs, in the order they are drawn; `names` are the IO
// display names (18 entries). `wide`: the layout of screens wider than 1024.
QVector<Lamp> lamps(const WizardPara& p, const QString* names, bool wide);
// Height of the strip.
int stripHeight(bool wide);
// Left end of the texts after the lamps.
int textLeft(const QVector<Lamp>& lamps, bool wide);

}

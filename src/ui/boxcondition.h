#pragma once
// A box answered only while the state it asks about still holds. A nested
// modal loop runs the machine beneath an open box: what the box asked about
// (an alarm stop, an open screen) can end before the answer comes. The box
// is run as usual (a person answers it in its modal loop, or the box hook
// answers at once); while it waits, `holds` is asked every few tens of
// milliseconds and, the first time it is false, the box closes itself as a
// NO (QDialog::Rejected). An answer that comes while `holds` is false is a
// NO too, and a box whose state ended before it was shown is not shown. Each
// such NO writes a log line with the box's text and `state`.

#include <QString>
#include <functional>

class QDialog;

class BoxCondition
{
public:
    using Holds = std::function<bool()>;

    // exec() of `box` under `holds`; `text` names the box in the log,
    // `state` what it asks about ("the alarm stop").
    static int exec(QDialog& box, const QString& text, const Holds& holds, const QString& state);

    static constexpr int kPollMs = 20;
};

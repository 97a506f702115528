#pragma once
// The notice on the main screen while another program holds the IO board's
// device: one band across the screen above the IO status strip, over the
// views, until this program has the device. It is no box: it waits for no
// answer, covers nothing for the touch rules (viewsCovered) and lets every
// touch through to what is beneath; a screen opened above the views covers
// it. It is the IO link's host (IoHost) while it exists.

#include "io/iohost.h"

#include <QLabel>

class BoardNotice : public QLabel, public IoHost
{
    Q_OBJECT
public:
    explicit BoardNotice(QWidget* window);
    ~BoardNotice() override;

    // Another program holds `device` (held), or no longer does.
    void boardHeld(const QString& device, bool held) override;
};

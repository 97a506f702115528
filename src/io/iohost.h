#pragma once
// What the IO board link tells the program around it: another program holds
// the IO device, or no longer does. The main window installs its host, which
// shows a notice on the panel; until then (tests of the link alone) nothing
// is told.

class QString;

class IoHost
{
public:
    virtual ~IoHost() = default;

    // `device` is held by another program (held) or no longer is: this
    // program took it, or it is missing now.
    virtual void boardHeld(const QString& device, bool held);

    // The installed host, or one that does nothing.
    static IoHost& instance();
    // Installs `host` (not owned); null puts the neutral one back.
    static void install(IoHost* host);
};

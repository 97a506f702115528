#pragma once
// What the camera views ask of the main window above them. Until the main
// window installs its host, a touch on a view is always an editing touch.

class ViewHost
{
public:
    virtual ~ViewHost() = default;
    // A press on camera view `camera`: true when the main screen took it
    // (it brought the side panel up), so the view does not edit with it.
    virtual bool viewPressed(int camera)
    {
        (void)camera;
        return false;
    }

    static ViewHost& instance();
    // Installs `host` (owned by the caller; null: the neutral default).
    static void install(ViewHost* host);
};

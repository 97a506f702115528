#pragma once
// Live tuning of one camera at a time from the settings screen's camera
// page: each value goes into the edit copy gpWParaBak first, then the
// camera view's setter applies it (the setters read the edit copy while the
// settings screen is shown). Also the next-camera switch, the camera's own
// defaults and the one-key automatic exposure of MindVision cameras, which
// stays bound to the camera it was started on.
//
// Wiring by the settings screen (its members call these):
//   cameraTuning = new CameraTuning([](int c) { return MainWindowCalls::cameraView(c); }, this);
//   SetExposeTime(v): cameraTuning->setExposeTime(v);  ... likewise the others
//   SlotChangeCamera: if (cameraTuning->switchCamera()) { show camera curCamera; refill the boxes }
//   SlotAutoExposeTime: cameraTuning->startAutoExpose();
//   connect(cameraTuning, &CameraTuning::autoExposeDone, this, [this](int c, int ms, int gain) {
//       if (c == cameraTuning->curCamera) { boxExposure->setValue(ms); boxGain->setValue(gain); } });

#include <QObject>
#include <functional>

class CammerWidget;
class QTimer;

class CameraTuning : public QObject
{
    Q_OBJECT
public:
    using ViewLookup = std::function<CammerWidget*(int camera)>;

    static constexpr int kAutoExposeMs = 2000;

    explicit CameraTuning(ViewLookup views, QObject* parent = nullptr);

    // The camera the page shows (0 when the screen opens).
    int curCamera = 0;

    void setExposeTime(int v);
    void setAdjust(int v);
    void setSharp(int v);
    void setContrast(int v);
    void setGamma(int v);
    void setHMirror(bool on);
    void setVMirror(bool on);
    // autoWDR / autoExpose, then the exposure of all eight views.
    void setAutoWDR(int state);
    void setAutoExp(int state);

    // The next camera in use; false (nothing changes) with one camera.
    bool switchCamera();
    // The camera's own defaults (Hikvision): read back into the edit copy.
    void restoreDefaults();

    // One-key automatic exposure of the current camera (MindVision only;
    // with other kinds the timer runs and its end does nothing).
    void startAutoExpose();
    QTimer* autoExposeTimer() const { return m_timer; }
    // The camera the running exposure is bound to, -1 when none runs.
    int autoExposeCamera() const { return m_autoCamera; }

signals:
    // The exposure (ms) and gain found for `camera` are in the edit copy
    // and applied to it as fixed values.
    void autoExposeDone(int camera, int exposeMs, int gain);

private slots:
    void SlotAutoExposeTimeTimeout();

private:
    CammerWidget* view(int camera) const;
    void finishAutoExpose();

    ViewLookup m_views;
    QTimer* m_timer;
    int m_autoCamera = -1;
};

#pragma once
// The simulated camera bus behind the three camera SDK stand-ins. It reads a
// description of the connected cameras from the working folder (the device
// setting cameraDescription, "cameras.ini" by default; no file = no camera),
// logs every SDK call with its values, serves frames from picture files or a
// generated pattern, and takes faults at run time: from the in-process API
// below (tests) or from a control file in the working folder that it polls
// (the demo).
//
// Description (INI), one group per camera in bus order:
//   [bus]      sdk = ueye | mindvision | hikvision   (default for the cameras)
//              control = camctl.txt                  (control file, polled)
//   [camera1]  sdk = ...            serial = 4102345678
//              width = 1280         height = 1024     (frame size served)
//              maxWidth = ...       maxHeight = ...   (sensor size, default the frame size)
//              colour = false       fps = 20
//              images = a.bmp b.bmp (served in turn; none: a moving-bar pattern)
//              trigger = 0          (in trigger mode: ms between triggers of
//                                    the machine, 0 = only when asked)
//              model = MV-CA013-20GM  transport = gige | usb
//              presets = 2592x1944 2048x1536 ...  (preset resolutions)
//              failOpen = false
// Control file lines: "unplug SERIAL", "replug SERIAL", "swap SERIAL SERIAL",
// "failopen SERIAL 1|0", "picture SERIAL FILE" (FILE empty: back to normal),
// "trigger SERIAL". The file is removed once read.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SimPixel {
constexpr uint32_t Mono8 = 0x01080001;
constexpr uint32_t BayerRG8 = 0x01080009;
constexpr uint32_t RGB8 = 0x02180014;
}

class SimCamera
{
public:
    enum Sdk : int { UEye = 5, MindVision = 6, Hikvision = 7 };

    struct Preset {
        int width = 0, height = 0;
    };

    // One camera on the bus (a plug). The serial belongs to the camera in the
    // plug; a swap exchanges the cameras of two plugs.
    struct Device {
        int sdk = MindVision;
        QString serial;
        int width = 1280, height = 1024;
        int maxWidth = 1280, maxHeight = 1024;
        bool colour = false;
        QStringList images;
        double fps = 20.0;
        int triggerPeriodMs = 0;
        QString model;
        bool gige = true;
        std::vector<Preset> presets;
        bool failOpen = false;
        bool plugged = true;
        int plugGeneration = 0; // rises at every unplug; older sessions are dead
        QString picture;        // served instead of the images when set
        bool uniform = false;   // every frame one value (counter), for tear tests
        // Settings the camera keeps (Hikvision ranges and values); the
        // factory user set gives the values below.
        double exposureUs = 15000.0;
        double gain = 4.0, gainMin = 0.0, gainMax = 16.0;
        int64_t sharpness = 50, sharpnessMin = 0, sharpnessMax = 100;
        double gammaValue = 0.7, gammaMin = 0.0, gammaMax = 4.0;
    };

    // An opened camera (one SDK handle).
    struct Session {
        int id = 0;
        int device = -1;
        int generation = 0;
        int sdk = 0;
        int width = 0, height = 0;     // frame size configured by the program
        uint32_t rawFormat = SimPixel::Mono8;
        uint32_t outFormat = SimPixel::Mono8; // MindVision processing output
        bool triggerMode = false;
        bool streaming = false;
        uint32_t counter = 0;

        std::mutex m;
        std::condition_variable cv;
        int pendingTriggers = 0;
        bool stalled = false; // no frame until the camera is opened again
        bool stop = false;
        std::thread producer;

        // uEye: the image memory the program allocated and set, its lock.
        std::vector<unsigned char> ueyeMem;
        bool ueyeMemSet = false;
        bool ueyeLocked = false;
        // MindVision: three frame buffers, the newest and the one handed out.
        std::vector<unsigned char> mvBuf[3];
        int mvWidth[3] = {}, mvHeight[3] = {};
        int mvLatest = -1, mvHeld = -1;
        bool mvReady = false;
        // Hikvision: the frame callback.
        std::function<void(const unsigned char*, int, int, uint32_t, uint32_t)> hikDeliver;
    };

    static SimCamera& instance();

    // Reads the description file (relative to the working folder). Closes
    // every session first. A missing file gives an empty bus.
    void load(const QString& file);
    // Loads the configured description on first use.
    void ensureLoaded();
    // Back to "not loaded" with no sessions, no log and no faults.
    void reset();

    // Devices of one SDK that are plugged in, in bus order (device indices).
    std::vector<int> listed(int sdk);
    Device device(int index);
    int deviceCount();
    // Changes a device's state (under the bus lock).
    void editDevice(int index, const std::function<void(Device&)>& f);
    int findSerial(const QString& serial);
    // The open sessions of a device (taken under the bus lock).
    std::vector<std::shared_ptr<Session>> sessionsOf(int device);

    // Opens device `index` for `sdk`; a session id above 0, or 0 when the
    // device is missing, unplugged or set to fail.
    int open(int index, int sdk);
    void close(int session);
    // The session when it is open and its camera still plugged; null else.
    std::shared_ptr<Session> alive(int session);
    // The session while open (also after an unplug).
    std::shared_ptr<Session> session(int session);
    QString serialOf(int session);

    void startStream(int session);
    void stopStream(int session);

    // Call log: one line per SDK call, "function value value ...".
    void log(const QString& line);
    QStringList calls();
    QStringList callsMatching(const QString& prefix);
    void clearCalls();

    // Faults. Each returns false when a serial is unknown.
    bool unplug(const QString& serial);
    bool replug(const QString& serial);
    bool swap(const QString& a, const QString& b);
    bool setFailOpen(const QString& serial, bool fail);
    bool servePicture(const QString& serial, const QString& file);
    bool trigger(const QString& serial);
    // The camera's open sessions send no more frames (a camera that hangs);
    // opened again, it streams as before.
    bool stall(const QString& serial);
    bool setUniform(const QString& serial, bool on, double fps = 0);
    // Serves frames of another size than configured (0, 0: back to normal).
    bool setFrameSizeOverride(const QString& serial, int w, int h);

    // Reads and applies the control file when it exists (also polled).
    void pollControlFile();
    // Applies one control line; false when it is not understood.
    bool control(const QString& line);

    // Fills `out` with frame number `counter` of device `d` in `format`
    // (Mono8 or BayerRG8) at w x h.
    void render(const Device& d, int w, int h, uint32_t format, uint32_t counter, unsigned char* out);

    // Conversions the SDKs offer to the program.
    static void bayerToRgb(const unsigned char* bayer, unsigned char* rgb, int w, int h);
    static void bayerToGray(const unsigned char* bayer, unsigned char* gray, int w, int h);
    static void grayToRgb(const unsigned char* gray, unsigned char* rgb, int w, int h);

    ~SimCamera();

private:
    SimCamera() = default;
    void produce(std::shared_ptr<Session> s);
    void closeAllLocked();
    void startPoller();
    const std::vector<unsigned char>& sourceRgb(const Device& d, int w, int h, uint32_t counter);

    std::recursive_mutex m_bus;
    bool m_loaded = false;
    std::vector<Device> m_devices;
    std::vector<std::pair<int, std::shared_ptr<Session>>> m_sessions;
    int m_nextSession = 1;
    std::vector<std::pair<int, std::pair<int, int>>> m_sizeOverride; // device -> w, h

    std::mutex m_logLock;
    QStringList m_calls;

    QString m_controlFile;
    std::thread m_poller;
    bool m_pollStop = false;
    std::mutex m_pollLock;
    std::condition_variable m_pollCv;

    std::mutex m_cacheLock;
    struct CacheEntry {
        QString file;
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
    };
    std::list<CacheEntry> m_cache; // entries keep their address
};

#pragma once
// The set-up panel: one column of buttons and combos at the right (or left)
// screen edge that takes the side panel's place while the user sets up
// regions and templates or settles an alarm stop. It chooses what the camera
// views show (gSource), which camera and detection are edited and which
// drawing tool the editor uses; it deletes regions, keeps the template
// library, offers the alarm actions and ends set-up with the change record.
//
// Built once by the main window (through the application's screen factory)
// and shown and hidden for the run. The sources are split by concern:
// drawroiwidget.cpp (panel, sources, cameras, detections, tools),
// drawroiwidget_alarm.cpp (re-detection, "don't detect", ignore points),
// drawroiwidget_templates.cpp (template library and picture browser),
// drawroiwidget_save.cpp (End Set).

#include "cycle/window/setuppanelhost.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class CammerWidget;
class ColorButton;
class ComboBox;
class MoJuWizard;
class QVBoxLayout;

class DrawROIWidget : public QWidget, public SetupPanelHost
{
    Q_OBJECT
public:
    explicit DrawROIWidget(MoJuWizard* parent);
    ~DrawROIWidget() override;

    // Opens set-up (the main window passes false; true also turns the page).
    void Reset(bool page);
    // Closes the panel: live screen, selections dropped, side panel back.
    void Restart();
    // Refills the detection list for the multi-detection type.
    void ChangeDetectNum(int n);
    // Loads the browsed OK/NG result picture; sets gTempTime for a template.
    void LoadPic();
    void GetTempTIme(int camera, int detection, int slot);

    int panelPage = 0;           // Template source: 0 template browsing, 1 region editing
    bool panelOnLeft = false;
    bool editCopyPending = false;
    bool retrainPending[8] = {};
    QString recordName;
    QImage recordPicture;
    int recordCamera = 0;
    int recordDetect = 0;
    int recordKind = 1;          // 1 OK pictures, 0 NG pictures
    int recordCount = 0;
    int recordIndex = 0;

    ColorButton* dispSwitchButton = nullptr;
    ComboBox* sourceCombo = nullptr;
    ComboBox* cameraCombo = nullptr;
    ComboBox* detectCombo = nullptr;
    ColorButton* endSetButton = nullptr;
    ColorButton* pageButton = nullptr;
    ColorButton* drawRectButton = nullptr;
    ColorButton* drawCircleButton = nullptr;
    ColorButton* drawPolygonButton = nullptr;
    ColorButton* drawHandButton = nullptr;
    ColorButton* copyButton = nullptr;
    ColorButton* deleteRoiButton = nullptr;
    ColorButton* deleteAllButton = nullptr;
    ColorButton* prevPictureButton = nullptr;
    ColorButton* nextPictureButton = nullptr;
    ColorButton* deleteTempButton = nullptr;
    ColorButton* noDetectButton = nullptr;
    ColorButton* addTempButton = nullptr;
    ColorButton* helpButton = nullptr;
    ColorButton* liveTempButton = nullptr;
    ColorButton* btnReCheck = nullptr;
    ColorButton* notCheckStopButton = nullptr;
    ColorButton* ignoreAlarmButton = nullptr;
    ColorButton* deleteIgnoreButton = nullptr;

    // SetupPanelHost
    void restart() override { Restart(); }
    void clickReCheck() override;
    void reDetected() override;
    void tempDeleteAll() override { SlotTempDeleteAll(); }
    void changeDetectNum(int n) override { ChangeDetectNum(n); }
    void polygonButton(CammerWidget* view) override;
    void chooseSetupCamera(int camera) override;
    ViewPictureHost::RecordPicture browsedPicture() const override;

public slots:
    void SlotChangePage();
    void SlotChangeOp();
    void SlotShowHide();
    void SlotAutoChange();
    void SlotReturn();
    void SlotHelp();
    void SlotCopyArea();
    void SlotDrawRect();
    void SlotDrawCircle();
    void SlotDrawPloygn();
    void SlotDrawHand();
    void SlotDeleteROI();
    void SlotDeleteAllROI();
    void SlotChangeSource(int source);
    void SlotChangeCamera(int index);
    void SlotChangeDetect(int detection);

    // Alarm actions.
    void SlotReCheck();
    void SlotNoCheckCur();
    void SlotNotCheckAndStop();
    // Ignore points of the current detection on the camera shown alone: its
    // alarm points become ignore points, or every ignore point goes; the
    // mask file is written at once and the camera's engine retrained.
    void SlotIgnoreAlarmPoint();
    void SlotDeleteIgnorePoint();

    // Template library and picture browser.
    void SlotAddTemp();
    void SlotTempDeleteCur();
    void SlotTempDeleteAll();
    void SlotTempLast();
    void SlotTempNext();

    // End Set: change record, commit, retraining.
    void SlotSaveData();

private:
    bool alarmStop() const;
    bool singleCamera() const;   // 0 <= showCammer < numCamera
    bool editable() const;       // a single camera on the Template source
    CammerWidget* shownView() const;
    CammerWidget* view(int c) const;
    int cameras() const;         // views in use
    // What a question of the panel asks about: the alarm stop that holds
    // when it is asked, or that none holds (and none began since). An alarm
    // action takes it when it starts, before its password, and acts only
    // while it still holds.
    struct Asked {
        quint64 alarmStops = 0;
        bool alarm = false;
    };
    Asked asked() const;
    bool stillHolds(const Asked& about) const;
    // A YES/NO question about the state now, or about `about`: it closes
    // itself as a NO when that state ends while it is open.
    bool ask(int text, const QString& arg = QString());
    bool ask(const Asked& about, int text, const QString& arg = QString());
    // The main window's password check for an action asked about `about`:
    // the password box closes itself as a refusal when that state ends.
    int checkPassword(const Asked& about);
    void warn(int text);
    void record(const QString& text);
    void setCombo(ComboBox* combo, int index); // signals blocked
    void copyAppliedStores();    // every edit copy := its applied store, masks too
    void showTemplateSlot();     // the shown view draws slot shownTemplate of editDetect
    void showRecentNgSlot();     // the shown view draws ring slot shownRecentNg of editDetect
    void deselectShown();
    void placePanel();
    void fillCameraCombo();
    void fillDetectCombo();
    // "Don't Detect" and "Not check and stop": password and door rule;
    // false when refused (the warning shown).
    bool alarmGate(const Asked& about);
    // Every camera lets the mould pass: save, results OK, alarm lifted,
    // record line. False when the alarm stop `about` ended while the
    // changes were being saved (nothing done).
    bool notDetectAll(const Asked& about);
    void stepPicture(bool forward);
    // End Set's work with `askSave` as its question; true when changes were
    // committed. Counted in m_saveRuns.
    bool saveEdits(const std::function<bool()>& askSave);
    // The door's re-detection of alarm stop `stop`, once the poll's pass is
    // over and no box is open; `saves` is m_saveRuns when the poll asked it.
    void doorReDetect(quint64 stop, quint64 saves);

    MoJuWizard* m_win;
    QVBoxLayout* m_layout = nullptr;
    bool m_large = false;
    quint64 m_saveRuns = 0; // End Set's work begun (each asks about the changes it finds)
};

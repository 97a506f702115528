#pragma once
// The system-settings screen: one panel over the main window with six pages
// (Common, Camera, Network, InputOutput, Advanced, Record) chosen with the
// row of buttons along its bottom edge. Every widget shows and edits one
// value of the edit copy gpWParaBak; showing the screen loads them all, and
// only Confirm (accept) takes them back, asks, records, saves and applies.
// The camera tuning boxes are the exception: they write the edit copy and
// reach the camera at once, and a decline or any other way of hiding the
// screen gives the cameras their applied values back.
//
// Every widget carries its member name as objectName; the page rules
// (SettingsRules) name the widgets that way.

#include "settings/settingsrules.h"
#include "ui/captionfit.h"

#include <QDir>
#include <QSqlDatabase>
#include <QStringList>
#include <QWidget>

class C_Slider;
class CameraTuning;
class CheckBox;
class ColorButton;
class ComboBox;
class Edit;
class EditBox;
class EditIP;
class IOWidget;
class ModifyTimeWidget;
class ChooseCaliNumWidget;
class MoJuWizard;
class QListWidget;
class QListWidgetItem;
class QProcess;
class QSqlTableModel;
class QTableView;
class QTimer;
class WizardPara;

class WizardParaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WizardParaWidget(QWidget* parent);
    ~WizardParaWidget() override;

    // A caption the screen paints itself (before its field), as the last
    // paint drew it.
    struct PaintedCaption {
        QString text;
        CaptionFit::Fit fit;
    };
    QList<PaintedCaption> paintedCaptions;

    // The text entry of a page's title (-1 for none).
    static int titleEntry(int page);

    int curPage = SettingsPage::Common;
    int curCamera = 0;
    bool simpleDisplay = false;
    QString deviceSerial;
    QStringList usbNetCards;
    QString pingStatus;
    QString macText;
    bool cntNetShown = false;
    bool cntCardClicked = false;
    QProcess* cmdProcess = nullptr;
    QSqlDatabase dbList;
    QSqlTableModel* recordModel = nullptr;
    QDir paraGroupDir;
    QTimer* autoExposeTimer = nullptr;
    ModifyTimeWidget* modifyTimeWidget = nullptr;
    ChooseCaliNumWidget* chooseCaliNumWidget = nullptr;
    IOWidget* ioWidget = nullptr;
    // Live tuning of the camera the Camera page shows.
    CameraTuning* cameraTuning = nullptr;

    // Common
    EditBox* boxTrigDelay[8] = {};
    EditBox* boxRecheck = nullptr;
    EditBox* boxFilterSize = nullptr;
    EditBox* boxAlarmArea = nullptr;
    ColorButton* btnResetCount = nullptr;
    ColorButton* btnLanguage = nullptr;
    ColorButton* btnShutDown = nullptr;
    CheckBox* chkFirstDetect = nullptr;
    CheckBox* chkSemiAuto = nullptr;
    CheckBox* chkCavityFollows = nullptr;
    CheckBox* chkMotionCorrection = nullptr;
    CheckBox* chkPassword = nullptr;
    CheckBox* chkTemplateAutoUpdate = nullptr;
    // Camera
    ColorButton* btnShowMode = nullptr;
    ColorButton* btnSwitchCamera = nullptr;
    ColorButton* btnRestoreCamera = nullptr;
    ColorButton* btnAutoExpose = nullptr;
    ColorButton* btnReorder = nullptr;
    EditBox* boxExposure = nullptr;
    EditBox* boxGain = nullptr;
    CheckBox* chkHMirror = nullptr; // large layout only
    CheckBox* chkVMirror = nullptr; // large layout only
    EditBox* boxSharp = nullptr;
    EditBox* boxContrast = nullptr;
    EditBox* boxGamma = nullptr;
    EditBox* boxCaptureSpeed = nullptr;
    CheckBox* chkAutoWDR = nullptr;
    CheckBox* chkNoLensOptimize = nullptr;
    CheckBox* chkColorCamera = nullptr;
    CheckBox* chkGrayChannel = nullptr;
    CheckBox* chkExternalTrigger = nullptr;
    CheckBox* chkShowAllParams = nullptr;
    CheckBox* chkDefectAlgo = nullptr;
    CheckBox* chkSpotAlgo = nullptr;
    CheckBox* chkIgnoreArea = nullptr;
    CheckBox* chkManualLocate = nullptr;
    CheckBox* chkBlackArea = nullptr;
    CheckBox* chkWhiteArea = nullptr;
    CheckBox* chkWhiteCount = nullptr;
    CheckBox* chkSimilarity = nullptr;
    // Network
    CheckBox* chkCntNet = nullptr;
    ComboBox* cmbCard = nullptr;
    EditIP* ipAddress = nullptr;
    EditIP* ipMask = nullptr;
    EditIP* ipGateway = nullptr;
    Edit* editHostName = nullptr;
    CheckBox* chkUseCard = nullptr;
    ColorButton* btnTestConnection = nullptr;
    ComboBox* cmbVideoType = nullptr;
    ComboBox* cmbVideoFps = nullptr;
    ColorButton* btnOtherNet = nullptr;
    ComboBox* cmbSerialPort = nullptr;
    // InputOutput
    EditBox* boxInputTimeout = nullptr;
    EditBox* boxEjectorPulse = nullptr;
    EditBox* boxClampPulse = nullptr;
    EditBox* boxPreCutClamp = nullptr;
    EditBox* boxDebounce = nullptr;
    ComboBox* cmbSpareInput = nullptr;
    ComboBox* cmbSpareOutput = nullptr;
    ComboBox* cmbOutInit[9] = {};
    CheckBox* chkStopClamp = nullptr;
    CheckBox* chkCutEjectorWhenClamp = nullptr;
    CheckBox* chkProductNoEjector = nullptr;
    CheckBox* chkNgEjectorPulse = nullptr;
    CheckBox* chkOkNgPulses = nullptr;
    CheckBox* chkCutClampTimed = nullptr;
    CheckBox* chkCutEjectorTimed = nullptr;
    CheckBox* chkDoorTriggers = nullptr;
    CheckBox* chkDoorBuzzer = nullptr;
    CheckBox* chkDoorClearsAlarm = nullptr;
    CheckBox* chkCutEjectorOnAlarm = nullptr;
    CheckBox* chkCutClampOnAlarm = nullptr;
    ComboBox* cmbMachineType = nullptr;
    ComboBox* cmbMoldSide = nullptr;
    ColorButton* btnCustomIO = nullptr;
    ColorButton* btnIOName = nullptr;
    // Advanced
    EditBox* boxMaxOffset = nullptr;
    EditBox* boxDiffMultiplier = nullptr;
    EditBox* boxMinSpot = nullptr;
    EditBox* boxRotation = nullptr;
    EditBox* boxScreenOff = nullptr;
    EditBox* boxAutoLogout = nullptr;
    EditBox* boxTemplateCount = nullptr;
    EditBox* boxNgRecord = nullptr;
    EditBox* boxOkRecord = nullptr;
    Edit* editGroupName = nullptr;
    ColorButton* btnGroupBackup = nullptr;
    ComboBox* cmbGroups = nullptr;
    ColorButton* btnGroupRestore = nullptr;
    ColorButton* btnGroupDelete = nullptr;
    Edit* editNewPwd = nullptr;
    Edit* editConfirmPwd = nullptr;
    ColorButton* btnChangePwd = nullptr;
    CheckBox* chkFactoryParams = nullptr;
    CheckBox* chkManualSnapshot = nullptr;
    CheckBox* chkScreenSound = nullptr;
    C_Slider* sliderVolume = nullptr;
    CheckBox* chkAutoGenerateArea = nullptr;
    CheckBox* chkSaveProductOk = nullptr;
    CheckBox* chkPswNoDetect = nullptr;
    CheckBox* chkPswAddTemplate = nullptr;
    CheckBox* chkPswIgnorePoint = nullptr;
    CheckBox* chkSaveOriginals = nullptr;
    CheckBox* chkTemplateIsNg = nullptr;
    CheckBox* chkShowRoiLive = nullptr;
    CheckBox* chkShowCavityNo = nullptr;
    ColorButton* btnRecord = nullptr;
    ColorButton* btnExit = nullptr;
    ColorButton* btnModifyTime = nullptr;
    ColorButton* btnCalibration = nullptr;
    ColorButton* btnExportData = nullptr;
    ColorButton* btnUpdateApp = nullptr;
    // Record
    QListWidget* listRecordDays = nullptr;
    QTableView* tableRecord = nullptr;
    // Bottom row
    ColorButton* btnPageCommon = nullptr;
    ColorButton* btnPageCamera = nullptr;
    ColorButton* btnPageNetwork = nullptr;
    ColorButton* btnPageIO = nullptr;
    ColorButton* btnPageAdvanced = nullptr;
    ColorButton* btnConfirm = nullptr;

    // Loads every page widget from the edit copy (each time the screen shows).
    void WizardParaInit();
    // Shows the widgets of curPage.
    void DoChangePage();
    // A check box whose caption is longer than its box takes the free width
    // to the next control on its row; what still does not fit is cut.
    void fitCheckCaptions();
    // Moves the re-detect, filter-size and alarm-area boxes below n delay boxes.
    void ResetEBoxTrigDelayPos(int n);
    void ResetReCheck1Text(const QString& text);
    // Small layout with many delay boxes: the filter-size group stands in
    // the right column (heading at kBesideY, below the function settings).
    static bool filterBoxesBeside(int n);
    static constexpr int kBesideY = 215;
    // Small multi-detection IO page: the first column holds the spare input
    // and output and outputs 1 to 7; outputs 8 and 9 (which would lie under
    // the page buttons) stand in a second column under the check boxes.
    static constexpr int kSmallFirstColumnRows = 9;
    // Combo rectangle of row `row` of that second column; its caption goes
    // to its left, from x 380.
    static QRect smallSecondColumnRow(int row) { return QRect(595, 398 + 27 * row, 100, 27); }
    // The page state the rules look at, as the widgets stand now.
    SettingsRules::PageState pageState() const;

    // Reads every page widget into `p` (the edit copy) and sets the main
    // window's saveOriginals flag from its box.
    void readWidgets(WizardPara& p);

public slots:
    // Confirm: read, validate, ask, record, save and apply (see accept's steps).
    void accept();
    // Leaving actions: each asks, runs accept, then leaves the program
    // through the system actions.
    void SlotShutDown();
    void SlotChangeLan();
    void SlotExit();
    void SlotModifyTime();
    void SlotToCommon();
    void SlotToCamera();
    void SlotToNetwork();
    void SlotToIO();
    void SlotToAdvance();
    void SlotToRecord();
    void SlotChangeShowMode();
    void SlotChangeSysFun(int index);
    void SlotChgVolume(int value);
    void SlotShowVolumeCom(int state);
    // Shows the IO assignment dialog of the multi-detection type.
    void SlotShowIOWidget();
    // The Network page's connection test; its status line is painted.
    void SlotCheckPing();
    // The link settings dialog over the edit copy (values back on Confirm).
    void SlotNetOthers();
    // Camera tuning: store the value of the camera being tuned into the edit
    // copy, then set it on that camera.
    void SetExposeTime(int v);
    void SetAdjust(int v);
    void SetSharp(int v);
    void SetContrast(int v);
    void SetGamma(int v);
    void SetHMirror();
    void SetVMirror();
    void SetAutoExp(int state);
    void SetAutoWDR(int state);
    // The next camera in use: the main window shows it and the boxes show its values.
    void SlotChangeCamera();
    // After the question: the camera's own defaults, shown in the boxes.
    void SlotRestoreDefaultSettings();
    // One-key automatic exposure of the camera shown (MindVision).
    void SlotAutoExposeTime();
    // Hides the screen (edits kept) and shows the camera renumbering dialog.
    void SlotTuneCamera();
    // Hides the screen (edits kept) and shows the IO function dialog, which
    // shows the screen again after its Confirm.
    void SlotShowCustomIONameWidget();

    // Network page: the link switch, the card list and its address boxes,
    // the link-card box.
    void SlotCBoxIsUseCntNet(int state);
    void SlotCmbCard(int index);
    // A press on the card list (before its popup opens): nothing to do.
    void SlotClickCmbCard();
    void SlotIpTimelyModify(const QString& text);
    void SlotMaskTimelyModify(const QString& text);
    void SlotWayTimelyModify(const QString& text);
    void SlotCntClick();
    void SlotCntName(int state);
    // Fills the card list and the link boxes from the edited network snapshot.
    void InitCntNetWidget();

    // Maintenance (each runs one Maintenance flow).
    void ResetTotal();
    void ChangePwd();
    void SlotExportData();
    void SlotUpdateApp();
    void SlotCalibration();
    void SlotParaGroupBackup();
    void SlotParaGroupRestore();
    void SlotParaGroupDelete();
    void SlotParaGroupChange(int index);
    // The group list read again from "./paraGroup".
    void ParaGroupUpdateList();
    // The Record page shows the operation record of the day clicked.
    void UpdateRecord(QListWidgetItem* item);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildCommon(bool large, bool multi);
    void buildCamera(bool large);
    void buildNetwork(bool large);
    void buildInputOutput(bool large, bool multi);
    void buildAdvanced(bool large);
    // The Advanced page: value boxes; parameter groups and password; the
    // maintenance buttons; check boxes and volume slider.
    void buildAdvancedBoxes(bool large);
    void buildParaGroupsAndPassword(bool large);
    void buildAdvancedButtons(bool large);
    void buildAdvancedChecks(bool large);
    void buildRecord(bool large);
    void buildBottomRow(bool large);
    QWidget* pageWidget(const QString& name) const;
    // Sets a combo to the item whose data is `value`; a value without an
    // item leaves the combo without a current item (index -1).
    static void setComboValue(ComboBox* combo, int value);
    // The combo's value, or `kept` when the combo shows no item.
    static int comboValue(const ComboBox* combo, int kept);
    void paintCommon(class QPainter& p, bool large);
    void paintCamera(QPainter& p, bool large);
    void paintNetwork(QPainter& p, bool large);
    void paintInputOutput(QPainter& p, bool large);
    void paintAdvanced(QPainter& p, bool large);
    void heading(QPainter& p, int entry, int x, int y, int w, bool large) const;
    void separator(QPainter& p, int x, int y) const;
    // WizardParaInit's pages: each loads its widgets from `p` (the edit copy).
    void loadCommonWidgets(const WizardPara& p, bool multi);
    void loadCameraWidgets(const WizardPara& p);
    void loadNetworkWidgets(const WizardPara& p);
    void loadInputOutputWidgets(const WizardPara& p, bool multi);
    void loadAdvancedWidgets(const WizardPara& p);
    // Confirm's first steps: the widgets into `e` (the edit copy), then the
    // checks that keep the screen open (false, after their warning).
    bool takeEdits(WizardPara& e);
    // Gives every camera whose values the edit copy changed its applied
    // values back, and the speaker its applied volume.
    void restoreAppliedCameraValues();
    // Hides the screen after Confirm and refreshes what shows the plan.
    void closeScreen();
    // The value boxes and mirror boxes show the edit copy's values of curCamera.
    void showCameraValues();
    // Connects the buttons and boxes of the dialogs, the maintenance flows
    // and the Network page.
    void connectActions();
    // Hides the screen, keeping the edits, and shows `dialog` over the main window.
    void handOverTo(QWidget* dialog);
    // Stores an address box's text as entry `entry` of the chosen card.
    void storeAddress(int entry, const QString& text);

    bool m_closingByAccept = false;
    // The volume slider was released since the values were shown: only then
    // is its value taken (the slider holds a stored volume outside its range
    // at its nearest end, which is not the volume stored).
    bool m_volumeMoved = false;
    // Hidden for one of the screen's own dialogs (renumbering, IO names):
    // the edits stay in the edit copy and on the cameras.
    bool m_hidingForDialog = false;
};

/*
 * Builds the settings panel once, at construction: all the widgets of all six pages are created
 * together as children of one window, placed for the large or the small layout, and partly wired
 * to their slots. Pages overlap on the same coordinates, so what is visible at a time is a matter
 * of showing and hiding, not of building. Small file-local factories create each control and name
 * it, and the build methods then place it from tables of positions. The constructor runs the build
 * methods first, because the later connections, the tuning object and the IO dialog work with
 * widgets that must already exist.
 */
#include "settings/wizardparawidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "settings/cameratuning.h"
#include "settings/connectiontest.h"
#include "settings/iowidget.h"
#include "settings/mainwindowcalls.h"
#include "store/wizardpara.h"
#include "ui/c_slider.h"
#include "ui/checkbox.h"
#include "ui/choosecalinumwidget.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/editbox.h"
#include "ui/editip.h"
#include "ui/modifytimewidget.h"
#include "ui/skin.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

namespace {

// The text is fetched at the moment of the call, so a caption handed to a widget's constructor
// stays in the language that was active when the screen was built.
QString t(int k)
{
    return LanStr(k);
}

} // namespace

// Layout size and machine type are read here and passed down to the build methods, so they fix the
// number of rows and their positions at construction. The steps after the builds set up what works
// on those widgets: the tuning object, the record database connection, the IO dialog and the
// remaining signal connections.
WizardParaWidget::WizardParaWidget(QWidget* parent) : QWidget(parent)
{
    cmdProcess = new QProcess(this);

    const bool large = Skin::isLarge();
    // A null gpWPara counts as not multi-detection, so the screen can be built before the
    // parameters exist and then gets the shorter set of rows.
    const bool multi = gpWPara && gpWPara->machineType == MachineType::MultiDetect;
    // Each offset is half the panel's size, which centres it on the display: with gShowW 1920 and
    // gShowH 1080 the large panel starts at x 960 - 900 = 60, y 540 - 475 = 65.
    if (large)
        setGeometry(gShowW / 2 - 900, gShowH / 2 - 475, 1800, 950);
    else
        setGeometry(gShowW / 2 - 350, gShowH / 2 - 250, 700, 500);
    // Qt hands this font down to child widgets that set none of their own; the combos, the network
    // fields and the record lists below set theirs explicitly.
    setFont(Skin::uiFont(large ? 25 : 14));

    buildCommon(large, multi);
    buildCamera(large);
    buildNetwork(large);
    buildInputOutput(large, multi);
    buildAdvanced(large);
    buildRecord(large);
    buildBottomRow(large);

    cntNetShown = false;
    cntCardClicked = false;

    // Names separated by semicolons, with empty parts dropped: "a;b;;c" gives three entries. The
    // path is relative to the working directory, and a file that cannot be opened just leaves the
    // list empty.
    QFile cards(QStringLiteral("./cnt_net/u2rj45name.txt"));
    if (cards.open(QIODevice::ReadOnly | QIODevice::Text))
        usbNetCards = QString::fromUtf8(cards.readAll()).split(QLatin1Char(';'), Qt::SkipEmptyParts);

    // The tuning object gets a lookup function instead of camera views, so the view is asked for
    // by camera number each time the function is called and no view pointer is captured here.
    cameraTuning = new CameraTuning([](int c) { return MainWindowCalls::cameraView(c); }, this);
    autoExposeTimer = cameraTuning->autoExposeTimer();
    // The result arrives by signal, and by then another camera may be on the page. The boxes show
    // the values of curCamera, so a result for a different camera must not be written into them.
    connect(cameraTuning, &CameraTuning::autoExposeDone, this, [this](int c, int ms, int gain) {
        if (c == curCamera) {
            boxExposure->setValue(ms);
            boxGain->setValue(gain);
        }
    });
    // Qt keeps connections in a table shared by the whole program, and adding a name a second time
    // replaces the existing connection. An existing "dbList" is therefore reused; the false keeps
    // this lookup from opening it. No database file is chosen at this point.
    dbList = QSqlDatabase::contains(QStringLiteral("dbList"))
                 ? QSqlDatabase::database(QStringLiteral("dbList"), false)
                 : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbList"));
    // A child that was never hidden would appear together with its parent, so the dialog is hidden
    // explicitly. Its signals come back to this screen: a new re-detect caption goes to its box,
    // and a redraw request runs the page rules again.
    ioWidget = new IOWidget(this);
    ioWidget->hide();
    connect(ioWidget, &IOWidget::reCheckTextChanged, this, &WizardParaWidget::ResetReCheck1Text);
    connect(ioWidget, &IOWidget::pageRedrawRequested, this, &WizardParaWidget::DoChangePage);
    recordModel = nullptr;

    curPage = SettingsPage::Common;
    simpleDisplay = false;

    // The serial is the first word of the file, whatever white space surrounds it: "  A12 B7"
    // gives "A12". With no file, or one holding only white space, deviceSerial stays empty.
    QFile serial(QStringLiteral("serialNB.txt"));
    if (serial.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QStringList words
            = QString::fromUtf8(serial.readAll()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (!words.isEmpty())
            deviceSerial = words.first();
    }

    // The QDir object only holds the path, so it can be set before the folder exists; the folder
    // is then created if needed, relative to the working directory.
    paraGroupDir = QDir(QStringLiteral("./paraGroup"));
    if (!paraGroupDir.exists())
        QDir().mkpath(QStringLiteral("./paraGroup"));
    // Has to follow the build methods, since connecting a widget pointer that is still null makes
    // no connection. The two dialogs created below do not exist yet when this runs, so their
    // pointers cannot be used inside it.
    connectActions();

    // Without a parent these two are windows of their own rather than parts of the panel. Qt will
    // not delete them with the screen, so the destructor has to.
    modifyTimeWidget = new ModifyTimeWidget(nullptr);
    chooseCaliNumWidget = new ChooseCaliNumWidget(nullptr);
    hide();
}

// Deletes just the two parentless dialogs. The page widgets have this screen as parent and are
// deleted by Qt when the base class is destroyed, so deleting them here as well is not needed.
WizardParaWidget::~WizardParaWidget()
{
    delete modifyTimeWidget;
    delete chooseCaliNumWidget;
}

namespace {

// Returns the pointer with its own type, so a control can be created, named and assigned in one
// expression. The name has to equal the member's name, because the page rules address widgets by
// it; renaming a member means changing the string too.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// `title` is a text entry number, not a text; a box whose caption is put together at run time has
// to be created directly, as boxRecheck is. `seconds` adds text entry 521 after the caption,
// otherwise that text stays empty.
EditBox* box(QWidget* parent, const char* name, int title, int min, int max, int display = 0, int scale = 1,
             bool seconds = false)
{
    auto* b = new EditBox(min, max, parent, t(title), seconds ? t(521) : QString(), display, scale);
    return named(b, name);
}

CheckBox* check(QWidget* parent, const char* name, int caption)
{
    return named(new CheckBox(parent, t(caption)), name);
}

ColorButton* button(QWidget* parent, const char* name, int caption)
{
    return named(new ColorButton(t(caption), parent, 3), name);
}

// Each item's data is its position in the list, not its text: in the frame rate list "15" carries
// 2. Values are loaded and read back through this data, so inserting or reordering items changes
// what an already stored number selects. An empty list gives an empty combo to be filled later, as
// for the network cards and the parameter groups.
ComboBox* combo(QWidget* parent, const char* name, const QStringList& items, int fontSize, int itemHeight)
{
    auto* c = named(new ComboBox(parent), name);
    for (int i = 0; i < items.size(); ++i)
        c->addItem(items[i], i);
    c->setFont(Skin::uiFont(fontSize));
    c->setItemHeight(itemHeight);
    return c;
}

} // namespace

// Creates the delay boxes, whose number depends on the machine type, then the three boxes that
// stand below them, the action buttons and the check boxes. Only the delay boxes are placed
// finally here; the three below them get a size and are positioned by ResetEBoxTrigDelayPos.
void WizardParaWidget::buildCommon(bool large, bool multi)
{
    // Row pitch of the large layout only: eight rows at 53 end at 105 + 53 * 7 + 50 = 526. The
    // small layout uses 35 for both machine types.
    const int p = multi ? 53 : 60;
    // On other machine types boxTrigDelay[2] to [7] stay null, so code that walks the array must
    // check each pointer.
    const int delays = multi ? 8 : 2;
    for (int k = 0; k < delays; ++k) {
        // The first two rows have captions of their own, 508 and 509 for multi-detection or 161
        // and 162 otherwise. Rows from k = 2 on continue at 485, so k = 7 uses 490.
        int caption = 485 + k - 2;
        if (k < 2)
            caption = multi ? 508 + k : 161 + k;
        auto* b = new EditBox(0, 10000, this, t(caption), t(521), 2, 10);
        b->setObjectName(QStringLiteral("boxTrigDelay%1").arg(k));
        if (large)
            b->setGeometry(30, 105 + p * k, 900, 50);
        else
            b->setGeometry(30, 63 + 35 * k, 320, 30);
        boxTrigDelay[k] = b;
    }
    QString recheck = t(167);
    // The number of detections picks a text that is inserted into entry 511. It is held to 2 to 8
    // so that the index stays within entries 478 to 484: a count of 3 gives 479, a count of 12
    // gives 484.
    if (multi) {
        const int n = gpWPara ? gpWPara->multiDetectCount : 2;
        recheck = t(511).arg(t(476 + qBound(2, n, 8)));
    }
    boxRecheck = named(new EditBox(0, 10, this, recheck, QString(), 0, 1), "boxRecheck");
    boxFilterSize = box(this, "boxFilterSize", 22, 1, 10);
    boxAlarmArea = box(this, "boxAlarmArea", 24, 0, 1000);
    for (EditBox* b : {boxRecheck, boxFilterSize, boxAlarmArea})
        b->resize(large ? 900 : 320, large ? 50 : 30);
    // Needs the three boxes above to exist, as it moves them. The 2 is a starting position under
    // two delay rows.
    ResetEBoxTrigDelayPos(2);

    btnResetCount = button(this, "btnResetCount", 172);
    // This caption is read straight from the text table at a fixed second index, so it does not
    // pass through the lookup that the other captions use.
    btnLanguage = named(new ColorButton(gaLanStr[317][1], this, 3), "btnLanguage");
    btnShutDown = button(this, "btnShutDown", 209);
    connect(btnLanguage, &QPushButton::clicked, this, &WizardParaWidget::SlotChangeLan);
    connect(btnShutDown, &QPushButton::clicked, this, &WizardParaWidget::SlotShutDown);
    // The large layout stacks the buttons downwards at y 110, 175 and 240. The small one runs from
    // right to left at x 615, 530 and 445, so the reset button is the rightmost there.
    ColorButton* row[3] = {btnResetCount, btnLanguage, btnShutDown};
    for (int i = 0; i < 3; ++i) {
        if (large)
            row[i]->setGeometry(1640, 110 + 65 * i, 150, 55);
        else
            row[i]->setGeometry(615 - 85 * i, 35, 80,
                                30); // beside the function heading, which keeps the room left of them
    }

    chkFirstDetect = check(this, "chkFirstDetect", multi ? 510 : 175);
    chkSemiAuto = check(this, "chkSemiAuto", 174);
    chkCavityFollows = check(this, "chkCavityFollows", 177);
    chkMotionCorrection = check(this, "chkMotionCorrection", 176);
    chkPassword = check(this, "chkPassword", 170);
    chkTemplateAutoUpdate = check(this, "chkTemplateAutoUpdate", 400);
    // Rows and columns as they appear on the page. The widths let the columns meet exactly: in the
    // large layout 930 + 440 = 1370, and the second column ends at 1630, 10 short of the button
    // column; in the small one it ends at the panel edge, 545 + 155 = 700.
    CheckBox* pairs[3][2] = {{chkFirstDetect, chkSemiAuto},
                             {chkCavityFollows, chkMotionCorrection},
                             {chkPassword, chkTemplateAutoUpdate}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            if (large)
                pairs[r][c]->setGeometry(c ? 1370 : 930, 115 + 60 * r, c ? 260 : 440, 50);
            else
                pairs[r][c]->setGeometry(c ? 545 : 380, 65 + 35 * r, c ? 155 : 165, 30);
        }
    }
}

void WizardParaWidget::buildCamera(bool large)
{
    btnShowMode = button(this, "btnShowMode", 300);
    btnSwitchCamera = button(this, "btnSwitchCamera", 163);
    btnRestoreCamera = button(this, "btnRestoreCamera", 526);
    btnAutoExpose = button(this, "btnAutoExpose", 500);
    btnReorder = button(this, "btnReorder", 396);
    connect(btnShowMode, &QPushButton::clicked, this, &WizardParaWidget::SlotChangeShowMode);
    connect(btnSwitchCamera, &QPushButton::clicked, this, &WizardParaWidget::SlotChangeCamera);
    connect(btnRestoreCamera, &QPushButton::clicked, this, &WizardParaWidget::SlotRestoreDefaultSettings);
    connect(btnAutoExpose, &QPushButton::clicked, this, &WizardParaWidget::SlotAutoExposeTime);
    // The three arrays belong together by index: btnAutoExpose is entry 1 and stands at x 330 or
    // 350. The order on screen differs between the layouts, since the small one begins with
    // btnShowMode at 200 and ends with btnRestoreCamera at 425.
    ColorButton* top[4] = {btnRestoreCamera, btnAutoExpose, btnShowMode, btnSwitchCamera};
    const int xl[4] = {200, 330, 610, 740};
    const int xs[4] = {425, 350, 200, 275};
    for (int i = 0; i < 4; ++i) {
        if (large)
            top[i]->setGeometry(xl[i], 60, 120, 60);
        else
            top[i]->setGeometry(xs[i], 35, 70, 28);
    }
    if (large)
        btnReorder->setGeometry(1550, 60, 200, 55);
    else
        btnReorder->setGeometry(585, 35, 110, 28);

    boxExposure = box(this, "boxExposure", 164, 1, 100);
    boxGain = box(this, "boxGain", 165, 0, 64);
    boxSharp = box(this, "boxSharp", 241, 0, 100);
    boxContrast = box(this, "boxContrast", 242, 1, 200);
    boxGamma = box(this, "boxGamma", 364, 0, 250);
    boxCaptureSpeed = box(this, "boxCaptureSpeed", 244, 0, 32);
    EditBox* boxes[6] = {boxExposure, boxGain, boxSharp, boxContrast, boxGamma, boxCaptureSpeed};
    for (int k = 0; k < 6; ++k) {
        if (large)
            boxes[k]->setGeometry(30, 120 + 60 * k, 900, 50);
        else
            boxes[k]->setGeometry(30, 63 + 35 * k, 320, 30);
    }
    // Five of the six boxes act on the camera as soon as their value changes. boxCaptureSpeed gets
    // no connection here; its value is taken with the rest of the page on Confirm.
    connect(boxExposure, &EditBox::valueChanged, this, &WizardParaWidget::SetExposeTime);
    connect(boxGain, &EditBox::valueChanged, this, &WizardParaWidget::SetAdjust);
    connect(boxSharp, &EditBox::valueChanged, this, &WizardParaWidget::SetSharp);
    connect(boxContrast, &EditBox::valueChanged, this, &WizardParaWidget::SetContrast);
    connect(boxGamma, &EditBox::valueChanged, this, &WizardParaWidget::SetGamma);

    chkAutoWDR = check(this, "chkAutoWDR", 388);
    chkNoLensOptimize = check(this, "chkNoLensOptimize", 337);
    chkColorCamera = check(this, "chkColorCamera", 270);
    chkGrayChannel = check(this, "chkGrayChannel", 271);
    chkExternalTrigger = check(this, "chkExternalTrigger", 519);
    chkShowAllParams = check(this, "chkShowAllParams", 200);
    chkDefectAlgo = check(this, "chkDefectAlgo", 196);
    chkSpotAlgo = check(this, "chkSpotAlgo", 197);
    chkIgnoreArea = check(this, "chkIgnoreArea", 198);
    chkManualLocate = check(this, "chkManualLocate", 199);
    chkBlackArea = check(this, "chkBlackArea", 390);
    chkWhiteArea = check(this, "chkWhiteArea", 391);
    chkWhiteCount = check(this, "chkWhiteCount", 520);
    chkSimilarity = check(this, "chkSimilarity", 397);
    // stateChanged is also emitted when code changes the box, so loading a different value into it
    // runs SetAutoWDR. The mirror boxes below use clicked, which setChecked does not emit, so
    // loading them does not run their slots.
    connect(chkAutoWDR, &QCheckBox::stateChanged, this, &WizardParaWidget::SetAutoWDR);
    CheckBox* column[11]
        = {chkAutoWDR,    chkNoLensOptimize, chkColorCamera, chkGrayChannel,  chkExternalTrigger, chkShowAllParams,
           chkDefectAlgo, chkSpotAlgo,       chkIgnoreArea,  chkManualLocate, chkBlackArea};
    // One column at x 930 (380); the rows that share their height with the
    // reorder button, the mirror boxes or the second column's boxes are as
    // narrow as leaves those clear.
    for (int k = 0; k < 11; ++k) {
        // In the large layout row 0 ends at 1540, before the reorder button at 1550, and rows 9
        // and 10 end at 1370, before the boxes at 1380. The small layout keeps the same gaps: 580
        // before 585, and 550 before 555.
        if (large)
            column[k]->setGeometry(930, 70 + 60 * k, k == 0 ? 610 : (k >= 9 ? 440 : 870), 50);
        else
            column[k]->setGeometry(380, 65 + 35 * k, k == 0 ? 200 : (k >= 9 ? 170 : 320), 30);
    }
    // The mirror boxes are created in this branch alone. In the small layout chkHMirror and
    // chkVMirror stay null, so each use of them needs a check.
    if (large) {
        chkWhiteArea->setGeometry(930, 730, 440, 50);
        chkSimilarity->setGeometry(930, 790, 870, 50);
        chkHMirror = check(this, "chkHMirror", 530);
        chkVMirror = check(this, "chkVMirror", 531);
        chkHMirror->setGeometry(1380, 610, 410, 60);
        chkVMirror->setGeometry(1380, 670, 410, 60);
        chkWhiteCount->setGeometry(1380, 730, 410, 50);
        connect(chkHMirror, &QCheckBox::clicked, this, &WizardParaWidget::SetHMirror);
        connect(chkVMirror, &QCheckBox::clicked, this, &WizardParaWidget::SetVMirror);
    } else {
        chkWhiteArea->setGeometry(555, 380, 145, 30);
        chkSimilarity->setGeometry(585, 70, 115, 30);
        chkWhiteCount->setGeometry(555, 415, 145, 30);
    }
}

void WizardParaWidget::buildNetwork(bool large)
{
    const int f30 = large ? 30 : 16;
    const int ih = large ? 50 : 40;
    chkCntNet = check(this, "chkCntNet", 358);
    cmbCard = combo(this, "cmbCard", {}, f30, ih);
    ipAddress = named(new EditIP(t(329), this), "ipAddress");
    ipMask = named(new EditIP(t(330), this), "ipMask");
    ipGateway = named(new EditIP(t(331), this), "ipGateway");
    // The address rows stand at the pitch of the other rows: no room above
    // and below the octet fields.
    for (EditIP* ip : {ipAddress, ipMask, ipGateway})
        ip->setFixedHeight(large ? 50 : 30);
    editHostName = named(new Edit(6, this), "editHostName");
    editHostName->setFont(Skin::uiFont(f30));
    chkUseCard = check(this, "chkUseCard", 410);
    chkUseCard->setFont(Skin::uiFont(f30));
    btnTestConnection = button(this, "btnTestConnection", 411);
    btnTestConnection->setFont(Skin::uiFont(f30));
    connect(btnTestConnection, &QPushButton::clicked, this, &WizardParaWidget::SlotCheckPing);
    cmbVideoType = combo(this, "cmbVideoType", {t(412), t(413), t(414)}, f30, ih);
    cmbVideoFps = combo(this, "cmbVideoFps", {"5", "10", "15", "20", "25"}, f30, ih);
    btnOtherNet = button(this, "btnOtherNet", 424);
    btnOtherNet->setFont(Skin::uiFont(f30));
    connect(btnOtherNet, &QPushButton::clicked, this, &WizardParaWidget::SlotNetOthers);
    // The list has no COM2, so the item data does not follow the port number: COM1 is 0, COM3 is 1
    // and COM8 is 6. Adding a port in the middle would shift the numbers of those after it.
    cmbSerialPort = combo(this, "cmbSerialPort", {"  COM1", "  COM3", "  COM4", "  COM5", "  COM6", "  COM7", "  COM8"},
                          large ? 25 : 16, large ? 50 : 30);
    if (large) {
        chkCntNet->setGeometry(30, 60, 460, 50);
        cmbCard->setGeometry(520, 60, 150, 50);
        // The height given for the three address rows has to match the fixed height set above,
        // because Qt limits setGeometry to a widget's fixed size and would ignore a different
        // value.
        ipAddress->setGeometry(30, 180, 650, 50);
        ipMask->setGeometry(30, 240, 650, 50);
        ipGateway->setGeometry(30, 300, 650, 50);
        editHostName->setGeometry(205, 380, 350, 50);
        chkUseCard->setGeometry(30, 440, 650, 50);
        btnTestConnection->setGeometry(30, 500, 250, 50);
        cmbVideoType->setGeometry(195, 560, 250, 50);
        cmbVideoFps->setGeometry(195, 620, 250, 50);
        btnOtherNet->setGeometry(30, 680, 350, 50);
        cmbSerialPort->setGeometry(930, 60, 150, 50);
    } else {
        chkCntNet->setGeometry(30, 35, 215, 30);
        cmbCard->setGeometry(250, 35, 100, 30);
        ipAddress->setGeometry(20, 105, 350, 30);
        ipMask->setGeometry(20, 140, 350, 30);
        ipGateway->setGeometry(20, 175, 350, 30);
        editHostName->setGeometry(110, 220, 120, 30);
        chkUseCard->setGeometry(30, 255, 520, 30);
        btnTestConnection->setGeometry(30, 290, 120, 30);
        cmbVideoType->setGeometry(110, 325, 120, 30);
        cmbVideoFps->setGeometry(110, 360, 120, 30);
        btnOtherNet->setGeometry(30, 395, 220, 30);
        cmbSerialPort->setGeometry(375, 35, 100, 30);
    }
}

// The left side is a column of value boxes followed by a column of combos, the right side the
// check boxes and the machine-type controls. Multi-detection has more outputs, so its rows are
// packed closer to stay above the page buttons.
void WizardParaWidget::buildInputOutput(bool large, bool multi)
{
    boxInputTimeout = box(this, "boxInputTimeout", 336, 0, 10000, 2, 1, true);
    boxEjectorPulse = box(this, "boxEjectorPulse", 168, 0, 1000, 2, 10, true);
    boxClampPulse = box(this, "boxClampPulse", 169, 0, 1000, 2, 10, true);
    boxPreCutClamp = box(this, "boxPreCutClamp", 166, 0, 100, 2, 10, true);
    boxDebounce = box(this, "boxDebounce", 524, 0, 100, 2, 10, true);
    EditBox* boxes[5] = {boxInputTimeout, boxEjectorPulse, boxClampPulse, boxPreCutClamp, boxDebounce};
    // The tighter pitch makes room for the longer combo column below. In the large layout five
    // rows end at 50 + 50 * 4 + 50 = 300, with the combos from 310; at the normal pitch they end
    // at 340, with the combos from 350.
    for (int k = 0; k < 5; ++k) {
        if (large)
            boxes[k]->setGeometry(30, 50 + (multi ? 50 : 60) * k, 900, 50);
        else
            boxes[k]->setGeometry(30, 28 + (multi ? 30 : 35) * k, 320, 30);
    }

    const int f25 = large ? 25 : 16;
    const int ih = large ? 50 : 30;
    cmbSpareInput = combo(this, "cmbSpareInput", {t(455), t(404), t(405), t(406)}, f25, ih);
    cmbSpareOutput = combo(this, "cmbSpareOutput", {t(455), t(407), t(408), t(409)}, f25, ih);
    // Entries of cmbOutInit from 4 on stay null on other machine types and must be checked before
    // use.
    const int outputs = multi ? 9 : 4;
    for (int k = 0; k < outputs; ++k) {
        cmbOutInit[k] = combo(this, "cmbOutInit", {t(204), t(211)}, f25, ih);
        // The factory gave every output combo the same name; the number makes each one distinct,
        // from cmbOutInit0 to cmbOutInit8.
        cmbOutInit[k]->setObjectName(QStringLiteral("cmbOutInit%1").arg(k));
    }
    // Sized for the longest case, two spare combos and nine outputs. With four outputs the last
    // five entries are null, which is why the loop below stops at outputs + 2 and not at the
    // array's end.
    ComboBox* column[11] = {cmbSpareInput, cmbSpareOutput};
    for (int k = 0; k < outputs; ++k)
        column[k + 2] = cmbOutInit[k];
    // On the small multi-detection page row 8 ends at 193 + 27 * 8 + 27 = 436. A tenth row would
    // reach 463, past the page buttons at 455, so k = 9 and 10 become rows 0 and 1 of the second
    // column, at y 398 and 425.
    for (int k = 0; k < outputs + 2; ++k) {
        if (large)
            column[k]->setGeometry(765, multi ? 310 + 47 * k : 350 + 60 * k, 130, multi ? 47 : 50);
        else if (multi && k >= kSmallFirstColumnRows)
            column[k]->setGeometry(smallSecondColumnRow(k - kSmallFirstColumnRows));
        else
            column[k]->setGeometry(250, multi ? 193 + 27 * k : 213 + 35 * k, 100, multi ? 27 : 30);
    }

    chkStopClamp = check(this, "chkStopClamp", 179);
    chkCutEjectorWhenClamp = check(this, "chkCutEjectorWhenClamp", 178);
    chkProductNoEjector = check(this, "chkProductNoEjector", 192);
    chkNgEjectorPulse = check(this, "chkNgEjectorPulse", 190);
    chkOkNgPulses = check(this, "chkOkNgPulses", 202);
    chkCutClampTimed = check(this, "chkCutClampTimed", 193);
    chkCutEjectorTimed = check(this, "chkCutEjectorTimed", 513);
    chkDoorTriggers = check(this, "chkDoorTriggers", 265);
    chkDoorBuzzer = check(this, "chkDoorBuzzer", 528);
    chkDoorClearsAlarm = check(this, "chkDoorClearsAlarm", 195);
    chkCutEjectorOnAlarm = check(this, "chkCutEjectorOnAlarm", 515);
    chkCutClampOnAlarm = check(this, "chkCutClampOnAlarm", 550);
    CheckBox* checks[12] = {chkStopClamp,  chkCutEjectorWhenClamp, chkProductNoEjector,  chkNgEjectorPulse,
                            chkOkNgPulses, chkCutClampTimed,       chkCutEjectorTimed,   chkDoorTriggers,
                            chkDoorBuzzer, chkDoorClearsAlarm,     chkCutEjectorOnAlarm, chkCutClampOnAlarm};
    // The first rows end before the machine-type column.
    // On the small multi-detection page they close up to make room for the
    // second column of output states under them.
    for (int k = 0; k < 12; ++k) {
        // The narrow rows end at 1620, before the machine-type column at 1630, or at 590 before
        // 595. In the small layout the y test adapts to the pitch: at 30 the row k = 3 lies at 125
        // and is narrow, at 35 it lies at 140 and is wide. The last packed row ends at 395, just
        // above the second output column.
        if (large)
            checks[k]->setGeometry(930, 60 + 60 * k, k < 3 ? 690 : 870, 50);
        else {
            // Rows beside the machine-type column (to y 135) end before it.
            const int y = 35 + (multi ? 30 : 35) * k;
            checks[k]->setGeometry(380, y, y < 135 ? 210 : 320, 30);
        }
    }

    cmbMachineType = combo(this, "cmbMachineType", {t(384), t(385), t(386), t(399), t(472)}, f25, ih);
    cmbMoldSide = combo(this, "cmbMoldSide", {t(376), t(377), t(383)}, f25, ih);
    btnCustomIO = button(this, "btnCustomIO", 473);
    btnIOName = button(this, "btnIOName", 498);
    // Connected after the combo is filled on purpose to be kept that way: the first item added to
    // an empty combo becomes current and emits this signal, which would run SlotChangeSysFun in
    // the middle of the build.
    connect(cmbMachineType, qOverload<int>(&QComboBox::currentIndexChanged), this, &WizardParaWidget::SlotChangeSysFun);
    connect(btnCustomIO, &QPushButton::clicked, this, &WizardParaWidget::SlotShowIOWidget);
    if (large) {
        // cmbMoldSide and btnCustomIO get the same rectangle in both layouts, so the page may show
        // just one of them at a time. With both visible the button, created later, would cover the
        // combo.
        cmbMachineType->setGeometry(1630, 60, 160, 50);
        cmbMoldSide->setGeometry(1630, 120, 160, 50);
        btnCustomIO->setGeometry(1630, 120, 160, 50);
        btnIOName->setGeometry(1630, 180, 160, 50);
    } else {
        cmbMachineType->setGeometry(595, 35, 100, 30);
        cmbMoldSide->setGeometry(595, 70, 100, 30);
        btnCustomIO->setGeometry(595, 70, 100, 30);
        btnIOName->setGeometry(595, 105, 100, 30);
    }
}

void WizardParaWidget::buildAdvanced(bool large)
{
    buildAdvancedBoxes(large);
    buildParaGroupsAndPassword(large);
    buildAdvancedButtons(large);
    buildAdvancedChecks(large);
}

void WizardParaWidget::buildAdvancedBoxes(bool large)
{
    boxMaxOffset = box(this, "boxMaxOffset", 213, 1, 8000);
    boxDiffMultiplier = box(this, "boxDiffMultiplier", 188, 0, 4);
    boxMinSpot = box(this, "boxMinSpot", 181, 1, 20);
    boxRotation = box(this, "boxRotation", 403, 0, 180);
    boxScreenOff = box(this, "boxScreenOff", 243, 30, 9999, 0, 1, true);
    boxScreenOff->setUse0(true);
    boxAutoLogout = box(this, "boxAutoLogout", 189, 0, 1000, 0, 1, true);
    boxTemplateCount = box(this, "boxTemplateCount", 185, 1, 50);
    boxNgRecord = box(this, "boxNgRecord", 186, 0, 500);
    boxOkRecord = box(this, "boxOkRecord", 187, 0, 500);
    EditBox* boxes[9] = {boxMaxOffset,  boxDiffMultiplier, boxMinSpot,  boxRotation, boxScreenOff,
                         boxAutoLogout, boxTemplateCount,  boxNgRecord, boxOkRecord};
    // The small layout counts from the second box: k = 1 stands at 168 and k = 8 at 413, while k =
    // 0 lies one row higher at 133, in the strip that the time, calibration and group delete
    // buttons also use.
    for (int k = 0; k < 9; ++k) {
        if (large)
            boxes[k]->setGeometry(30, 310 + 55 * k, 870, 50);
        else
            boxes[k]->setGeometry(30, 168 + 35 * (k - 1), 320, 30);
    }
}

void WizardParaWidget::buildParaGroupsAndPassword(bool large)
{
    const int f25 = large ? 25 : 16;
    editGroupName = named(new Edit(6, this), "editGroupName");
    editGroupName->setFont(Skin::uiFont(f25));
    cmbGroups = combo(this, "cmbGroups", {}, f25, large ? 60 : 30);
    btnGroupBackup = button(this, "btnGroupBackup", 182);
    btnGroupRestore = button(this, "btnGroupRestore", 183);
    btnGroupDelete = button(this, "btnGroupDelete", 184);
    editNewPwd = named(new Edit(5, this), "editNewPwd");
    editConfirmPwd = named(new Edit(5, this), "editConfirmPwd");
    for (Edit* e : {editNewPwd, editConfirmPwd}) {
        e->setEchoMode(QLineEdit::Password);
        e->setFont(Skin::uiFont(f25));
    }
    btnChangePwd = button(this, "btnChangePwd", 171);
    if (large) {
        editGroupName->setGeometry(30, 115, 250, 60);
        cmbGroups->setGeometry(30, 180, 250, 60);
        btnGroupBackup->setGeometry(297, 115, 150, 60);
        btnGroupRestore->setGeometry(297, 180, 150, 60);
        btnGroupDelete->setGeometry(297, 245, 150, 60);
        editNewPwd->setGeometry(1020, 115, 250, 50);
        editConfirmPwd->setGeometry(1370, 115, 250, 50);
        btnChangePwd->setGeometry(1630, 115, 150, 50);
    } else {
        editGroupName->setGeometry(30, 70, 200, 30);
        cmbGroups->setGeometry(30, 105, 200, 30);
        btnGroupBackup->setGeometry(247, 70, 100, 28);
        btnGroupRestore->setGeometry(247, 105, 100, 28);
        btnGroupDelete->setGeometry(247, 140, 100, 28);
        editNewPwd->setGeometry(444, 70, 93, 30);
        editConfirmPwd->setGeometry(604, 70, 93, 30);
        btnChangePwd->setGeometry(595, 105, 100, 30);
    }
}

void WizardParaWidget::buildAdvancedButtons(bool large)
{
    btnRecord = button(this, "btnRecord", 206);
    btnExit = button(this, "btnExit", 210);
    btnModifyTime = button(this, "btnModifyTime", 401);
    btnCalibration = button(this, "btnCalibration", 458);
    btnExportData = button(this, "btnExportData", 326);
    btnUpdateApp = button(this, "btnUpdateApp", 325);
    connect(btnRecord, &QPushButton::clicked, this, &WizardParaWidget::SlotToRecord);
    connect(btnExit, &QPushButton::clicked, this, &WizardParaWidget::SlotExit);
    connect(btnModifyTime, &QPushButton::clicked, this, &WizardParaWidget::SlotModifyTime);
    if (large) {
        btnExportData->setGeometry(560, 115, 150, 60);
        btnUpdateApp->setGeometry(560, 180, 150, 60);
        btnModifyTime->setGeometry(560, 245, 150, 60);
        btnRecord->setGeometry(720, 115, 150, 60);
        btnExit->setGeometry(720, 180, 150, 60);
        btnCalibration->setGeometry(720, 245, 150, 60);
    } else {
        btnUpdateApp->setGeometry(182, 35, 80, 30);
        btnExportData->setGeometry(267, 35, 80, 30);
        btnRecord->setGeometry(595, 140, 100, 30);
        btnExit->setGeometry(595, 175, 100, 30);
        // The small screen has no room below the record and exit buttons:
        // the time and calibration buttons go under the group list.
        btnModifyTime->setGeometry(30, 139, 97, 27);
        // Both buttons fit between the group list, which ends at 135, and the value boxes from
        // 168: 139 + 27 = 166. Side by side they end at x 230, level with the list's right edge.
        btnCalibration->setGeometry(133, 139, 97, 27);
    }
}

void WizardParaWidget::buildAdvancedChecks(bool large)
{
    chkFactoryParams = check(this, "chkFactoryParams", 254);
    chkManualSnapshot = check(this, "chkManualSnapshot", 272);
    chkScreenSound = check(this, "chkScreenSound", 256);
    chkAutoGenerateArea = check(this, "chkAutoGenerateArea", 191);
    chkSaveProductOk = check(this, "chkSaveProductOk", 389);
    chkPswNoDetect = check(this, "chkPswNoDetect", 194);
    chkPswAddTemplate = check(this, "chkPswAddTemplate", 341);
    chkPswIgnorePoint = check(this, "chkPswIgnorePoint", 342);
    chkSaveOriginals = check(this, "chkSaveOriginals", 201);
    chkTemplateIsNg = check(this, "chkTemplateIsNg", 457);
    chkShowRoiLive = check(this, "chkShowRoiLive", 470);
    chkShowCavityNo = check(this, "chkShowCavityNo", 471);
    // Like any stateChanged connection this also runs when loading the page changes the box, not
    // just on the user's click.
    connect(chkScreenSound, &QCheckBox::stateChanged, this, &WizardParaWidget::SlotShowVolumeCom);

    sliderVolume = named(new C_Slider(this), "sliderVolume");
    // Qt holds a slider's value within its range, so a stored volume of 40 would show as 50. That
    // is why the position alone does not tell whether the user chose the value.
    sliderVolume->setRange(50, 85);
    sliderVolume->setPageStep(1);
    // Qt calls the slots of one signal in the order they were connected, so m_volumeMoved is
    // already set when SlotChgVolume runs. Both connections come after setRange, so setting the
    // range cannot mark the volume as moved.
    connect(sliderVolume, &C_Slider::cChgValue, this, [this] { m_volumeMoved = true; });
    connect(sliderVolume, &C_Slider::cChgValue, this, &WizardParaWidget::SlotChgVolume);

    CheckBox* checks[12] = {chkFactoryParams, chkManualSnapshot, chkScreenSound,    chkAutoGenerateArea,
                            chkSaveProductOk, chkPswNoDetect,    chkPswAddTemplate, chkPswIgnorePoint,
                            chkSaveOriginals, chkTemplateIsNg,   chkShowRoiLive,    chkShowCavityNo};
    // The slider's y of 280 is that of the sound box, 170 + 55 * 2, and its x of 1440 follows the
    // box's end at 1430; moving the rows means moving the slider too. The last row ends at 825,
    // above the page buttons at 845.
    if (large) {
        // The volume slider stands beside the sound box, at the right end of its row.
        for (int k = 0; k < 12; ++k)
            checks[k]->setGeometry(930, 170 + 55 * k, k == 2 ? 500 : 860, 50);
        sliderVolume->setGeometry(1440, 280, 350, 50);
    } else {
        // Rows beside the record and exit buttons, the volume slider (one row
        // below its box, the sound box's own row has the exit button) and
        // the last two boxes end before them.
        const int widths[10] = {140, 210, 210, 150, 320, 320, 320, 320, 150, 150};
        // The table covers the first ten boxes; the last two stand to the right of rows 8 and 9,
        // which end at 530, before x 535. Rows 1 and 2 end at 590, before the record and exit
        // buttons at 595.
        for (int k = 0; k < 10; ++k)
            checks[k]->setGeometry(380, 105 + 35 * k, widths[k], 30);
        chkShowRoiLive->setGeometry(535, 385, 150, 30);
        chkShowCavityNo->setGeometry(535, 420, 150, 30);
        sliderVolume->setGeometry(535, 210, 160, 30);
    }
}

void WizardParaWidget::buildRecord(bool large)
{
    listRecordDays = named(new QListWidget(this), "listRecordDays");
    tableRecord = named(new QTableView(this), "tableRecord");
    // A table view lets the user edit cells when its model allows it, as QSqlTableModel does.
    // Turning the edit triggers off keeps the record display read-only for the user.
    tableRecord->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableRecord->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:30px;background:transparent;background-color:rgb(246, 248, 248);"
                       "margin:2px,2px,2px,2px;padding-top:30px;padding-bottom:30px;}"
                       "QScrollBar::handle{background:lightgray; border:2px solid transparent; border-radius:5px;}"));
    const QFont f = Skin::uiFont(large ? 25 : 14);
    listRecordDays->setFont(f);
    tableRecord->setFont(f);
    if (large) {
        listRecordDays->setGeometry(5, 50, 200, 795);
        tableRecord->setGeometry(205, 50, 1590, 795);
    } else {
        listRecordDays->setGeometry(5, 32, 115, 420);
        tableRecord->setGeometry(120, 32, 575, 420);
    }
}

// The five page buttons and Confirm share one row at the bottom. The Record page has no button
// here; it is reached from btnRecord on the Advanced page.
void WizardParaWidget::buildBottomRow(bool large)
{
    btnPageCommon = button(this, "btnPageCommon", 267);
    btnPageCamera = button(this, "btnPageCamera", 128);
    btnPageNetwork = button(this, "btnPageNetwork", 262);
    btnPageIO = button(this, "btnPageIO", 266);
    btnPageAdvanced = button(this, "btnPageAdvanced", 205);
    btnConfirm = button(this, "btnConfirm", 121);
    connect(btnPageCommon, &QPushButton::clicked, this, &WizardParaWidget::SlotToCommon);
    connect(btnPageCamera, &QPushButton::clicked, this, &WizardParaWidget::SlotToCamera);
    connect(btnPageNetwork, &QPushButton::clicked, this, &WizardParaWidget::SlotToNetwork);
    connect(btnPageIO, &QPushButton::clicked, this, &WizardParaWidget::SlotToIO);
    connect(btnPageAdvanced, &QPushButton::clicked, this, &WizardParaWidget::SlotToAdvance);
    connect(btnConfirm, &QPushButton::clicked, this, &WizardParaWidget::accept);
    ColorButton* row[6] = {btnPageCommon, btnPageCamera, btnPageNetwork, btnPageIO, btnPageAdvanced, btnConfirm};
    // The steps spread six buttons evenly over the panel: in the large layout the last one ends at
    // 45 + 300 * 5 + 210 = 1755, leaving the same 45 as on the left, and in the small one at 695
    // of 700.
    for (int k = 0; k < 6; ++k) {
        if (large)
            row[k]->setGeometry(45 + 300 * k, 845, 210, 90);
        else
            row[k]->setGeometry(10 + 115 * k, 455, 110, 40);
    }
}

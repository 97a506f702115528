#pragma once
// The system parameters of the device (single instances gpWPara, the applied
// record, and gpWParaBak, the settings screen's edit copy).
//
// A plain fixed-size record of 32-bit integers and 100-byte UTF-8 texts (at
// most 99 bytes and a terminating NUL): no pointers, no resources. Copying
// copies every byte; two records are compared whole with sameAs() (byte for
// byte, there is no padding) or field by field.
//
// Stored as rows (name, value) of table "sysparam" in "PARAM.db" on the
// connection "dbIn"; numeric rows hold decimal numbers separated by single
// blanks, text rows one text. Fields marked "derived" are not stored.
//
// The user password is never kept in the clear: `password` holds a salted
// hash (PasswordHash). An old clear value found in the file is hashed while
// loading and its row is rewritten at once; use SetUserPassword() to change
// it and CheckUserPassword() to test an entry.

#include <QString>
#include <QVector>

#include <cstdint>
#include <type_traits>

class WizardPara
{
public:
    static constexpr int kTextSize = 100;   // bytes of a text field, NUL included
    static constexpr const char* kConnection = "dbIn";  // "PARAM.db"

    // Camera settings, per camera number.
    int32_t exposeTime[8];      // exposure time, milliseconds
    int32_t adjustPlus[8];      // gain
    int32_t sharp[8];           // sharpness
    int32_t contrast[8];
    int32_t gamma[8];
    int32_t trigInDelay[8];     // delay from trigger to inspection, tenths of a second, per detection
    int32_t detectTrigInput[8]; // derived: input index that starts each detection; -1 none, 255 either side input
    int32_t inputInvert[8];     // inversion of the board inputs: always 0, neither stored nor loaded
    int32_t outInitState[9];    // idle state of board outputs 1..9: 0 open, 1 closed
    int32_t semiAuto;
    int32_t detectEnabled[8];   // derived: detection performed in the cycle
    int32_t cavityFollowsProduct;
    int32_t stopClampWhenStopped;
    int32_t motionCorrection;   // -1 off, 0 on
    int32_t cutEjectorWhenClamp;
    int32_t isPswUsed;
    int32_t screenSound;
    int32_t templateAutoUpdate;
    int32_t enableFirstDetect;
    int32_t serialCount;        // derived: usable bound camera serials in "SN.db"
    int32_t templateCount;
    int32_t ngRecordCount;
    int32_t okRecordCount;
    int32_t screenOffSeconds;   // 0 never
    int32_t captureSpeed;
    int32_t diffMultiplier;
    int32_t autoLogoutSeconds;  // 0 never
    int32_t recheckCount;
    int32_t ejectorPulse;       // tenths of a second
    int32_t clampPulse;         // tenths of a second
    int32_t inputTimeout;       // seconds
    int32_t debounceTime;       // tenths of a second
    int32_t filterSize;
    int32_t alarmArea;
    int32_t productNoEjectorControl;
    int32_t ngEjectorPulseNoAlarm;
    int32_t spareInputFunction;  // input 4: 0 reserved, 1 mould-open end, 2 safety door, 3 ejector back end
    int32_t cutClampTimedAfterOk;
    int32_t cutEjectorTimedAfterOk;
    int32_t okNgPulses;
    int32_t cutEjectorOnProductAlarm;
    int32_t cutClampOnCavityAlarm;
    int32_t doorBuzzer;
    int32_t pswNoDetect;
    int32_t pswAddTemplate;
    int32_t pswIgnoreAlarmPoint;
    int32_t doorClearsAlarm;
    int32_t enableDefectAlgo;
    int32_t enableSpotAlgo;
    int32_t enableIgnoreArea;
    int32_t enableManualLocate;
    int32_t showAllParams;
    int32_t doorTriggersDetect;
    int32_t oneNotMold;
    int32_t autoGenerateArea;
    int32_t spareOutputFunction; // output 4: 0 reserved, 1 allow-clamp, 2 allow-ejector, 3 alarm
    int32_t maxOffset;
    int32_t templateIsNg;
    int32_t showRoiLive;
    int32_t showCavityNo;
    int32_t serialPort;
    int32_t colorCamera;
    int32_t grayChannel;
    int32_t noLensOptimize;
    int32_t minSpot;
    int32_t showManualSnapshot;
    int32_t showFactoryParams;
    int32_t machineType;         // active MachineType
    int32_t machineTypePending;  // MachineType chosen on the settings screen; active at the next start
    int32_t moldSide;            // two-sided types: 0 left, 1 right, 2 (or 3) both moulds
    int32_t preCutClamp;         // tenths of a second
    int32_t autoExpose;
    int32_t autoWDR;
    int32_t saveProductOkRecord;
    int32_t enableBlackArea;
    int32_t enableWhiteArea;
    int32_t enableWhiteCount;
    int32_t enableSimilarity;
    int32_t rotationAngle;       // degrees
    int32_t spare;               // written into the positions that carry no parameter
    char password[kTextSize];    // hash of the user password (level Primary)
    int32_t ipAddr[4];
    int32_t netMask[4];
    int32_t gateway[4];
    int32_t cntNetEnable;        // data-system link on
    char cntNetCard[kTextSize];  // network card of the link, "null" when none
    int32_t videoType;           // 0 none, 1 screen, 2 cameras
    int32_t videoFpsIndex;       // 0..4 for 5, 10, 15, 20, 25 frames per second
    int32_t recordNgVideo;
    int32_t alarmSms;
    char techName[kTextSize];
    char techPhone[kTextSize];
    char productName[kTextSize];
    int32_t productSerial;
    int32_t productCavities;
    int32_t productPlanned;
    char operatorName[kTextSize];
    int32_t volume;
    int32_t multiDetectCount;    // 2..8
    int32_t detectRow[8];        // multi-detection: trigger row of each detection, -1 none
    int32_t rowTriggerInput[8];  // multi-detection: physical input 0..7 of each trigger row
    int32_t rowCutMode[8];       // multi-detection: 0 cut all, 1 cut own output, 2 cut none
    int32_t detectRowCopy[8];    // derived: trigger row of each detection as derived, -1 none
    int32_t inputFunction[8];    // multi-detection: gInName index of each physical input
    int32_t outputFunction[8];   // multi-detection: gOutName index of each physical output
    int32_t detectSlots;         // derived: detection slots shown by the IO status strip
    int32_t externalTrigger;
    int32_t hMirror[8];
    int32_t vMirror[8];

    // Every field 0 and every text empty, except detectEnabled[1] = 1,
    // videoType = 1, videoFpsIndex = 3, productSerial = 10000,
    // productCavities = 6, productPlanned = 1, multiDetectCount = 2.
    WizardPara();

    // Writes every row into "sysparam" (connection "dbIn"), then reports the
    // save (StoreHost: the link sends the parameters when it is on and a relay
    // is connected).
    void SaveDatatoFile();
    // Reads every row, repairs values out of range, hashes an old clear
    // password (rewriting its row), then derives the detection plan (gDNum
    // and, when `curSide` is given, the active side of the two-sided types),
    // builds the IO display names and loads the bound camera serials
    // (connection "dbT").
    void LoadDatafromFile(int* curSide = nullptr);
    // The rows SaveDatatoFile writes, in its order, with `lan` as the stored
    // UI language. Rows marked createdWhenMissing are inserted when the table
    // lacks them; the others are only updated.
    struct StoredRow {
        QString name;
        QString value;
        bool createdWhenMissing;
    };
    QVector<StoredRow> storedRows(int lan) const;
    // Makes sure a row `name` exists (inserted with value "0").
    void SaveChkDBItem(const QString& name);

    // The detection plan of `machineType`: sets the derived fields and gDNum;
    // `curSide` (when given) takes the side of a two-sided type.
    void DeriveDetectPlan(int* curSide = nullptr);
    // Fills gaName from "name.txt" (when allowed and present) or by type.
    void BuildIoNames(bool useNameFile);

    // True when `entered` is the user password.
    bool CheckUserPassword(const QString& entered) const;
    // Sets a new user password: its Latin-1 bytes, cut after 32, stored as a
    // fresh salted hash.
    void SetUserPassword(const QString& clear);

    // Whole-record comparison, byte for byte.
    bool sameAs(const WizardPara& other) const;
    bool operator==(const WizardPara& other) const { return sameAs(other); }
    bool operator!=(const WizardPara& other) const { return !sameAs(other); }

    // Text field helpers: read as UTF-8; set only when the UTF-8 text fits in
    // 99 bytes (otherwise the field keeps its text and false comes back).
    static QString text(const char (&field)[kTextSize]);
    static bool setText(char (&field)[kTextSize], const QString& value);
    static bool setText(char (&field)[kTextSize], const QByteArray& utf8);

    // The link switch of gpWPara as last loaded or saved, for threads other
    // than the GUI thread (the image writer), which must not read the record
    // while the settings screen may copy over it.
    static bool linkEnabledForThreads();
};

static_assert(std::is_trivially_copyable<WizardPara>::value, "WizardPara is copied as a block");
static_assert(std::has_unique_object_representations<WizardPara>::value,
              "WizardPara has no padding, so byte comparison is field comparison");

extern WizardPara* gpWPara;     // applied parameters; null until loaded
extern WizardPara* gpWParaBak;  // the settings screen's edit copy

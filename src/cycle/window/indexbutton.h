#pragma once
// The side button panel at the right screen edge: the main window's
// commands and the manual snapshot triggers (the window connects every
// button to its command). It comes up with the first
// touch on a camera view and hides itself two minutes after the last one.

#include <QWidget>

class ColorButton;
class ComboBox;
class QLabel;
class QPixmap;
class QTimer;

class IndexButton : public QWidget
{
    Q_OBJECT
public:
    explicit IndexButton(QWidget* parent);
    ~IndexButton() override;

    // 0: commands shown, panel hidden; 1: panel by showFlag; 2: commands by
    // showFlag; any mode: the manual-trigger controls by the options.
    void ShowHide(int mode);
    bool GetShowFlag() const { return showFlag; }
    void SetShowFlag(bool flag) { showFlag = flag; }
    // The detection chosen in the combo (0..7).
    int CurChooseTrig() const;
    // One combo entry "1st", "2nd", ... per multi-detection detection.
    void ResetComboChooseManualTrig();

    bool showFlag = false;
    bool logoShown = false;
    QPixmap* logoPixmap = nullptr;
    QLabel* logoLabel = nullptr;
    QTimer* hideTimer = nullptr;
    ColorButton* btnReturn;
    ColorButton* btnStartStop;
    ColorButton* btnSystemPara;
    ColorButton* btnReTrain;
    ColorButton* btnAdjustArea;
    ColorButton* btnHelp;
    ColorButton* btnStatistics;
    ColorButton* btnMultiTrig;
    ComboBox* comboManualTrig;
    ColorButton* btnManualTrig1;
    ColorButton* btnManualTrig0;

public slots:
    void SlotShowHideTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

#pragma once
// The camera renumbering dialog: for each camera position the camera number
// it gets (gCamNO). Confirm refuses two positions with one number; else it
// stores the serials under their new numbers (SaveSN) and hands over to the
// power-off action, so the new numbering is used from the next start.
// There is no cancel.
//
// Wiring by the main window (after the camera views, when numCamera is final):
//   widgetChangeCamera = new WidgetChangeCamera(this); widgetChangeCamera->hide();
//   connect(widgetChangeCamera, &WidgetChangeCamera::confirmed, wizardParaWidget, &WizardParaWidget::SlotShutDown);
// and the settings screen's "reordering" (SlotTuneCamera): hide(), then widgetChangeCamera->show().

#include <QWidget>

class ColorButton;
class ComboBox;

class WidgetChangeCamera : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetChangeCamera(QWidget* parent);

    int positions() const { return m_count; }
    ComboBox* combo(int position) const { return m_combos[position]; }
    ColorButton* confirmButton() const { return m_confirm; }

public slots:
    void SetCameraNO0(int index);
    void SetCameraNO1(int index);
    void SetCameraNO2(int index);
    void SetCameraNO3(int index);
    void SetCameraNO4(int index);
    void SetCameraNO5(int index);
    void SetCameraNO6(int index);
    void SetCameraNO7(int index);
    void SlotOK();

signals:
    // Serials stored; the power-off question is to follow.
    void confirmed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setCameraNo(int position, int index);
    QRect captionRect(int position) const;

    int m_count = 0;
    bool m_large = false;
    ComboBox* m_combos[8] = {};
    ColorButton* m_confirm;
};

#pragma once
// The IO assignment dialog of the multi-detection machine type ("Custom IO"
// on the settings screen's IO page): the number of detections per cycle,
// the trigger input and cut mode of each trigger row, and which row starts
// each detection. It edits only the settings' edit copy gpWParaBak; the
// settings screen's accept applies it.
//
// Wiring by the settings screen (its parent):
//   ioWidget = new IOWidget(this);                 // built hidden, loaded from gpWPara
//   connect(ioWidget, &IOWidget::reCheckTextChanged, this, &WizardParaWidget::ResetReCheck1Text);
//   connect(ioWidget, &IOWidget::pageRedrawRequested, this, &WizardParaWidget::DoChangePage);
// and ioWidget->show() from its "Custom IO" button.

#include "settings/ioassignment.h"

#include <QWidget>

class ColorButton;
class ComboBox;
class IOCheckComBO;

class IOWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IOWidget(QWidget* parent);

    // Loads the working copy from the applied parameters (constructor only).
    void initIOWidget();
    // The rules and working copy shown (the IO function dialog relabels it).
    IoAssignment& model() { return m_model; }
    IOCheckComBO* row(int r) const { return m_rows[r]; }
    ComboBox* countCombo() const { return m_count; }
    ColorButton* confirmButton() const { return m_confirm; }

    // Shows the model again: rows, boxes, labels.
    void ResetOutput();
    // New function names from the IO function dialog.
    void setFunctions(const int (&in)[8], const int (&out)[8]);

public slots:
    void accept();
    void reset();
    void SlotChangeDetectNum(int index);
    void SlotClickCheckBox(int row, int detection, int state);
    void SlotChangeTrigin(int row, int item);

signals:
    // "re-detect %1" for the last detection, after a Confirm while the
    // multi-detection type is in force in both copies.
    void reCheckTextChanged(const QString& text);
    // The settings page is to be drawn again.
    void pageRedrawRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    IoAssignment m_model;
    ComboBox* m_count;
    IOCheckComBO* m_rows[8];
    ColorButton* m_confirm;
    ColorButton* m_reset;
    bool m_large;
};

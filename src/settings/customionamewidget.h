#pragma once
// The IO function dialog ("IO name" on the settings screen's IO page):
// which of the 16 input functions and 14 output functions each of the eight
// physical inputs and outputs serves. The names label the IO assignment
// dialog. Confirm writes the edit copy gpWParaBak and relabels the IO
// assignment dialog; there is no cancel.
//
// Wiring by the main window, after the settings screen exists:
//   customIONameWidget = new CustomIONameWidget(this, wizardParaWidget->ioWidget);
//   customIONameWidget->init(); customIONameWidget->hide();
//   connect(customIONameWidget, &CustomIONameWidget::closed, wizardParaWidget, &QWidget::show);
// and from the settings screen's "IO name" button: hide the settings
// screen, then customIONameWidget->show().

#include <QWidget>

class ColorButton;
class ComboBox;
class IOWidget;

// Captions of the physical inputs and outputs: [k][0] Chinese, [k][1] English.
extern const char* const gCustomInputName[8][2];
extern const char* const gCustomOutputName[8][2];

class CustomIONameWidget : public QWidget
{
    Q_OBJECT
public:
    CustomIONameWidget(QWidget* parent, IOWidget* ioWidget);

    // Selects each combo from the IO assignment dialog's functions.
    void init();

    ComboBox* inputCombo(int k) const { return m_in[k]; }
    ComboBox* outputCombo(int k) const { return m_out[k]; }
    ColorButton* confirmButton() const { return m_confirm; }

public slots:
    void accept();

signals:
    // Confirmed and hidden: the settings screen is to be shown again.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    IOWidget* m_io;
    ComboBox* m_in[8];
    ComboBox* m_out[8];
    ColorButton* m_confirm;
};

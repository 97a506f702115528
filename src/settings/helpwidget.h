#pragma once
// The help viewer: full-screen pictures (PNG), one per page, from "./help/"
// (Chinese) or "./help-en/" (English), in name order, at most 50. A bar of
// four buttons steps through the pages, jumps to the alarm-handling page
// (page 6) and closes the viewer. The page shown is gHelpC, kept between
// openings.
//
// Wiring by the main window: helpWidget = new HelpWidget(this); helpWidget->hide();
// SlotHelp: helpWidget->show(); the set-up panel's help: gHelpC = 6, then show.

#include <QWidget>

class ColorButton;
class QPixmap;

class HelpWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxPages = 50;
    static constexpr int kAlarmPage = 6;

    explicit HelpWidget(QWidget* parent);
    ~HelpWidget() override;

    int pageCount = 0;
    QPixmap* helpPages[kMaxPages] = {};

    ColorButton* lastButton() const { return m_last; }
    ColorButton* nextButton() const { return m_next; }
    ColorButton* alarmButton() const { return m_alarm; }
    ColorButton* returnButton() const { return m_return; }

    // The folder of the language: "./help/" or "./help-en/".
    static QString folder(int lan);

public slots:
    void SlotReturn();
    void SlotNext();
    void SlotLast();
    void SlotAlarm();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorButton* m_last;
    ColorButton* m_next;
    ColorButton* m_alarm;
    ColorButton* m_return;
};

#pragma once
// A plain full-screen page with a title and a return button: what the main
// window opens for a screen whose own page is not installed. Returning hides
// it (from the set-up page the image source is none again) and tells the
// window (returned), which ends set-up (live screen, side panel and IO strip
// back) or refreshes the side panel after the settings page.

#include <QWidget>

class ColorButton;

class PlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Plain, Settings, SetupPanel };
    PlaceholderScreen(QWidget* parent, Kind kind, const QString& title);

    ColorButton* returnButton;

public slots:
    void SlotReturn();

signals:
    void returned();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QString m_title;
};

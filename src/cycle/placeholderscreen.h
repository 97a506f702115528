#pragma once
// A plain full-screen page with a title and a return button: what the main
// window opens for a screen whose own page is not installed. Returning from
// the set-up page ends set-up (live screen, side panel and IO strip back);
// returning from the settings page refreshes the side panel.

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QString m_title;
};

#pragma once
// The touch combo box: a plain list popup, no focus, and a clicked() signal
// for a press on the box (before its popup opens).

#include <QComboBox>

class QListView;

class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent);

    QListView* listView;

    // Popup rows `h` pixels high.
    void setItemHeight(int h);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

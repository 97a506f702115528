#pragma once
// The statistics screen: the OK/NG counters and run-time minutes of today
// (the main window's live values) or of an archived day ("./ResStatistics"
// one file per day, "./RunTime" one file per month). A list at the left
// offers today and the archived days, newest first.
//
// The screen has one fixed 1920 x 1080 layout with fixed texts. It is centred
// on the screen; on a smaller screen the whole layout is scaled down to fit,
// so that the day list and the confirm button stay within reach.

#include "cycle/statistics/countallcamera.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class ColorButton;
class QListWidget;
class QListWidgetItem;

class ResultsStatisticsWidget : public QWidget
{
    Q_OBJECT
public:
    // The main window's live values the screen reads (null: zero).
    struct Live {
        const CountAllCamera* countAll = nullptr;
        const int* runMinutesToday = nullptr;
        const int* runMinutesMonth = nullptr;
        const QString* storedDate = nullptr;  // day of the live files, "yyyy-MM-dd"
        QString resStatisticsDir = QStringLiteral("./ResStatistics");
        QString runTimeDir = QStringLiteral("./RunTime");
    };

    // One text of the screen, in the 1920 x 1080 frame.
    struct Text {
        QString text;
        int size;       // font pixel size
        QColor color;
        QRect box;      // left-aligned, vertically centred in it
    };

    explicit ResultsStatisticsWidget(QWidget* parent = nullptr);
    ~ResultsStatisticsWidget() override;

    void setLive(const Live& live);

    CountAllCamera shownCounts;
    int shownMinutesToday = 0;
    int shownMinutesMonth = 0;
    QListWidget* dayList;
    ColorButton* closeButton;

    // Rebuilds the day list and shows its first row.
    void ResultsStatisticsInit();
    // The texts drawn for the shown values (numCamera camera columns).
    QList<Text> texts() const;
    // Size of the layout on the screen: 1 at 1920 x 1080 and above.
    static double layoutScale();

public slots:
    void UpdateRecord(QListWidgetItem* item);
    void accept();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showLive();
    QRect onScreen(const QRect& frameRect) const;
    QPoint frameOrigin() const;

    Live live;
    // "dbRSList" on the chosen day's counter file, "dbRunTime" on its
    // month's run-time file; each read makes its query on them.
    QSqlDatabase dayDb, monthDb;
};

#pragma once
// The main window (single instance gpWin).
// Placeholder until the main window is built: the operation record keeps its
// lines in memory and in the log, and the login checks answer "refused".

#include <QStringList>
#include <QWidget>

class MoJuWizard : public QWidget
{
    Q_OBJECT
public:
    explicit MoJuWizard(QWidget* parent = nullptr);

    int userLevel = 0;

    void InsertRecord(const QString& text);
    int CheckPassword();
    bool CheckRoot();

    // Lines written by InsertRecord since start (read by tests).
    QStringList recordLines;
};

extern MoJuWizard* gpWin;

// Writes an operation-record line through gpWin when it exists, else to the log.
void InsertRecordLine(const QString& text);

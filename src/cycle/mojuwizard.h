#pragma once
// The main window (single instance gpWin).
// Placeholder until the main window is built: the operation record keeps its
// lines in memory and in the log, and the login checks answer "refused".
// It installs itself as the record's and the toolkit's host while it exists.

#include "base/recordhost.h"
#include "ui/uihost.h"

#include <QStringList>
#include <QWidget>

class MoJuWizard : public QWidget, public RecordHost, public UiHost
{
    Q_OBJECT
public:
    explicit MoJuWizard(QWidget* parent = nullptr);
    ~MoJuWizard() override;

    void InsertRecord(const QString& text);
    int CheckPassword();
    bool CheckRoot();

    // Lines written by InsertRecord since start (read by tests).
    QStringList recordLines;

    // RecordHost, UiHost
    void insertRecord(const QString& text) override { InsertRecord(text); }
    void repaintMainWindow() override { update(); }
};

extern MoJuWizard* gpWin;

#pragma once
// Where the operation record goes. The record (time, user, text, kept in the
// records database and shown on the main screen) belongs to the main window;
// every layer below it writes its lines through InsertRecordLine, and the
// main window installs the host that takes them. Until it does, the lines go
// to the log.

#include <QString>
#include <QStringList>

class RecordHost
{
public:
    virtual ~RecordHost() = default;

    // One line of the operation record.
    virtual void insertRecord(const QString& text);

    // The installed host, or the one that only logs.
    static RecordHost& instance();
    // Installs `host` (not owned); null puts the logging one back.
    static void install(RecordHost* host);
};

// Writes an operation-record line through the installed host, or into the
// calling thread's capture list when one is set.
void InsertRecordLine(const QString& text);
// Sets (null: clears) the calling thread's capture list.
void setRecordCapture(QStringList* into);

#pragma once
// Collects the operation-record lines written while it exists (in place of
// the main window, which keeps the record in the program).

#include "base/recordhost.h"

#include <QStringList>

class RecordLines : public RecordHost
{
public:
    RecordLines() { RecordHost::install(this); }
    ~RecordLines() override { RecordHost::install(nullptr); }
    RecordLines(const RecordLines&) = delete;
    RecordLines& operator=(const RecordLines&) = delete;

    void insertRecord(const QString& text) override { lines << text; }

    QStringList lines;
};

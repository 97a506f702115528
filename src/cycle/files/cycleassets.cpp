/*
 * Fills a folder with three databases and two sounds, carrying on after a failure and returning
 * false if a step failed. Each live database is a copy of its empty template, so the template has
 * to come first.
 */
#include "cycle/files/cycleassets.h"

#include "cycle/records/operationrecord.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/runtimestatistics.h"
#include "cycle/sound/wavfile.h"

#include <QDir>
#include <QFile>
#include <glog/logging.h>

namespace {

bool writeSound(const QString& file, const QList<WavFile::Tone>& tones)
{
    // Existence alone counts as success; the content is not looked at.
    if (QFile::exists(file))
        return true;
    WavFile::Format format; // 16-bit mono, 22050 Hz
    if (WavFile::write(file, format, WavFile::toneSamples(format, tones, 0.7)))
        return true;
    LOG(ERROR) << "cannot write " << file.toStdString();
    return false;
}

} // namespace

bool CycleAssets::layOut(const QString& dir)
{
    const QDir d(dir);
    bool ok = true;
    struct Template {
        const char* empty;
        const char* live;
        bool (*write)(const QString&);
    };
    const Template templates[] = {{"ResStatisticsNULL.db", "ResStatistics.db", &ResultsStatistics::writeTemplate},
                                  {"RunTimeNULL.db", "RunTime.db", &RunTimeStatistics::writeTemplate},
                                  {"RECORDNULL.db", "RECORD.db", &OperationRecord::writeTemplate}};
    for (const Template& t : templates) {
        const QString empty = d.filePath(QLatin1String(t.empty));
        const QString live = d.filePath(QLatin1String(t.live));
        // The call stands left of && so that it runs even when ok is already false; the other way
        // round, one failure would skip the files after it.
        if (!QFile::exists(empty))
            ok = t.write(empty) && ok;
        // Tested apart from the template: a missing live file is copied again from it, while an
        // existing one keeps its data.
        if (!QFile::exists(live))
            ok = QFile::copy(empty, live) && ok;
    }
    // A two-tone call that loops without a gap, and a short beep for the
    // volume preview.
    ok = writeSound(d.filePath(QStringLiteral("alarm.wav")), {{880, 0.25}, {660, 0.25}, {880, 0.25}, {660, 0.25}}) && ok;
    ok = writeSound(d.filePath(QStringLiteral("volume.wav")), {{1000, 0.3}}) && ok;
    return ok;
}

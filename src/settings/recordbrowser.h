#pragma once
// The Record page's data: the list of days (today first, then the daily
// archives of "./RECORD" newest name first) and the table of one day's
// operation record, newest line first. Archives are opened read-only under
// the connection "dbList", one at a time; a day that is not an archive of
// the folder opens nothing (no empty database is made).
//
// Use from WizardParaWidget:
//   SlotToRecord:  listRecordDays->addItems(RecordBrowser::days(recordDir)); then UpdateRecord
//   UpdateRecord:  delete recordModel;
//                  recordModel = RecordBrowser::model(row, item->text(), recordDir, recordDb, this);
//                  if (recordModel) { tableRecord->setModel(recordModel); widths RecordBrowser::columnWidths(large) }

#include <QSqlDatabase>
#include <QStringList>
#include <array>

class QObject;
class QSqlTableModel;

namespace RecordBrowser {

QStringList days(const QString& archiveDir);
// Row 0: the live record `live`; other rows: the archive `day`.db of
// `archiveDir`. Null when the archive cannot be opened.
QSqlTableModel* model(int row, const QString& day, const QString& archiveDir, const QSqlDatabase& live,
                      QObject* parent);
std::array<int, 3> columnWidths(bool large);

}

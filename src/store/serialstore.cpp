/*
 * Moves the eight serials between fixed character slots and their rows, one row at a time through
 * RowTable. Loading runs without a transaction and fills in missing rows as it goes. Storing stops
 * at the first row that fails and lets finish() undo the earlier ones.
 */
#include "store/serialstore.h"

#include "store/rowtable.h"

#include <glog/logging.h>

#include <cstring>

namespace {

const QString kTable = QStringLiteral("sysparam");

QString rowName(int i)
{
    return QStringLiteral("serialNB%1").arg(i);
}

} // namespace

int SerialStore::load(QSqlDatabase db, char (&serials)[8][kSerialSize])
{
    int count = 0;
    for (int i = 0; i < 8; ++i) {
        QString value;
        if (RowTable::read(db, kTable, rowName(i), &value)) {
            const QByteArray v = value.toLatin1();
            // 99 bytes plus the terminator just fill a slot of 100. The placeholder "0" is one
            // byte, so it is not counted.
            if (v.size() >= 9 && v.size() <= kSerialSize - 1) {
                std::memcpy(serials[i], v.constData(), v.size());
                serials[i][v.size()] = '\0';
                ++count;
            }
            continue;
        }
        std::strcpy(serials[i], "0");
        RowTable::insert(db, kTable, rowName(i), QStringLiteral("0"));
    }
    return count;
}

int SerialStore::load(char (&serials)[8][kSerialSize])
{
    return load(QSqlDatabase::database(QString::fromLatin1(kConnection)), serials);
}

bool SerialStore::store(QSqlDatabase db, const char (&serials)[8][kSerialSize])
{
    // The eight rows in one transaction: all of them or none.
    QString error;
    // When begin() fails, the loop is skipped and finish() still runs, so one path reports both
    // failures.
    bool ok = RowTable::begin(db, &error);
    for (int i = 0; i < 8 && ok; ++i) {
        // strnlen stops at the slot's end should the terminator be missing.
        const QString value = QString::fromLatin1(serials[i], int(strnlen(serials[i], kSerialSize)));
        ok = RowTable::write(db, kTable, rowName(i), value);
    }
    if (!RowTable::finish(db, ok, &error)) {
        LOG(WARNING) << "bound serials not saved, SN.db keeps the last save: " << error.toStdString();
        return false;
    }
    return true;
}

bool SerialStore::store(const char (&serials)[8][kSerialSize])
{
    return store(QSqlDatabase::database(QString::fromLatin1(kConnection)), serials);
}

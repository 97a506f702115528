#include "cycle/runtimestatistics.h"

#include "store/newdatabase.h"

#include <QSqlDatabase>
#include <QVariant>

void RunTimeStatistics::load(int& today, int& month, int day, QSqlQuery query)
{
    today = 0;
    month = 0;
    bool found = false;
    if (query.exec(QStringLiteral("select name, value1 from runTime"))) {
        while (query.next()) {
            const int n = query.value(0).toString().trimmed().toInt();
            const int minutes = query.value(1).toString().trimmed().toInt();
            if (n < day) {
                month += minutes;
            } else if (n == day) {
                today = minutes;
                month += minutes;
                found = true;
            }
        }
    }
    query.finish();
    if (found)
        return;
    query.prepare(QStringLiteral("insert into runTime values(?, '0', '0')"));
    query.addBindValue(QString::number(day));
    query.exec();
}

void RunTimeStatistics::update(int minutes, int day, QSqlQuery query)
{
    query.prepare(QStringLiteral("update runTime set value1=? where name=?"));
    query.addBindValue(QString::number(minutes));
    query.addBindValue(QString::number(day));
    query.exec();
}

bool RunTimeStatistics::writeTemplate(const QString& file)
{
    return NewDatabase::write(file, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("create table runTime (name text, value1 text, value2 text)"));
    });
}

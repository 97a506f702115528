#pragma once
// The camera serials bound to the camera numbers: rows "serialNB0" to
// "serialNB7" of table "sysparam" (name, value) in "SN.db" (connection
// "dbT"); "0" means no camera bound.

#include <QSqlDatabase>

namespace SerialStore {

constexpr const char* kConnection = "dbT";
constexpr int kSerialSize = 100;

// Reads the eight rows into `serials`. A value of 9 to 99 bytes is taken and
// counted; any other value leaves its slot as it was. A missing row sets its
// slot to "0" and is created with value "0". Returns the count taken.
int load(QSqlDatabase db, char (&serials)[8][kSerialSize]);
int load(char (&serials)[8][kSerialSize]);  // on "dbT"

// Writes the eight serials (each bound as a parameter), creating missing
// rows. False when a statement failed.
bool store(QSqlDatabase db, const char (&serials)[8][kSerialSize]);
bool store(const char (&serials)[8][kSerialSize]);  // on "dbT"

}

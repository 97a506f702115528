/*
 * Checks that a password is stored as a salted hash which accepts only the right entry, and that a
 * value stored in clear still verifies.
 */
#include "store/passwordhash.h"

#include <QtTest>

class TestPasswordHash : public QObject
{
    Q_OBJECT
private slots:
    void hashVerifiesAndFits()
    {
        const QByteArray h = PasswordHash::make("1234");
        QVERIFY(PasswordHash::isHash(h));
        // The record's text fields take at most 99 bytes.
        QVERIFY(h.size() < 100);
        QVERIFY(!h.contains("1234"));
        QVERIFY(PasswordHash::verify(h, "1234"));
        QVERIFY(!PasswordHash::verify(h, "1235"));
        QVERIFY(!PasswordHash::verify(h, ""));
        QVERIFY(PasswordHash::make("1234") != h); // salted
    }
    void oldClearValue()
    {
        QVERIFY(!PasswordHash::isHash("1234"));
        QVERIFY(PasswordHash::verify("1234", "1234"));
        QVERIFY(!PasswordHash::verify("1234", "123"));
        // The prefix alone does not make a hash.
        QVERIFY(!PasswordHash::isHash("$pbkdf2$x$$"));
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"

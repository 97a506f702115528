/*
 * Checks the table of interface texts that FillTextTable() builds in gaLanStr, with column 0 for
 * Chinese and column 1 for English. The table is filled once before the tests, which then look at
 * which entries are filled, whether both columns fit together, and the exact wording of chosen
 * entries. The later tests read through LanStr(), which picks the column from the global gLan.
 * Because gLan is shared, cleanup() sets it back to 0 after each test and each row.
 */
#include "base/texttable.h"

#include <QRegularExpression>
#include <QtTest>

#include <set>

class TestTextTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void filledEntries();
    void columnsAgree();
    void exactTexts_data();
    void exactTexts();
    void arguments_data();
    void arguments();
    void languageSwitch_data();
    void languageSwitch();
    void cleanup();
};

namespace {

// The entries that must have a text: 0 to 532 are 533 numbers, less the three gaps 153, 321 and
// 322, plus six single ones (541, 550, 560, 600, 601, 620), which makes 536. A change to the table
// has to be made here and in the two counts in filledEntries().
std::set<int> ExpectedFilled()
{
    std::set<int> s;
    for (int k = 0; k <= 532; ++k)
        s.insert(k);
    s.erase(153);
    s.erase(321);
    s.erase(322);
    s.insert(541);
    s.insert(550);
    s.insert(560);
    // The help's screen titles.
    s.insert(600);
    s.insert(601);
    // The stamp of an alarm stop's picture that was not lifted.
    s.insert(620);
    return s;
}

// The placeholders of a text in the order they appear, e.g. {"%2", "%1"}.
QStringList Placeholders(const QString& text)
{
    // The digits are matched greedily, so %12 counts as one placeholder and not as %1 followed by
    // a 2.
    static const QRegularExpression re("%\\d+");
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

void TestTextTable::initTestCase()
{
    FillTextTable();
}

void TestTextTable::cleanup()
{
    gLan = 0;
}

void TestTextTable::filledEntries()
{
    const std::set<int> expected = ExpectedFilled();
    // Tests the expectation itself, so that a slip in ExpectedFilled() is noticed before the table
    // is blamed.
    QCOMPARE(int(expected.size()), 536);
    int filled = 0;
    for (int k = 0; k < kTextCount; ++k) {
        const bool want = expected.count(k) > 0;
        const QString where = QString("entry %1").arg(k);
        // Works in both directions: a wanted entry must not be empty, and an unwanted one must be
        // empty.
        QVERIFY2(gaLanStr[k][0].isEmpty() != want, qPrintable(where + " Chinese"));
        QVERIFY2(gaLanStr[k][1].isEmpty() != want, qPrintable(where + " English"));
        filled += want ? 1 : 0;
    }
    // The loop stops at kTextCount, so this count is short if an expected entry lies beyond the
    // table. With a kTextCount of 620, entry 620 would not be visited and the count would be 535.
    QCOMPARE(filled, 536);

    // Filling again gives the same table, not a doubled or shifted one.
    const QString before = gaLanStr[550][0] + gaLanStr[550][1];
    FillTextTable();
    QCOMPARE(gaLanStr[550][0] + gaLanStr[550][1], before);
    // A gap must still be a gap after the second filling.
    QVERIFY(gaLanStr[153][0].isEmpty());
}

// Both columns of an entry must be interchangeable for the code that fills
// them: the same placeholders (order may differ), numbered from %1 without
// gaps so QString::arg fills them as meant, the same line breaks, and no
// escape left as a literal backslash.
void TestTextTable::columnsAgree()
{
    for (int k : ExpectedFilled()) {
        const QString& zh = gaLanStr[k][0];
        const QString& en = gaLanStr[k][1];
        // The two texts go in with one arg() call on purpose. Chained calls would put the English
        // text into a %1 that belongs to the Chinese one.
        const QString where = QString("entry %1: \"%2\" / \"%3\"").arg(k).arg(zh, en);

        QStringList pz = Placeholders(zh), pe = Placeholders(en);
        // Sorting removes the difference in word order between the languages.
        pz.sort();
        pe.sort();
        QVERIFY2(pz == pe, qPrintable(where));
        // After sorting, position i must hold %(i+1). Entry 218 has %5 before %4 in English and
        // still passes, while a gap such as %1, %3 or a repeated %1 fails at the second position.
        for (int i = 0; i < pe.size(); ++i)
            QVERIFY2(pe[i] == QString("%%1").arg(i + 1), qPrintable(where));
        QVERIFY2(pe.size() <= 6, qPrintable(where));

        // Carriage returns and line feeds are counted separately, since some entries use a line
        // feed alone, such as 458.
        QVERIFY2(zh.count('\r') == en.count('\r'), qPrintable(where));
        QVERIFY2(zh.count('\n') == en.count('\n'), qPrintable(where));
        QVERIFY2(!zh.contains('\\') && !en.contains('\\'), qPrintable(where));
        QVERIFY2(!zh.contains('\t') && !en.contains('\t'), qPrintable(where));
        // The replacement character appears where bytes could not be decoded, so this catches
        // damaged Chinese text.
        QVERIFY2(!zh.contains(QChar::ReplacementCharacter), qPrintable(where));
    }
}

void TestTextTable::exactTexts_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // Blanks at the ends of lines and texts are part of the entry. These rows keep them from being
    // tidied away.
    QTest::newRow("blanks around breaks") << 1 << 1 << QString(
        "Regional parameter file error, \r\n please restore the Parameter Group \r\n"
        " or contact the supplier!");
    QTest::newRow("break without blank") << 276 << 1 << QString(
        "Note: The change of maximum number\r\nof template or record picture need\r\n"
        "to restart to take effect!");
    QTest::newRow("line feed only") << 458 << 1 << QString("calibrate \n touch screen");
    QTest::newRow("trailing blank") << 31 << 1 << QString("Point %1 ");
    QTest::newRow("trailing blank for chopping") << 151 << 1 << QString("Camera %1 ");
    QTest::newRow("leading blanks") << 204 << 1 << QString("  Break");
    QTest::newRow("padded IO name") << 455 << 1 << QString("    RSV");
    QTest::newRow("quoted word") << 68 << 1 << QString(
        "If you want to delete the first \r\ntemplate, please click \"Resample\"!");
    QTest::newRow("quoted OK") << 296 << 1 << QString("Please click on \"OK\" to exit!");
    // The literal is split after \x8c because the C of "Changing" is a hex digit and would
    // otherwise be read as part of the escape.
    QTest::newRow("full-width comma") << 86 << 1
        << QString::fromUtf8("\xef\xbc\x8c" "Changing the maximum gradation from %1 to %2");
    QTest::newRow("arrow") << 212 << 1 << QString::fromUtf8("Live\xe2\x86\x94Temp");
    QTest::newRow("placeholders out of order") << 218 << 1
        << QString("camera %1 detection %2 %3  %5 / %4    %6");
    QTest::newRow("english in both 1") << 317 << 1 << QString("English");
    // Entry 317 holds the same English word in both columns, so it reads the same whichever
    // language is set.
    QTest::newRow("english in both 0") << 317 << 0 << QString("English");
    QTest::newRow("last entry") << 550 << 1 << QString("Cut clamp signal when mold detect alarm");
    QTest::newRow("zh func label") << 2 << 0 << QString::fromUtf8("功能：");
    QTest::newRow("zh alarm area") << 24 << 0 << QString::fromUtf8("报警面积");
    QTest::newRow("zh detection item") << 46 << 0 << QString::fromUtf8("    %1检测");
    QTest::newRow("en detection item") << 46 << 1 << QString("%1");
    QTest::newRow("zh password") << 125 << 0 << QString::fromUtf8("请输入密码！");
    QTest::newRow("zh camera list") << 151 << 0 << QString::fromUtf8("%1号相机、");
    QTest::newRow("zh host name") << 363 << 0 << QString::fromUtf8("设 备 号");
    QTest::newRow("zh door buzzer") << 528 << 0 << QString::fromUtf8("安全门控制蜂鸣器");
    QTest::newRow("en door buzzer") << 528 << 1 << QString("Safety door controls buzzer");
    QTest::newRow("zh change phrase") << 245 << 0 << QString::fromUtf8("，%1从%2改为%3");
}

void TestTextTable::exactTexts()
{
    QFETCH(int, entry);
    QFETCH(int, column);
    QFETCH(QString, text);
    // Reads the array directly, so the result does not depend on gLan.
    QCOMPARE(gaLanStr[entry][column], text);
}

void TestTextTable::arguments_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");

    QTest::newRow("group restore en") << 1 << 286 << QStringList{"Group A"}
                                      << QString("Restore the parameter group to Group A");
    QTest::newRow("group restore zh") << 0 << 286 << QStringList{"Group A"}
                                      << QString::fromUtf8("参数组还原为Group A");
    // The camera number is passed first but appears last in the English text: the placeholder
    // numbers decide the place, not the order in the sentence.
    QTest::newRow("camera before detection") << 1 << 73 << QStringList{"2", "Prod"}
                                             << QString("Detection Prod of camera 2 ");
    // The fourth argument, 9, fills %4 behind the slash and the fifth, 3, fills %5 before it,
    // which gives "3 / 9".
    QTest::newRow("record picture counter") << 1 << 218
        << QStringList{"1", "Prod", "NG Records ", "9", "3", "a.jpg"}
        << QString("camera 1 detection Prod NG Records   3 / 9    a.jpg");
    QTest::newRow("gain phrase zh") << 0 << 238 << QStringList{"3", "20", "25"}
                                    << QString::fromUtf8("，3号相机增益从20改为25");
}

void TestTextTable::arguments()
{
    QFETCH(int, language);
    QFETCH(int, entry);
    QFETCH(QStringList, args);
    QFETCH(QString, text);
    // Must be set before LanStr() is called, as the column is chosen during that call.
    gLan = language;
    QString s = LanStr(entry);
    // Each arg() call replaces the lowest-numbered placeholder still left, which is why
    // columnsAgree() insists on numbering without gaps.
    for (const QString& a : args)
        s = s.arg(a);
    QCOMPARE(s, text);
}

void TestTextTable::languageSwitch_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");

    QTest::newRow("chinese") << 0 << 121 << QString::fromUtf8("确认");
    QTest::newRow("english") << 1 << 121 << QString("Confirm");
    QTest::newRow("stored 5 gives chinese") << 5 << 121 << QString::fromUtf8("确认");
    QTest::newRow("negative gives chinese") << -1 << 121 << QString::fromUtf8("确认");
    // A gap, or an index just outside either end of the table, gives an empty text. The comparison
    // does not distinguish a null string from an empty one.
    QTest::newRow("english unfilled entry") << 1 << 153 << QString();
    QTest::newRow("below range") << 1 << -1 << QString();
    QTest::newRow("above range") << 0 << kTextCount << QString();
}

void TestTextTable::languageSwitch()
{
    QFETCH(int, language);
    QFETCH(int, entry);
    QFETCH(QString, text);
    gLan = language;
    QCOMPARE(LanStr(entry), text);
}

// Only strings are tested, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_texttable.moc"

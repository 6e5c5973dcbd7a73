// The question-group record: written by the question-group window, read by
// the server. Offsets are spelled out as numbers here on purpose: they are
// the template page's format, and a change to the layout must fail here.
#include "core/gbk.h"
#include "core/tizurecord.h"

#include <QtTest>

using namespace moheng;

namespace {

// A record with every slot in use; all values fit their slots, so encode succeeds.
TizuRecord sample()
{
    TizuRecord r;
    r.tizu_name = QStringLiteral("17");
    r.tizu_max_score = QStringLiteral("12");
    r.tizu_xuanzuo_str = QStringLiteral("<22;A><23;B>");
    r.tizu_details = QStringLiteral("{1:2}{2:3.5}");
    r.tizu_shuangping = 2;
    r.tizu_fencha = 3;
    r.tizu_buchang = QStringLiteral("0.5");
    r.tizu_zntj = QStringLiteral("T");
    return r;
}

} // namespace

class TestTizuRecord : public QObject
{
    Q_OBJECT

private slots:
    void writesEachFieldAtItsOffset()
    {
        const auto bytes = tizurecord::encode(sample());
        QVERIFY(bytes);
        // The record has a fixed size of 876 bytes, whatever the text lengths.
        QCOMPARE(bytes->size(), 876);
        // Strings are stored as a length byte followed by the GBK bytes. The name slot runs from
        // byte 0 to byte 66: one length byte plus 66 bytes.
        QCOMPARE(bytes->mid(0, 3),
            QByteArray("\x02"
                       "17"));
        // The max-score slot runs from byte 67 to byte 77: one length byte plus 10 bytes.
        QCOMPARE(bytes->mid(67, 3),
            QByteArray("\x02"
                       "12"));
        QCOMPARE(bytes->at(78), '\0'); // markers: empty
        // Longer strings use the same single length byte, here 12 for twelve characters; the next
        // such slot starts 256 bytes later, at byte 590.
        QCOMPARE(bytes->mid(334, 13), QByteArray("\x0c<22;A><23;B>"));
        QCOMPARE(bytes->mid(590, 13), QByteArray("\x0c{1:2}{2:3.5}"));
        // Integers take four bytes, least significant first: 2 at byte 848 and 3 at byte 852.
        QCOMPARE(bytes->mid(848, 4), QByteArray("\x02\0\0\0", 4));
        QCOMPARE(bytes->mid(852, 4), QByteArray("\x03\0\0\0", 4));
        // The step slot runs from byte 856 to byte 864, one length byte plus 8 bytes, and the last
        // text slot starts at byte 865.
        QCOMPARE(bytes->mid(856, 4),
            QByteArray("\x03"
                       "0.5"));
        QCOMPARE(bytes->mid(865, 2), QByteArray("\x01T"));
        // Decoding the written bytes gives the same record back.
        QCOMPARE(tizurecord::decode(*bytes), sample());
    }

    void chineseNamesCountGbkBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("oversized");
        // 33 Chinese characters are 66 GBK bytes: the slot holds them exactly.
        QTest::newRow("fits exactly") << QString(33, QChar(0x4F5C)) << QString();
        // 67 bytes, one past the 66-byte name slot; oversizedField names the field by its Chinese
        // label.
        QTest::newRow("one byte over")
            << QString(33, QChar(0x4F5C)) + QLatin1Char('1') << QStringLiteral("题号");
        QTest::newRow("ascii 66") << QString(66, QLatin1Char('9')) << QString();
        // Plain ASCII counts one byte per character, so 67 digits are also one too many.
        QTest::newRow("ascii 67") << QString(67, QLatin1Char('9')) << QStringLiteral("题号");
    }
    void chineseNamesCountGbkBytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, oversized);
        TizuRecord r = sample();
        r.tizu_name = name;
        // oversizedField gives the label of a field that does not fit, or empty text when every
        // field fits.
        QCOMPARE(tizurecord::oversizedField(r), oversized);
        const auto bytes = tizurecord::encode(r);
        // encode refuses exactly when a field is oversized.
        QCOMPARE(bytes.has_value(), oversized.isEmpty());
        if (bytes)
            QCOMPARE(tizurecord::decode(*bytes)->tizu_name, name);
    }

    void otherSlotsRefuseTooLongText()
    {
        TizuRecord r = sample();
        // Nine characters are one more than the 8-byte step slot holds.
        r.tizu_buchang = QStringLiteral("123456789");
        QCOMPARE(tizurecord::oversizedField(r), QStringLiteral("步长"));
        QVERIFY(!tizurecord::encode(r));
        r = sample();
        // Eleven characters are one more than the 10-byte max-score slot holds.
        r.tizu_max_score = QStringLiteral("12345678901");
        QCOMPARE(tizurecord::oversizedField(r), QStringLiteral("满分"));
    }

    // Each row breaks one rule of a well-formed record: the size must be exactly 876, and each
    // length byte must stay within its slot.
    void refusesMalformedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray good = *tizurecord::encode(sample());
        QTest::newRow("empty") << QByteArray();
        // 875 bytes here and 877 in the next row; only 876 is accepted.
        QTest::newRow("one short") << good.left(875);
        QTest::newRow("one long") << good + '\0';
        QByteArray nameTooLong = good;
        // A name length of 67 claims more than the 66 bytes the slot holds.
        nameTooLong[0] = char(67);
        QTest::newRow("name length past slot") << nameTooLong;
        QByteArray stepTooLong = good;
        // A step length of 9 claims more than the 8 bytes of the step slot.
        stepTooLong[856] = char(9);
        QTest::newRow("step length past slot") << stepTooLong;
    }
    void refusesMalformedBytes()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        // decode returns no record and fills in the error text.
        QVERIFY(!tizurecord::decode(bytes, &error));
        QVERIFY(!error.isEmpty());
    }

    void ignoresBytesAfterAShortString()
    {
        QByteArray bytes = *tizurecord::encode(sample());
        // Byte 3 is the first byte after "17" in the name slot. The length byte of 2 means decode
        // reads only bytes 1 and 2, so the stray byte is never seen.
        bytes[3] = 'x'; // after "17" inside the name slot
        QCOMPARE(tizurecord::decode(bytes)->tizu_name, QStringLiteral("17"));
    }
};

// QTEST_APPLESS_MAIN runs the tests without creating any application object.
QTEST_APPLESS_MAIN(TestTizuRecord)
#include "test_tizurecord.moc"

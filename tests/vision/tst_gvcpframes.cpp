// Frames of the GigE address repair byte for byte, the checks that decide
// which replies are taken, and the address rules of the repair.
#include "vision/gvcpframes.h"

#include <QtTest>
#include <arpa/inet.h>
#include <cstring>

namespace {

// Both MACs reappear as hex literals inside the expected frames, kCamMac as 020000000164 and
// kIfMac as 020000000a05, so a change here must be repeated there.
const uint8_t kCamMac[6] = {0x02, 0x00, 0x00, 0x00, 0x01, 0x64};
const uint8_t kIfMac[6] = {0x02, 0x00, 0x00, 0x00, 0x0a, 0x05};

uint32_t ip(const char* dotted)
{
    return ntohl(inet_addr(dotted));
}

// Copying into a QByteArray lets QCOMPARE check length and content together against a hex literal;
// N is deduced, so an encoder's frame size is part of what is tested.
template <size_t N>
QByteArray bytes(const std::array<uint8_t, N>& a)
{
    return QByteArray(reinterpret_cast<const char*>(a.data()), int(N));
}

// A well-formed discovery acknowledge for request `id` as a camera sends it.
QByteArray discoveryAck(uint16_t id)
{
    // The zero fill also sets bytes 0 and 1, the status, to success, and ends the text field
    // copied in below without a terminator.
    QByteArray a(256, '\0');
    a[2] = 0x00;
    a[3] = 0x03;
    a[4] = 0x00;
    // Payload length, big-endian: 0x00f8 is 248, the 256 bytes less the 8-byte header.
    a[5] = char(0xf8);
    // The request id is big-endian, so 0x0102 is stored as 01 then 02.
    a[6] = char(id >> 8);
    a[7] = char(id);
    std::memcpy(a.data() + 18, kCamMac, 6);
    const uint8_t cur[4] = {192, 168, 1, 64};
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(a.data() + 44, cur, 4);
    std::memcpy(a.data() + 60, mask, 4);
    std::memcpy(a.data() + 176, "F622 GE camera", 14);
    return a;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named like a test plus "_data"
// fills the table for that test, which then runs once per row. The name pairs must stay in step,
// and each QFETCH must use the name and type of a column added by its data slot.
class TestGvcpFrames : public QObject
{
    Q_OBJECT
private slots:
    void discoveryCommand();
    void discoveryAckFields();
    void discoveryAckTaken_data();
    void discoveryAckTaken();
    void manufacturerFilter_data();
    void manufacturerFilter();
    void forceIpCommand();
    void forceIpAck_data();
    void forceIpAck();
    void arpRequest();
    void arpReply_data();
    void arpReply();
    void subnetTest_data();
    void subnetTest();
    void candidateRules_data();
    void candidateRules();
    void candidateKeepsNetworkPart();
};

void TestGvcpFrames::discoveryCommand()
{
    // The id fills the last two bytes, high byte first; the length before it is zero because the
    // command is a bare 8-byte header.
    QCOMPARE(bytes(EncodeDiscoveryCmd(1)), QByteArray::fromHex("4211000200000001"));
    QCOMPARE(bytes(EncodeDiscoveryCmd(0xbeef)), QByteArray::fromHex("421100020000beef"));
}

void TestGvcpFrames::discoveryAckFields()
{
    // The fields the repair reads sit where the standard layout puts them.
    const QByteArray a = discoveryAck(7);
    gvcp_discovery_ack_s ack;
    // QVERIFY leaves the function on failure, so the uninitialised ack is read only after a
    // successful decode.
    QVERIFY(DecodeDiscoveryAck(reinterpret_cast<const uint8_t*>(a.constData()), a.size(), 7, &ack));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(ack.mac), 6), QByteArray::fromHex("020000000164"));
    QCOMPARE(AddressFromBytes(ack.currentIp), ip("192.168.1.64"));
    QCOMPARE(AddressFromBytes(ack.currentSubnet), ip("255.255.255.0"));
    QCOMPARE(QByteArray(ack.manufacturerInfo, 4), QByteArray("F622"));
    // The struct must hold the datagram unchanged over all 256 bytes. Multi-byte fields therefore
    // stay in network order, and readers have to convert them, as AddressFromBytes does for the
    // addresses.
    QCOMPARE(std::memcmp(&ack, a.constData(), 256), 0);
}

void TestGvcpFrames::discoveryAckTaken_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("taken");
    // This id must equal the one discoveryAckTaken() passes to the decoder. Its two bytes differ,
    // so a decoder that swapped them would reject this row.
    const QByteArray ok = discoveryAck(0x0102);
    QTest::newRow("complete") << ok << true;
    QTest::newRow("longer than the standard") << ok + QByteArray(20, 'x') << true;
    QTest::newRow("one byte short") << ok.left(255) << false;
    QTest::newRow("header only") << ok.left(8) << false;
    QTest::newRow("empty") << QByteArray() << false;
    // Each variant is a copy that detaches on its first write, so ok stays intact and every row
    // differs from it in one respect only. Here the id becomes 0x0103.
    QByteArray other = ok;
    other[7] = 0x03;
    QTest::newRow("answers another request") << other << false;
    QByteArray failed = ok;
    failed[0] = char(0x80);
    failed[1] = 0x01;
    QTest::newRow("error status") << failed << false;
    QByteArray cmd = ok;
    // Id, status and size are still right, so only the check of the message code can reject this
    // row.
    cmd[3] = 0x02;
    QTest::newRow("a discovery command, not an acknowledge") << cmd << false;
}

void TestGvcpFrames::discoveryAckTaken()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, taken);
    gvcp_discovery_ack_s ack;
    // The output starts out non-zero, so the decoder gets no help from a cleared struct; only its
    // return value is compared here.
    std::memset(&ack, 0x5a, sizeof(ack));
    QCOMPARE(DecodeDiscoveryAck(reinterpret_cast<const uint8_t*>(datagram.constData()), datagram.size(), 0x0102, &ack),
             taken);
}

void TestGvcpFrames::manufacturerFilter_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<bool>("matches");
    QTest::newRow("begins with filter") << QByteArray("F622 GE camera") << QByteArray("F622") << true;
    QTest::newRow("exactly the filter") << QByteArray("F622") << QByteArray("F622") << true;
    QTest::newRow("other maker") << QByteArray("MV-X1 other maker") << QByteArray("F622") << false;
    QTest::newRow("filter inside, not at start") << QByteArray("xF622") << QByteArray("F622") << false;
    QTest::newRow("case differs") << QByteArray("f622") << QByteArray("F622") << false;
    QTest::newRow("shorter than filter") << QByteArray("F62") << QByteArray("F622") << false;
    QTest::newRow("empty info") << QByteArray() << QByteArray("F622") << false;
    QTest::newRow("no filter") << QByteArray("anything") << QByteArray() << true;
    // 4 + 44 = 48 bytes fill the whole field and leave no zero byte, so the comparison cannot
    // count on a terminator.
    QTest::newRow("field full, no terminator") << QByteArray("F622").append(QByteArray(44, 'z')) << QByteArray("F622") << true;
    // All 48 bytes of the field agree with the filter, yet its 49th character has no counterpart;
    // the match has to stop at the end of the field and fail.
    QTest::newRow("filter longer than the field") << QByteArray(48, 'a') << QByteArray(49, 'a') << false;
}

void TestGvcpFrames::manufacturerFilter()
{
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, filter);
    QFETCH(bool, matches);
    gvcp_discovery_ack_s ack;
    std::memset(&ack, 0, sizeof(ack));
    // The copy is capped at the 48-byte field. Shorter texts are followed by zeros from the
    // memset, while a full one has no terminator.
    std::memcpy(ack.manufacturerInfo, info.constData(), size_t(qMin(info.size(), 48)));
    QCOMPARE(MatchesManufacturerFilter(ack, filter.constData()), matches);
}

void TestGvcpFrames::forceIpCommand()
{
    const uint8_t address[4] = {10, 0, 0, 77};
    const uint8_t mask[4] = {255, 255, 255, 0};
    const uint8_t gateway[4] = {0, 0, 0, 0};
    // The length 0x0038 is 56: 6 bytes of MAC, three 4-byte addresses, the 2 bytes 0001 and 36
    // zeros. With the 8-byte header the frame has 64 bytes.
    const QByteArray expected = QByteArray::fromHex("4211f00800380001"
                                                    "020000000164"
                                                    "0a00004d"
                                                    "ffffff00"
                                                    "00000000"
                                                    "0001")
        + QByteArray(36, '\0');
    QCOMPARE(bytes(EncodeForceIpCmd(1, kCamMac, address, mask, gateway, 0, 1, true)), expected);

    // Passing false as the last argument clears only the lowest bit of byte 1, turning 0x11 into
    // 0x10. Apart from the new id 0x1234, the frame must stay the same.
    QByteArray noAck = expected;
    noAck[1] = 0x10;
    noAck[6] = 0x12;
    noAck[7] = 0x34;
    QCOMPARE(bytes(EncodeForceIpCmd(0x1234, kCamMac, address, mask, gateway, 0, 1, false)), noAck);
}

void TestGvcpFrames::forceIpAck_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("result");
    // The results travel as int so that the enum needs no metatype registration to serve as a
    // table column.
    const int no = int(ForceIpAck::NotMatching), ok = int(ForceIpAck::Success), failed = int(ForceIpAck::Failed);
    QTest::newRow("success") << QByteArray::fromHex("0000f00900000007") << ok;
    QTest::newRow("success with payload") << QByteArray::fromHex("0000f00900040007deadbeef") << ok;
    // The id matches but the status is 0x8001, so this reply does belong to the request and
    // reports a refusal. That is Failed, whereas NotMatching is for datagrams that do not answer
    // the request at all.
    QTest::newRow("error status") << QByteArray::fromHex("8001f00900000007") << failed;
    QTest::newRow("other request id") << QByteArray::fromHex("0000f00900000006") << no;
    // Carries the right id 7 but the code 0x0003, which discoveryAck() uses, so a matching id
    // alone is not enough.
    QTest::newRow("other acknowledge") << QByteArray::fromHex("0000000300000007") << no;
    QTest::newRow("short") << QByteArray::fromHex("0000f0090000") << no;
    // One byte under the 8-byte header, with the low byte of the id missing.
    QTest::newRow("seven bytes") << QByteArray::fromHex("0000f009000000") << no;
    QTest::newRow("empty") << QByteArray() << no;
}

void TestGvcpFrames::forceIpAck()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, result);
    QCOMPARE(int(DecodeForceIpAck(reinterpret_cast<const uint8_t*>(datagram.constData()), datagram.size(), 7)),
             result);
}

void TestGvcpFrames::arpRequest()
{
    // Broadcast destination, since the owner of the address is unknown; the target MAC is zero for
    // the same reason. The 14-byte Ethernet header and 28 bytes of ARP make 42, and 18 zeros pad
    // that to 60, the Ethernet minimum without checksum.
    const QByteArray expected = QByteArray::fromHex("ffffffffffff" "020000000a05" "0806" "0001" "0800" "06" "04" "0001"
                                                    "020000000a05" "0a000005" "000000000000" "0a00004d")
        + QByteArray(18, '\0');
    QCOMPARE(bytes(EncodeArpRequest(kIfMac, inet_addr("10.0.0.5"), inet_addr("10.0.0.77"))), expected);
}

void TestGvcpFrames::arpReply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("counts");
    const QByteArray reply = QByteArray::fromHex("020000000a05" "0200000001aa" "0806" "0001" "0800" "06" "04" "0002"
                                                 "0200000001aa" "0a00004d" "020000000a05" "0a000005");
    // The byte offsets patched below hold only if the literal has exactly this size.
    QCOMPARE(reply.size(), 42);
    QTest::newRow("reply, unpadded") << reply << true;
    QTest::newRow("reply, padded to 60") << reply + QByteArray(18, '\0') << true;
    QTest::newRow("one byte short") << reply.left(41) << false;
    QByteArray request = reply;
    // Byte 21 is the low byte of the ARP operation: 2 is a reply, 1 a request.
    request[21] = 1;
    QTest::newRow("a request") << request << false;
    QByteArray otherMac = reply;
    // Byte 37 ends the target MAC inside the ARP part. The Ethernet destination still equals
    // kIfMac, so the decision has to come from the ARP field.
    otherMac[37] = 0x06;
    QTest::newRow("to another MAC") << otherMac << false;
    QByteArray otherAddr = reply;
    otherAddr[31] = 0x4e;
    QTest::newRow("from another address") << otherAddr << false;
}

void TestGvcpFrames::arpReply()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, counts);
    QCOMPARE(IsArpReplyFor(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size(), kIfMac,
                           inet_addr("10.0.0.77")),
             counts);
}

void TestGvcpFrames::subnetTest_data()
{
    QTest::addColumn<QString>("ifAddr");
    QTest::addColumn<QString>("ifMask");
    QTest::addColumn<QString>("devAddr");
    QTest::addColumn<QString>("devMask");
    QTest::addColumn<bool>("valid");
    QTest::newRow("same subnet") << "10.0.0.5" << "255.255.255.0" << "10.0.0.64" << "255.255.255.0" << true;
    QTest::newRow("other subnet") << "10.0.0.5" << "255.255.255.0" << "192.168.1.64" << "255.255.255.0" << false;
    QTest::newRow("neighbour subnet") << "10.0.0.5" << "255.255.255.0" << "10.0.1.5" << "255.255.255.0" << false;
    QTest::newRow("interface's own address") << "10.0.0.5" << "255.255.255.0" << "10.0.0.5" << "255.255.255.0" << false;
    // Each side's network with its own mask.
    QTest::newRow("wider device mask, same network") << "10.0.0.5" << "255.255.255.0" << "10.0.1.64" << "255.255.0.0" << true;
    QTest::newRow("narrower device mask, other half") << "10.0.0.5" << "255.255.255.0" << "10.0.0.200" << "255.255.255.128" << false;
    QTest::newRow("narrower device mask, same half") << "10.0.0.5" << "255.255.255.0" << "10.0.0.100" << "255.255.255.128" << true;
    QTest::newRow("device without mask") << "10.0.0.5" << "255.255.255.0" << "10.0.0.64" << "0.0.0.0" << false;
    QTest::newRow("wide interface") << "172.16.0.5" << "255.255.0.0" << "172.16.200.9" << "255.255.0.0" << true;
}

void TestGvcpFrames::subnetTest()
{
    QFETCH(QString, ifAddr);
    QFETCH(QString, ifMask);
    QFETCH(QString, devAddr);
    QFETCH(QString, devMask);
    QFETCH(bool, valid);
    QCOMPARE(IsDeviceAddressValid(ip(qPrintable(ifAddr)), ip(qPrintable(ifMask)), ip(qPrintable(devAddr)),
                                  ip(qPrintable(devMask))),
             valid);
}

void TestGvcpFrames::candidateRules_data()
{
    QTest::addColumn<QString>("ifAddr");
    QTest::addColumn<QString>("ifMask");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("hasHosts");
    QTest::newRow("/24 host") << "10.0.0.5" << "255.255.255.0" << "10.0.0.77" << true << true;
    QTest::newRow("/24 own address") << "10.0.0.5" << "255.255.255.0" << "10.0.0.5" << false << true;
    QTest::newRow("/24 network") << "10.0.0.5" << "255.255.255.0" << "10.0.0.0" << false << true;
    QTest::newRow("/24 broadcast") << "10.0.0.5" << "255.255.255.0" << "10.0.0.255" << false << true;
    // What counts is the host part under the mask, not the last octet: with 7 host bits .128 is
    // all zeros, and .127 in the next row is all ones.
    QTest::newRow("/25 network of upper half") << "10.0.0.130" << "255.255.255.128" << "10.0.0.128" << false << true;
    QTest::newRow("/25 broadcast of lower half") << "10.0.0.5" << "255.255.255.128" << "10.0.0.127" << false << true;
    // With 16 host bits, 3.0 is 0x0300 and 3.255 is 0x03ff. Neither is all zeros or all ones, so
    // both are ordinary hosts.
    QTest::newRow("/16 host ending in .0") << "172.16.0.5" << "255.255.0.0" << "172.16.3.0" << true << true;
    QTest::newRow("/16 host ending in .255") << "172.16.0.5" << "255.255.0.0" << "172.16.3.255" << true << true;
    QTest::newRow("/30 only other host") << "10.9.0.5" << "255.255.255.252" << "10.9.0.6" << true << true;
    QTest::newRow("/30 broadcast") << "10.9.0.5" << "255.255.255.252" << "10.9.0.7" << false << true;
    // One host bit leaves only the all-zeros and all-ones addresses, and /32 has no host bits at
    // all.
    QTest::newRow("/31 has no room") << "10.8.0.4" << "255.255.255.254" << "10.8.0.5" << false << false;
    QTest::newRow("/32 has no room") << "10.8.0.4" << "255.255.255.255" << "10.8.0.4" << false << false;
}

void TestGvcpFrames::candidateRules()
{
    QFETCH(QString, ifAddr);
    QFETCH(QString, ifMask);
    QFETCH(QString, candidate);
    QFETCH(bool, usable);
    QFETCH(bool, hasHosts);
    const uint32_t a = ip(qPrintable(ifAddr)), m = ip(qPrintable(ifMask));
    QCOMPARE(SubnetHasHosts(m), hasHosts);
    // Rows without hosts stop here, so their usable column is never compared; IsUsableCandidate is
    // exercised only for subnets that passed SubnetHasHosts.
    if (hasHosts)
        QCOMPARE(IsUsableCandidate(ip(qPrintable(candidate)), a, m), usable);
}

void TestGvcpFrames::candidateKeepsNetworkPart()
{
    // Only the host bits come from the random value: the low 8 bits of 0xc0a8014d are 0x4d, or 77,
    // and the rest is the interface's 10.0.0.
    QCOMPARE(CandidateFromRandom(0xc0a8014d, ip("10.0.0.5"), ip("255.255.255.0")), ip("10.0.0.77"));
    QCOMPARE(CandidateFromRandom(0xfefefefe, ip("172.16.0.5"), ip("255.255.0.0")), ip("172.16.254.254"));
    QCOMPARE(CandidateFromRandom(0x0a0a0a0b, ip("10.9.0.5"), ip("255.255.255.252")), ip("10.9.0.7"));
}

// Runs on QCoreApplication, so no display is needed. The moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestGvcpFrames)
#include "tst_gvcpframes.moc"

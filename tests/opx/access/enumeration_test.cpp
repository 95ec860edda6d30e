// Enumeration, the connection-info list, connecting, closing and the connection state, against
// simulated devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../sim_fixture.h"

namespace {

using opxtest::Bytes;

// Follows a connection from the device list to its close against simulated devices.
// OPX_ExamineConnection builds a list, OPX_NextConnection steps through it and OPX_Connect takes a
// 1-based index into it, so an examination has to come before a connect, and entries can be out of
// date by then. Several connections can share one driver port, which closes with the last of them;
// openPorts asks the driver itself to confirm this. Failures return 0 or an empty string and leave
// their reason in the last error.
class Enumeration : public opxtest::SimLibrary {
protected:
    // Holds copies, the texts as std::string, so that entries can be compared after the list has
    // moved on or been rebuilt.
    struct Listed {
        int32_t index;
        std::string name, typeName, serial;
        uint16_t type;
        uint8_t opened;
        OPX_VERSION sw, hw;
    };
    // Uses up the list: it starts at the current position and stops at the end, so a second call
    // needs a new examination to find entries.
    std::vector<Listed> listed() {
        std::vector<Listed> v;
        while (OPX_NextConnection()) {
            const OPX_CONNECTION_INFO *i = OPX_GetConnectionInfo();
            v.push_back({i->index, i->name, i->typeName, i->serial, i->deviceType, i->opened, i->software,
                         i->hardware});
        }
        return v;
    }
    // Handles of the simulated driver that are open right now.
    size_t openPorts() {
        DWORD n = 0;
        // The driver fills its device list here; FT_GetDeviceInfoDetail below reads from that
        // list, so the order matters.
        FT_CreateDeviceInfoList(&n);
        size_t open = 0;
        for (DWORD i = 0; i < n; ++i) {
            DWORD flags = 0, type = 0, id = 0, loc = 0;
            char serial[32], description[128];
            FT_HANDLE h = nullptr;
            FT_GetDeviceInfoDetail(i, &flags, &type, &id, &loc, serial, description, &h);
            // Bit 0 of the flags marks an open device. A port shared by several connections is
            // counted once.
            if (flags & 1) ++open;
        }
        return open;
    }
};

TEST_F(Enumeration, NoDeviceGivesAnEmptyList) {
    EXPECT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(OPX_NextConnection(), 0);
    const OPX_CONNECTION_INFO *i = OPX_GetConnectionInfo();
    // The pointer is valid even without a current entry, with empty texts and index 0; the error
    // 3002 is what tells the caller.
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(lastError(), 3002);
    EXPECT_EQ(i->index, 0);
    EXPECT_STREQ(i->name, "");
    EXPECT_STREQ(i->typeName, "");
    EXPECT_STREQ(i->serial, "");
}

TEST_F(Enumeration, EmptyTypeListIsRefused) {
    attach("korvex-k10");
    const struct {
        // Blanks and separators do not count as a type, and neither the probe flag nor 0x100 adds
        // one. The attached K10 shows that the refusal has nothing to do with an empty bus.
        int32_t flags;
        const char *types;
    } cases[] = {{0, ""}, {0, nullptr}, {0, " ; ;  ;"}, {OPX_EXAMINE_PROBE, "  "}, {0x100, ";"}};
    for (const auto &c : cases) {
        EXPECT_EQ(OPX_ExamineConnection(c.flags, c.types), 0) << c.flags;
        EXPECT_EQ(lastError(), 3001);
        EXPECT_EQ(lastText(), "OPX: Keine Gerätetypen für die Auflistung angegeben.");
        EXPECT_EQ(OPX_NextConnection(), 0);
    }
}

TEST_F(Enumeration, ListsKnownTypesInBusOrderWithTheirCodes) {
    attach("korvex-k20", "", 0x1001, "A1");
    attach("korvex-micro5", "", 0x1002, "A2");
    attach("etp", "FT232R USB UART", 0x1003, "A3");
    attach("korvex-k40a", "", 0x1004, "A4");
    attach("korvex-k30", "", 0x1005, "A5");
    ASSERT_EQ(OPX_ExamineConnection(0x106 & ~OPX_EXAMINE_PROBE, ""), 1);
    auto v = listed();
    // Five devices are attached, but the one described as FT232R USB UART is of no known type. It
    // takes no index, so the K40A, attached fourth, is entry 3.
    ASSERT_EQ(v.size(), 4u);
    const struct {
        const char *typeName;
        uint16_t type;
    } want[] = {{"KORVEX K20", 1}, {"KORVEX micro5", 4}, {"KORVEX K40A", 6}, {"KORVEX K30", 3}};
    for (size_t k = 0; k < v.size(); ++k) {
        EXPECT_EQ(v[k].index, int32_t(k + 1));
        EXPECT_EQ(v[k].typeName, want[k].typeName);
        EXPECT_EQ(v[k].type, want[k].type);
        EXPECT_EQ(v[k].opened, 0);
        EXPECT_EQ(v[k].name, "");  // not probed: nothing read from the devices
    }
    EXPECT_EQ(OPX_NextConnection(), 0);
    EXPECT_TRUE(hostBytes().empty());
}

TEST_F(Enumeration, DescriptionsMatchExactlyAndTrimmed) {
    attach("korvex-k20", "korvex k20", 0x1001);
    attach("korvex-k10", "", 0x1002);
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    auto v = listed();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].typeName, "KORVEX K10");

    // With flags 0 only the caller's text counts; the blanks around it and the empty part after
    // the semicolon are dropped.
    ASSERT_EQ(OPX_ExamineConnection(0, "  korvex k20 ;"), 1);
    v = listed();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].typeName, "korvex k20");
    EXPECT_EQ(v[0].type, 0);
    // A listed device without a known description cannot be connected.
    EXPECT_EQ(OPX_Connect(1, 0), 0u);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, ConnectReadsTheIdentityOverAPortSetUpForTheDevice) {
    const int32_t dev = attach("korvex-k10", "", 0x1011, "FT1011",
                               {{"name", common::utf8ToCp1252("Praxis Süd")},
                                {"device-serial", "K10-004711"},
                                {"sw", "2.7"},
                                {"hw", "1.3"}});
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u) << lastText();
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(OPX_GetConnectionState(c), OPX_STATE_CONNECTED);
    EXPECT_EQ(common::cp1252ToUtf8(OPX_GetDeviceName(c)), "Praxis Süd");
    EXPECT_STREQ(OPX_GetDeviceSerial(c), "K10-004711");
    OPX_VERSION sw{}, hw{};
    ASSERT_EQ(OPX_GetDeviceSVersion(c, &sw), 1);
    ASSERT_EQ(OPX_GetDeviceHVersion(c, &hw), 1);
    EXPECT_EQ(sw.major, 2);
    EXPECT_EQ(sw.minor, 7);
    EXPECT_EQ(hw.major, 1);
    EXPECT_EQ(hw.minor, 3);
    EXPECT_EQ(hw.patch, 0);
    EXPECT_EQ(+hw.build, 0);
    // The one request: the 68-byte identity block of class 1.
    auto req = etpRequests(dev);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(reqOp(req[0]), 1);
    EXPECT_EQ(reqClass(req[0]), 1);
    EXPECT_EQ(reqAddress(req[0]), 0u);
    EXPECT_EQ(reqLength(req[0]), 68u);
    // The port: 500000 baud, 8N1, no flow control, 300 ms time-outs; a silent device therefore
    // ends a read after 300 ms.
    uint8_t b = 0;
    const uint64_t t0 = bus().clock().nowUs();
    EXPECT_EQ(SST_ReadData(c, &b, 1), 0);
    EXPECT_EQ(bus().clock().nowUs() - t0, 300000u);
    EXPECT_EQ(OPX_CloseConnection(c), 1);
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, ConnectRefusesBadIndices) {
    attach("korvex-k10");
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    // The list has one entry, so 2 is already out of range, and 0 is too because indices start at
    // 1. A refused index opens no port and sends nothing.
    for (int32_t index : {0, -1, 2, 1000}) {
        EXPECT_EQ(OPX_Connect(index, 0), 0u);
        EXPECT_EQ(lastError(), 3002) << index;
    }
    EXPECT_TRUE(hostBytes().empty());
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, DeviceGoneOrChangedSinceEnumerationIs3003) {
    const int32_t a = attach("korvex-k10", "", 0x1011);
    const int32_t b = attach("korvex-k30", "", 0x1012);
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    // The list is not examined again, so entry 1 still points at the device that is gone.
    ASSERT_TRUE(bus().unplug(a));
    EXPECT_EQ(OPX_Connect(1, 0), 0u);
    EXPECT_EQ(lastError(), 3003);
    EXPECT_EQ(lastText(), "OPX: Ungültiger Geräteort (Gerät entfernt?).");
    // Another device now sits at the location of the second entry.
    ASSERT_TRUE(bus().remove(b));
    attach("korvex-micro5", "", 0x1012);
    // The location is occupied, but by a micro5 where the list has a K30. Connecting compares more
    // than the location, so the entry is refused.
    EXPECT_EQ(OPX_Connect(2, 0), 0u);
    EXPECT_EQ(lastError(), 3003);
    EXPECT_TRUE(hostBytes().empty());
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, TwoConnectionsShareOnePortUntilTheLastCloses) {
    const int32_t dev = attach("korvex-k10");
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    OPX_CONNECTION first = OPX_Connect(1, 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(lastError(), 0);

    // The list was built before: the entry learns of the connection only from connect. The
    // notice 3004 stays as last error when no transfer follows; an identity read clears it.
    OPX_CONNECTION second = OPX_Connect(1, OPX_CONNECT_NO_IDENTITY);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(lastError(), 3004);
    EXPECT_EQ(lastText(), "OPX: Gerät ist bereits geöffnet.");
    EXPECT_EQ(openPorts(), 1u);
    ASSERT_EQ(OPX_NextConnection(), 1);
    EXPECT_EQ(OPX_GetConnectionInfo()->opened, 1);
    // Created with the entry's opened flag and the identity of the open connection.
    EXPECT_EQ(OPX_GetConnectionState(second), OPX_STATE_CONNECTED);
    EXPECT_STREQ(OPX_GetDeviceName(second), "KORVEX K10");
    OPX_CONNECTION third = OPX_Connect(1, 0);
    ASSERT_NE(third, 0u);
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(openPorts(), 1u);
    EXPECT_EQ(OPX_CloseConnection(third), 1);

    // A new examination sees the open device.
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    ASSERT_EQ(OPX_NextConnection(), 1);
    EXPECT_EQ(OPX_GetConnectionInfo()->opened, 1);

    EXPECT_EQ(OPX_CloseConnection(first), 1);
    EXPECT_EQ(openPorts(), 1u);
    OPX_BATTERY battery{};
    EXPECT_EQ(OPX_ReadBatteryState(second, &battery), 1) << lastText();
    // The port is still open for the second connection, yet the closed handle is refused: the
    // handle decides, not the port.
    EXPECT_EQ(OPX_ReadBatteryState(first, &battery), 0);
    EXPECT_EQ(lastError(), 1002);

    EXPECT_EQ(OPX_CloseConnection(second), 1);
    EXPECT_EQ(openPorts(), 0u);
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    ASSERT_EQ(OPX_NextConnection(), 1);
    EXPECT_EQ(OPX_GetConnectionInfo()->opened, 0);
    (void)dev;
}

TEST_F(Enumeration, WithoutIdentityTheConnectionStaysInState2) {
    const int32_t dev = attach("korvex-k10", "", 0x1011, "FT1011", {{"battery-mv", "3900"}});
    OPX_CONNECTION c = connectOnly(1, OPX_CONNECT_NO_IDENTITY);
    ASSERT_NE(c, 0u);
    EXPECT_TRUE(etpRequests(dev).empty());
    EXPECT_EQ(OPX_GetConnectionState(c), OPX_STATE_PORT_OPEN);
    EXPECT_STREQ(OPX_GetDeviceName(c), "");

    OPX_BATTERY battery{};
    EXPECT_EQ(OPX_ReadBatteryState(c, &battery), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(lastText(), "OPX: Die Verbindung zum Gerät ist nicht aufgebaut.");
    EXPECT_EQ(OPX_SetDeviceName(c, "x"), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_WriteDeviceTime(c, 0), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_DeviceReset(c), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_TRUE(etpRequests(dev).empty());

    // The protocol layer is open on it: the port runs at the device's speed.
    uint8_t b[4] = {};
    ASSERT_EQ(ETP_ReadEndpointData(c, 0, 16, b, 4, nullptr), 1) << lastText();
    // The first two of the four bytes hold the battery value, low byte first: 3900 is 0x0F3C, read
    // as 3C 0F.
    EXPECT_EQ(common::le16(b), 3900);
    EXPECT_EQ(OPX_CloseConnection(c), 1);
}

TEST_F(Enumeration, UnpluggingEndsTheConnection) {
    const int32_t dev = attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    ASSERT_TRUE(bus().unplug(dev));
    // The next device call fails with the driver's status: 1001 + FT_IO_ERROR.
    OPX_BATTERY battery{1.0f, 9};
    // The preset 1.0 and 9 must survive, because a failed read leaves the caller's structure
    // alone.
    EXPECT_EQ(OPX_ReadBatteryState(c, &battery), 0);
    EXPECT_EQ(lastError(), 1005);
    EXPECT_EQ(lastText(), "Schnittstelle: Fehler beim senden oder empfangen der Daten.");
    // EXPECT_EQ takes its arguments by reference; the unary plus hands it a temporary copy of the
    // field instead.
    EXPECT_EQ(+battery.voltage, 1.0f);
    EXPECT_EQ(battery.state, 9);
    // The state asks the driver and notices the loss.
    EXPECT_EQ(OPX_GetConnectionState(c), OPX_STATE_NOT_CONNECTED);
    EXPECT_EQ(OPX_ReadBatteryState(c, &battery), 0);
    EXPECT_EQ(lastError(), 6);
    EXPECT_EQ(OPX_CloseConnection(c), 1);
    // The state was already 0 before the close; error 1002 now shows that the handle itself is
    // gone.
    EXPECT_EQ(OPX_GetConnectionState(c), 0);
    EXPECT_EQ(lastError(), 1002);
}

TEST_F(Enumeration, UnpluggedDuringTheIdentityReadLeavesNoConnection) {
    const int32_t dev = attach("korvex-k10");
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    bus().device(dev)->faults().unplugAfter(20, sim::Dir::DeviceToHost);
    EXPECT_EQ(OPX_Connect(1, 0), 0u);
    EXPECT_EQ(lastError(), 1005);
    EXPECT_EQ(openPorts(), 0u);
    ASSERT_TRUE(bus().replug(dev));
    // Nothing of the failed attempt is left: a new connect opens the port afresh, without notice.
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u) << lastText();
    EXPECT_EQ(lastError(), 0);
}

TEST_F(Enumeration, SilentDeviceFailsConnectWithTheProtocolError) {
    const int32_t dev = attach("korvex-k30");
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    bus().device(dev)->faults().stall(6);
    EXPECT_EQ(OPX_Connect(1, 0), 0u);
    EXPECT_EQ(lastError(), 6001);
    // The failed connect has sent six requests: silence is met with repeats before 6001 is
    // reported.
    EXPECT_EQ(etpRequests(dev).size(), 6u);
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, ProbingFillsEntriesAndDropsWhatDoesNotAnswer) {
    attach("korvex-k10", "", 0x1001, "S1", {{"name", "Erster"}, {"sw", "3.1"}});
    const int32_t silent = attach("korvex-k30", "", 0x1002, "S2");
    attach("etp", "FT232R USB UART", 0x1003, "S3");
    // A connect to a silent device gives up after six requests, as the test above shows, so 100
    // stalled ones outlast the probe.
    bus().device(silent)->faults().stall(100);
    // The extra description brings the FT232R into the examination, three candidates in all. It
    // and the silent K30 drop out when probed, and the K10 alone remains, as entry 1; dropping
    // devices leaves no error.
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | OPX_EXAMINE_PROBE, "FT232R USB UART"), 1);
    EXPECT_EQ(lastError(), 0);
    auto v = listed();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].index, 1);
    EXPECT_EQ(v[0].name, "Erster");
    EXPECT_EQ(v[0].serial, "S1");
    EXPECT_EQ(v[0].sw.major, 3);
    EXPECT_EQ(v[0].sw.minor, 1);
    EXPECT_EQ(v[0].opened, 0);
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, ProbingAK40DKeepsOnlyItsAnsweringUnits) {
    const int32_t dev = attach("korvex-k40d", "", 0x1040, "D1",
                               {{"name", "Zentrale"}, {"units", "10,12"}, {"unit12-name", "Liege 2"}});
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | OPX_EXAMINE_PROBE, ""), 1);
    auto v = listed();
    // These are the K40D itself and its units 10 and 12; the other unit targets do not answer.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].type, OPX_TYPE_K40D);
    EXPECT_EQ(v[0].typeName, "KORVEX K40D");
    EXPECT_EQ(v[0].name, "Zentrale");
    EXPECT_EQ(v[0].serial, "D1");
    EXPECT_EQ(v[1].name, "Einheit 10");
    EXPECT_EQ(v[1].serial, "U10-0001");
    EXPECT_EQ(v[2].name, "Liege 2");
    for (size_t k = 1; k < 3; ++k) {
        // Type 0 does not always mean that connecting fails: a unit has it too and connects below.
        EXPECT_EQ(v[k].type, 0);
        EXPECT_EQ(v[k].typeName, "");
        EXPECT_EQ(v[k].index, int32_t(k + 1));
    }
    // Each unit copy was asked for its identity at its own target.
    std::vector<uint8_t> targets;
    // A read request is 7 bytes long, starts with 'R' and carries its target in the second byte.
    for (auto &w : hostWrites(dev))
        if (w.size() == 7 && w[0] == 'R') targets.push_back(w[1]);
    // All five unit targets, 10 to 14, are asked although only 10 and 12 exist.
    for (uint8_t t : {1, 10, 11, 12, 13, 14})
        EXPECT_NE(std::find(targets.begin(), targets.end(), t), targets.end()) << int(t);
    EXPECT_EQ(openPorts(), 0u);

    // A unit connects as a connection of its own on the K40D's port and reports its type.
    OPX_CONNECTION main = OPX_Connect(1, 0);
    OPX_CONNECTION unit = OPX_Connect(3, 0);
    ASSERT_NE(main, 0u);
    ASSERT_NE(unit, 0u) << lastText();
    EXPECT_EQ(lastError(), 0);  // another target: not the same device
    EXPECT_EQ(openPorts(), 1u);
    EXPECT_EQ(OPX_GetConnectionState(unit), OPX_STATE_CONNECTED);
    EXPECT_STREQ(OPX_GetDeviceName(unit), "Liege 2");
    // The K40D's connection goes first; the port has to stay open for the unit that still uses it.
    EXPECT_EQ(OPX_CloseConnection(main), 1);
    EXPECT_STREQ(OPX_GetDeviceName(unit), "Liege 2");
    EXPECT_EQ(OPX_CloseConnection(unit), 1);
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, K40AIsReachedAtTarget0) {
    const int32_t dev = attach("korvex-k40a", "", 0x1050, "A1", {{"name", "Mobil"}, {"hw", "4.2"}});
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u) << lastText();
    EXPECT_STREQ(OPX_GetDeviceName(c), "Mobil");
    OPX_VERSION hw{};
    ASSERT_EQ(OPX_GetDeviceHVersion(c, &hw), 1);
    EXPECT_EQ(hw.major, 4);
    EXPECT_EQ(hw.minor, 2);
    // In the frame checked below, -38 is 0xFFDA, sent low byte first as DA FF. The checksum brings
    // the sum of all bytes to a multiple of 256: 0x52 + 0xDA + 0xFF = 0x22B, so it is 0x100 - 0x2B
    // = 0xD5.
    auto w = hostWrites(dev);
    ASSERT_FALSE(w.empty());
    // "R", target 0, 38 bytes negated, address 0, checksum.
    EXPECT_EQ(w.back(), (Bytes{'R', 0, 0xDA, 0xFF, 0, 0, uint8_t(0x100 - ((0x52 + 0xDA + 0xFF) & 0xFF))}));
}

TEST_F(Enumeration, SeveralDevicesAtOnce) {
    attach("korvex-k10", "", 0x1001, "M1", {{"name", "Eins"}});
    attach("korvex-k20", "", 0x1002, "M2", {{"name", "Zwei"}});
    attach("korvex-micro5", "", 0x1003, "M3", {{"name", "Drei"}});
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
    std::vector<OPX_CONNECTION> c;
    // All three connects use one examination: opening a device does not shift the indices of the
    // others.
    for (int32_t k = 1; k <= 3; ++k) c.push_back(OPX_Connect(k, 0));
    EXPECT_EQ(openPorts(), 3u);
    EXPECT_STREQ(OPX_GetDeviceName(c[0]), "Eins");
    EXPECT_STREQ(OPX_GetDeviceName(c[1]), "Zwei");
    EXPECT_STREQ(OPX_GetDeviceName(c[2]), "Drei");
    EXPECT_EQ(OPX_CloseConnection(c[1]), 1);
    EXPECT_EQ(openPorts(), 2u);
    uint8_t charger = 0;
    EXPECT_EQ(OPX_GetChargerState(c[2], &charger), 1);
    for (OPX_CONNECTION h : {c[0], c[2]}) EXPECT_EQ(OPX_CloseConnection(h), 1);
}

TEST_F(Enumeration, ClosedAndUnknownHandlesAreRefused) {
    attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    // The handle just closed, zero, a small number and all bits set: none belongs to an open
    // connection, and each must be refused in the same way.
    for (OPX_CONNECTION h : {c, OPX_CONNECTION(0), OPX_CONNECTION(1), ~OPX_CONNECTION(0)}) {
        EXPECT_EQ(OPX_CloseConnection(h), 0);
        EXPECT_EQ(lastError(), 1002);
        EXPECT_EQ(OPX_GetConnectionState(h), 0);
        EXPECT_EQ(lastError(), 1002);
        EXPECT_STREQ(OPX_GetDeviceName(h), "");
        EXPECT_EQ(lastError(), 1002);
        EXPECT_STREQ(OPX_GetDeviceSerial(h), "");
        // Filled with 9 to show that a refused call does not write to the caller's structure.
        OPX_VERSION v{9, 9, 9, 9};
        EXPECT_EQ(OPX_GetDeviceSVersion(h, &v), 0);
        EXPECT_EQ(v.major, 9);
        EXPECT_EQ(OPX_SetDeviceName(h, "x"), 0);
        EXPECT_EQ(lastError(), 1002);
    }
    EXPECT_EQ(openPorts(), 0u);
}

TEST_F(Enumeration, NothingWorksBeforeInit) {
    attach("korvex-k10");
    opx::resetForTests();
    // Driver and clock are put back but the library is not initialised again, so the refusals come
    // from the missing initialisation and not from a missing driver.
    opx::useDriver(opxtest::simDriver());
    opx::useClock(&bus().clock());
    EXPECT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 0);
    EXPECT_EQ(lastError(), 2);
    EXPECT_EQ(OPX_NextConnection(), 0);
    EXPECT_EQ(OPX_Connect(1, 0), 0u);
    EXPECT_EQ(lastError(), 2);
    // Error 2 and not 1002: initialisation is checked before the handle.
    EXPECT_EQ(OPX_CloseConnection(0x4F51), 0);
    EXPECT_EQ(lastError(), 2);
    OPX_GetConnectionInfo();
    // Unlike the calls above, reading the current entry reports 3002, the same as for an empty
    // list.
    EXPECT_EQ(lastError(), 3002);
    EXPECT_TRUE(hostBytes().empty());
}

}  // namespace

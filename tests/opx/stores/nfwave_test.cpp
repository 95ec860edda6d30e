// The NF-wave program database against a simulated KORVEX K20.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stores/stores.h"
#include "stores_fixture.h"

namespace {

using namespace storetest;

class NfWave : public Stores {
protected:
    static std::vector<int32_t> listed(OPX_CONNECTION c) {
        std::vector<int32_t> v;
        EXPECT_EQ(OPX_ExamineNFWProgramDB(c), 1);
        while (OPX_NextNFWProgram(c)) v.push_back(OPX_NFWProgramEntryIndex(c));
        return v;
    }
    static std::vector<int32_t> values(OPX_CONNECTION c, int32_t i) {
        return {OPX_GetNFWProgramWave(c, i),      OPX_GetNFWProgramFreq(c, i),
                OPX_GetNFWProgramPulsWidth(c, i), OPX_GetNFWProgramPower(c, i),
                OPX_GetNFWProgramDuration(c, i),  OPX_GetNFWProgramPuls(c, i),
                OPX_GetNFWProgramBreak(c, i)};
    }
};

TEST_F(NfWave, AddChecksRangesInOrder) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    ASSERT_EQ(OPX_AddNFWProgram(c, 2, 3, 50, 100, 60, 1200, 0, 0), 1);  // wave 3: puls and break unchecked
    struct Case {
        int32_t index, wave, freq, width, power, duration, puls, pause, code;
    } cases[] = {
        {8, 0, 50, 0, 50, 600, 5, 5, 12001},   {-2, 0, 50, 0, 50, 600, 5, 5, 12001},
        {2, 4, 50, 0, 50, 600, 5, 5, 12002},   {2, 0, 101, 0, 50, 600, 5, 5, 12003},
        {2, 3, 50, 501, 50, 600, 0, 0, 12004}, {2, 0, 50, 0, 101, 600, 5, 5, 12005},
        {2, 0, 50, 0, 50, 3601, 5, 5, 12006},  {2, 0, 50, 0, 50, 600, 0, 5, 12007},
        {2, 2, 50, 0, 50, 600, 5, 10, 12008},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(
            OPX_AddNFWProgram(c, k.index, k.wave, k.freq, k.width, k.power, k.duration, k.puls, k.pause), 0);
        EXPECT_EQ(lastError(), k.code);
    }
    EXPECT_EQ(lastText(), "OPX: Die angegebene Pausenzeit liegt ausserhalb des gültigen Bereiches.");
    EXPECT_EQ(values(c, 2), (std::vector<int32_t>{3, 50, 100, 60, 1200, 0, 0}));  // unchanged
    ASSERT_EQ(OPX_AddNFWProgram(c, 5, 0, 10, 0, 0, 600, 1, 0), 1);                // wave 0 with pulse width 0
    // Index -1 takes the lowest free index, up to 8, which is refused.
    for (int32_t expect : {0, 1, 3, 4, 6, 7}) {
        ASSERT_EQ(OPX_AddNFWProgram(c, -1, 1, 20, 0, 30, 900, 10, 2), 1) << expect;
        EXPECT_EQ(OPX_GetNFWProgramFreq(c, expect), 20);
    }
    EXPECT_EQ(OPX_AddNFWProgram(c, -1, 1, 20, 0, 30, 900, 10, 2), 0);
    EXPECT_EQ(lastError(), 12001);
    EXPECT_EQ(listed(c), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(NfWave, ReplacingKeepsFieldsTheNewWaveDoesNotUse) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    ASSERT_EQ(OPX_AddNFWProgram(c, 2, 3, 40, 100, 70, 1800, 0, 0), 1);
    ASSERT_EQ(OPX_AddNFWProgram(c, 2, 1, 60, 0, 80, 2400, 30, 4), 1);
    EXPECT_EQ(values(c, 2), (std::vector<int32_t>{1, 60, 100, 80, 2400, 30, 4}));
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1) << lastText();
    const Bytes table = flash(dev, 0xC0000, 24);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 16), Bytes(16, 0));
    EXPECT_EQ(Bytes(table.begin() + 16, table.end()), (Bytes{1, 60, 80, 4, 30, 0, 0x60, 0x09}));
}

TEST_F(NfWave, TableWithGapsReadsAndWritesBack) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    Bytes table(64, 0);
    const Bytes slot0 = {3, 100, 55, 0, 0xF4, 0x01, 0x10, 0x0E};  // pulse width 500, 3600 s
    const Bytes slot5 = {0, 10, 0, 9, 60, 0, 0x58, 0x02};         // puls 60, break 9, 600 s
    const Bytes bad7 = {2, 5, 50, 0, 10, 0, 0x58, 0x02};          // frequency 5: skipped
    std::copy(slot0.begin(), slot0.end(), table.begin());
    std::copy(slot5.begin(), slot5.end(), table.begin() + 40);
    std::copy(bad7.begin(), bad7.end(), table.begin() + 56);
    ASSERT_TRUE(bus().setMemory(dev, 4, 0xC0000, table));
    ASSERT_EQ(OPX_AddNFWProgram(c, 3, 0, 10, 0, 0, 600, 1, 0), 1);  // replaced by the read
    int32_t progress = -1;
    ASSERT_EQ(OPX_ReadNFWProgramDB(c, &progress), 1) << lastText();
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(listed(c), (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(values(c, 0), (std::vector<int32_t>{3, 100, 500, 55, 3600, 0, 0}));
    EXPECT_EQ(values(c, 5), (std::vector<int32_t>{0, 10, 0, 0, 600, 60, 9}));
    EXPECT_EQ(stores(dev).task(), 1);

    // The whole table goes out, empty slots as zeros.
    ASSERT_TRUE(bus().setMemory(dev, 4, 0xC0000, Bytes(64, 0xAA)));
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1) << lastText();
    EXPECT_EQ(flashRequests(dev), (std::vector<Req>{{2, 0xC0000, 64}}));
    Bytes expect(64, 0);
    std::copy(slot0.begin(), slot0.end(), expect.begin());
    std::copy(slot5.begin(), slot5.end(), expect.begin() + 40);
    EXPECT_EQ(flash(dev, 0xC0000, 64), expect);

    // Deleted programs are zeroed on the device and stay deleted at the next read; with no
    // program left the table is all zero.
    ASSERT_EQ(OPX_DeleteNFWProgram(c, 5), 1);
    ASSERT_EQ(OPX_DeleteNFWProgram(c, 6), 1);  // no such program
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1);
    std::fill(expect.begin() + 40, expect.begin() + 48, 0);
    EXPECT_EQ(flash(dev, 0xC0000, 64), expect);
    ASSERT_EQ(OPX_ReadNFWProgramDB(c, nullptr), 1);
    EXPECT_EQ(listed(c), (std::vector<int32_t>{0}));
    ASSERT_EQ(OPX_ClearNFWProgramDB(c), 1);
    bus().clearTrace();
    progress = -1;
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, &progress), 1);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(flashRequests(dev), (std::vector<Req>{{2, 0xC0000, 64}}));
    EXPECT_EQ(flash(dev, 0xC0000, 64), Bytes(64, 0));
    ASSERT_EQ(OPX_ReadNFWProgramDB(c, nullptr), 1);
    EXPECT_TRUE(listed(c).empty());
    EXPECT_EQ(stores(dev).task(), 1);
}

// After the table went out: a device that keeps something else than was sent is caught by the
// read-back when verification is on (and only then), and a hand-back that fails is reported as
// such, not as a failed write.
TEST_F(NfWave, VerificationAndHandBackAfterTheTable) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    ASSERT_EQ(OPX_AddNFWProgram(c, 1, 1, 60, 0, 80, 2400, 30, 4), 1);
    Bytes sent(64, 0);
    const Bytes slot1 = {1, 60, 80, 4, 30, 0, 0x60, 0x09};
    std::copy(slot1.begin(), slot1.end(), sent.begin() + 8);
    stores(dev).setBadWrites(1);
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1);  // unseen without verification
    EXPECT_NE(flash(dev, 0xC0000, 64), sent);

    EXPECT_EQ(OPX_SetWriteVerify(1), 1);
    stores(dev).setBadWrites(2);  // the table is written a second time, and that fails too
    bus().clearTrace();
    EXPECT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 12011);
    EXPECT_EQ(lastText(),
              "OPX: Die NF-Wellen Programme des Gerätes stimmen nach dem Schreiben nicht mit den gesendeten "
              "Daten überein.");
    EXPECT_EQ(flashRequests(dev),
              (std::vector<Req>{{2, 0xC0000, 64}, {1, 0xC0000, 64}, {2, 0xC0000, 64}, {1, 0xC0000, 64}}));
    EXPECT_EQ(stores(dev).task(), 1);
    stores(dev).setBadWrites(1);  // once: the second attempt reads back right
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1) << lastText();
    EXPECT_EQ(flash(dev, 0xC0000, 64), sent);

    // The table arrived, then the device is unplugged during the hand-back: the write says that.
    ASSERT_EQ(OPX_SetWriteVerify(0), 1);
    ASSERT_EQ(OPX_DeleteNFWProgram(c, 1), 1);
    ASSERT_EQ(OPX_AddNFWProgram(c, 6, 3, 40, 100, 70, 1800, 0, 0), 1);
    Bytes table(64, 0);
    const Bytes slot6 = {3, 40, 70, 0, 100, 0, 0x08, 0x07};
    std::copy(slot6.begin(), slot6.end(), table.begin() + 48);
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1);  // dry run: where the table block lies
    const uint64_t through = hostBytesThroughBlock(dev, table);
    ASSERT_GT(through, 0u);
    ASSERT_TRUE(bus().setMemory(dev, 4, 0xC0000, Bytes(64, 0)));
    bus().clearTrace();
    // The block, then the first byte of the next request.
    stores(dev).faults().unplugAfter(through + 1, sim::Dir::HostToDevice);
    EXPECT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 12010);
    EXPECT_EQ(lastText(),
              "OPX: Die NF-Wellen Programme wurden geschrieben, das Gerät konnte danach aber nicht in den "
              "Normalbetrieb zurückgesetzt werden.");
    EXPECT_EQ(flash(dev, 0xC0000, 64), table);
}

TEST_F(NfWave, ListingGettersAndFailures) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    ASSERT_EQ(OPX_AddNFWProgram(c, 4, 0, 10, 0, 0, 600, 1, 0), 1);
    ASSERT_EQ(OPX_AddNFWProgram(c, 1, 0, 10, 0, 0, 600, 1, 0), 1);
    EXPECT_EQ(listed(c), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(listed(c), (std::vector<int32_t>{1, 4}));  // a second examine lists each once
    EXPECT_EQ(OPX_NFWProgramEntryIndex(c), -1);
    ASSERT_EQ(OPX_ExamineNFWProgramDB(c), 1);
    ASSERT_EQ(OPX_NextNFWProgram(c), 1);
    ASSERT_EQ(OPX_FinishNFWProgramDB(c), 1);
    EXPECT_EQ(OPX_NFWProgramEntryIndex(c), -1);
    EXPECT_EQ(OPX_NextNFWProgram(c), 0);
    EXPECT_EQ(OPX_GetNFWProgramPower(c, 3), -1);
    EXPECT_EQ(lastError(), 12009);
    EXPECT_EQ(lastText(), "OPX: Es wurde kein NF-Wellen Programm mit dem angegebenen Index gefunden.");

    // The memory list stays when the transfer fails.
    stores(dev).faults().status(sim::StatusPoint::Request, 'S', 1);
    EXPECT_EQ(OPX_ReadNFWProgramDB(c, nullptr), 0);
    EXPECT_EQ(lastError(), 6007);
    EXPECT_EQ(listed(c), (std::vector<int32_t>{1, 4}));

    int32_t k10 = 0;
    OPX_CONNECTION other = plugIn("korvex-k10", k10, 0x1012);
    EXPECT_EQ(OPX_AddNFWProgram(other, 0, 0, 10, 0, 0, 600, 1, 0), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_ReadNFWProgramDB(other, nullptr), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_WriteNFWProgramDB(other, nullptr), 0);
    EXPECT_EQ(lastError(), 5);
    opx::resetForTests();
    EXPECT_EQ(OPX_GetNFWProgramWave(c, 1), -1);
    EXPECT_EQ(lastError(), 2);
}

TEST_F(NfWave, ClosingDropsThePrograms) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    ASSERT_EQ(OPX_AddNFWProgram(c, 0, 0, 10, 0, 0, 600, 1, 0), 1);
    EXPECT_GT(opx::nfWaveRecordsHeld(c), 0u);
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    EXPECT_EQ(opx::nfWaveRecordsHeld(c), 0u);
}

}  // namespace

// The NF-wave program database against a simulated KORVEX K20.
#include <gtest/gtest.h>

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

    ASSERT_TRUE(bus().setMemory(dev, 4, 0xC0000, Bytes(64, 0xAA)));
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1) << lastText();
    EXPECT_EQ(flashRequests(dev), (std::vector<Req>{{2, 0xC0000, 48}}));
    Bytes expect(48, 0);
    std::copy(slot0.begin(), slot0.end(), expect.begin());
    std::copy(slot5.begin(), slot5.end(), expect.begin() + 40);
    EXPECT_EQ(flash(dev, 0xC0000, 48), expect);
    EXPECT_EQ(flash(dev, 0xC0000 + 48, 16), Bytes(16, 0xAA));

    // Without the highest program the table is shorter; without any nothing is sent.
    ASSERT_EQ(OPX_DeleteNFWProgram(c, 5), 1);
    ASSERT_EQ(OPX_DeleteNFWProgram(c, 6), 1);  // no such program
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1);
    EXPECT_EQ(flashRequests(dev), (std::vector<Req>{{2, 0xC0000, 8}}));
    ASSERT_EQ(OPX_ClearNFWProgramDB(c), 1);
    bus().clearTrace();
    progress = -1;
    ASSERT_EQ(OPX_WriteNFWProgramDB(c, &progress), 1);
    EXPECT_EQ(progress, 100);
    EXPECT_TRUE(flashRequests(dev).empty());
    EXPECT_EQ(stores(dev).task(), 1);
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

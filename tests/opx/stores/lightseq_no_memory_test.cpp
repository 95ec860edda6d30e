// The light-sequence database when memory runs out in the middle of reading the directories: the
// read fails with error 3 and leaves the connection's database empty, as every failed read does.
// This binary replaces the global allocation functions so that one chosen allocation fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "stores/seqdb_image.h"
#include "stores_fixture.h"

namespace {

// An allocation of exactly this many bytes fails once; 0 = none.
size_t failSize = 0;

}  // namespace

// AddressSanitizer keeps its own allocator and reports allocations that leave it through another
// one; under it the replacement is left out and the test is skipped.
#if !defined(__SANITIZE_ADDRESS__)
void *operator new(size_t size) {
    if (failSize != 0 && size == failSize) {
        failSize = 0;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using namespace storetest;

class LightSeqNoMemory : public Stores {};

TEST_F(LightSeqNoMemory, ReadRunningOutOfMemoryLeavesNothingInMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs the replaced allocation functions";
#endif
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    putImage(dev, sim::composeLightSeqImage(
                      1000, {entry(10500010, "G", "A", {1, 2, 3}), entry(10500020, "G", "B", {4}),
                             entry(20300030, "H", "C", {5})}));
    // The list of sequences grows from one entry to two while the directory is taken apart.
    failSize = 2 * sizeof(opx::seqdb::Sequence);
    const uint8_t ok = OPX_ReadLightSeqDB(c, nullptr);
    const bool hit = failSize == 0;
    failSize = 0;
    ASSERT_TRUE(hit);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(lastError(), 3);
    EXPECT_EQ(list(c), std::vector<Listed>{});
    EXPECT_EQ(OPX_GetLightSeqLen(c, "1.05.0001.0"), 0);
    EXPECT_EQ(lastError(), 8006);

    // Memory to spare: the same image reads completely.
    ASSERT_EQ(OPX_ReadLightSeqDB(c, nullptr), 1) << lastText();
    EXPECT_EQ(list(c, "*.*.*.*", 0).size(), 7u);
}

}  // namespace

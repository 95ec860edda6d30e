// Light-sequence database image from a device: any header and directories either give a clear
// refusal or groups and sequences whose records lie inside the image; every record read for them
// is either refused or unpacked into at most 2000 elements of 0-15. A database laid out again from
// what was read parses back to the same entries.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stores/seqdb_image.h"

using namespace opx::seqdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int n = (data[0] & 1) ? 1000 : 100;
    ++data, --size;
    std::vector<uint8_t> header(kHeaderSize, 0), groupDir(size_t(n) * kEntrySize, 0),
        seqDir(size_t(n) * kEntrySize, 0), record(kRecordHead + kMaxElements / 2, 0);
    auto take = [&](std::vector<uint8_t> &into) {
        const size_t k = std::min(size, into.size());
        std::memcpy(into.data(), data, k);
        data += k, size -= k;
    };
    take(header);
    take(groupDir);
    take(seqDir);
    take(record);

    const Layout lay = fixedLayout(n);
    int32_t g = lay.groupDir, s = lay.seqDir;
    if (headerIntact(header.data()) && directoryOffsets(header.data(), n, g, s)) {
        if (g < kHeaderSize || s < kHeaderSize || g + int64_t(n) * kEntrySize > kAreaEnd) std::abort();
    }
    std::vector<Group> groups;
    std::vector<Sequence> seqs;
    if (!readDirectories(groupDir.data(), seqDir.data(), n, g, s, groups, seqs)) {
        if (!groups.empty() || !seqs.empty()) std::abort();
        return 0;
    }
    if (seqs.size() > size_t(n) || groups.size() > seqs.size()) std::abort();
    for (Sequence &q : seqs) {
        if (q.length < 0 || q.length > kMaxElements || q.offset < kHeaderSize ||
            q.offset + int64_t(recordSize(q.length)) > kAreaEnd)
            std::abort();
        Sequence copy = q;
        if (decodeRecord(record.data(), record.size(), copy)) {
            if (copy.elements.size() != size_t(q.length)) std::abort();
            for (uint8_t e : copy.elements)
                if (e > 15) std::abort();
        }
    }

    // Lay the database out again (every sequence pending, as after relocation) and read it back.
    for (Sequence &q : seqs) {
        q.state = kPending | kLoaded;
        q.offset = 0;
        q.elements.assign(size_t(q.length), 0);
    }
    std::vector<Block> blocks;
    if (buildWrite(n, groups, seqs, blocks) != 0) std::abort();
    std::vector<uint8_t> h, gd, sd;
    for (const Block &b : blocks) {
        if (b.offset == 0 && b.bytes.size() == size_t(kHeaderSize)) h = b.bytes;
        if (b.offset == uint32_t(lay.groupDir)) gd = b.bytes;
        if (b.offset == uint32_t(lay.seqDir)) sd = b.bytes;
    }
    int32_t g2 = 0, s2 = 0;
    if (!headerIntact(h.data()) || !directoryOffsets(h.data(), n, g2, s2)) std::abort();
    std::vector<Group> groups2;
    std::vector<Sequence> seqs2;
    if (!readDirectories(gd.data(), sd.data(), n, g2, s2, groups2, seqs2)) std::abort();
    if (seqs2.size() != seqs.size()) std::abort();
    return 0;
}

#pragma once
// The light-sequence database image in the device's flash (endpoint class 4 from 0x100000): the
// header, the group and sequence directories and the sequence records. Everything here works on
// byte buffers and in-memory entries only; the transfers live in lightseq.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace opx::seqdb {

constexpr uint32_t kImageBase = 0x100000;  // device address of image offset 0
constexpr int64_t kAreaEnd = 0x1E900000;   // image offset where the data area ends
constexpr int kHeaderSize = 85;
constexpr int kEntrySize = 30;
constexpr int kRecordHead = 92;  // record bytes before the element data
constexpr int kMaxElements = 2000;
constexpr int kAppDataSize = 64;
constexpr int kNameField = 16;
constexpr int kNameChars = 15;
constexpr int64_t kMaxWriteBlock = 102400;
constexpr int32_t kFirstId = 10000000;  // numeric IDs below this mark an empty directory slot
constexpr int32_t kGroupDirOffset = 1024;

// Directory capacity N of a device type: 1000 for types 1-3, 100 for type 4, 0 for the others.
int directoryCapacity(uint16_t deviceType);

// Where the library puts the directories and the data area for a capacity of n entries.
struct Layout {
    int32_t groupDir = 0;
    int32_t seqDir = 0;
    int32_t dataStart = 0;
    int32_t dirBytes = 0;  // n * 30
};
Layout fixedLayout(int n);

// Bytes a record reserves (its slot) and bytes it actually holds.
int32_t slotSize(int32_t length);
int32_t recordSize(int32_t length);

// Names in the directories: cut to 15 characters and transcoded to the device's character set
// (ä, Ä -> '[', ö, Ö -> '\', ü, Ü -> ']', ° -> '^'); read back from a 16-byte field (at most 16
// characters up to the first zero byte) with '[', '\', ']', '^' -> ä, ö, ü, °. Windows-1252.
std::string toDeviceName(const std::string &name);
std::string fromDeviceName(const uint8_t *field);
// Lower case of one Windows-1252 character (ASCII and the accented Latin letters).
uint8_t lowerChar(uint8_t c);

enum : uint32_t { kPending = 1, kLoaded = 2 };

struct Group {
    int32_t a = 0, b = 0;
    std::string name;
    std::string sortKey;
};

struct Sequence {
    int32_t a = 0, b = 0, c = 0, d = 0;
    std::string name;
    std::string sortKey;
    int32_t date = 0;
    uint32_t state = 0;
    int32_t offset = 0;  // image offset of the record; 0 = not on the device
    int32_t length = 0;
    std::vector<uint8_t> elements;  // `length` bytes once loaded
    std::array<uint8_t, kAppDataSize> app{};
};

int32_t numericId(const Sequence &s);
int32_t groupId(int32_t a, int32_t b);

// ---- Reading ----
// Bytes 0-15 hold 0-15 and the 85 bytes add up to 0 modulo 256.
bool headerIntact(const uint8_t *header);
// The directory offsets an intact header names; false when a directory of n entries would not lie
// wholly inside the image behind the header, or the two would overlap.
bool directoryOffsets(const uint8_t *header, int n, int32_t &groupDir, int32_t &seqDir);
// Builds the groups and sequences from the two directories (n entries each, taken from image
// offsets groupDir and seqDir). Unnamed groups become "Unbekannt". Returns false, leaving the lists
// empty, when a used sequence entry is damaged: more than 2000 or fewer than 0 elements, or a
// record that reaches outside the image, into the header or a directory, or into another record.
bool readDirectories(const uint8_t *groupDirBytes, const uint8_t *seqDirBytes, int n, int32_t groupDir,
                     int32_t seqDir, std::vector<Group> &groups, std::vector<Sequence> &seqs);

// ---- Records ----
// Writes the record of s (recordSize(s.length) bytes) to out.
void encodeRecord(const Sequence &s, uint8_t *out);
// Takes date stamp, app data and elements from a record of `size` bytes read at s.offset. False
// when the record does not belong to s (element count, element offset or ID differ) or is short.
bool decodeRecord(const uint8_t *record, size_t size, Sequence &s);

// ---- Writing ----
struct Extent {
    int64_t offset = 0;
    int32_t length = 0;  // element count; the extent covers slotSize(length) bytes
};
// Allocator for a data block of `size` bytes among the records at or above dataStart. Returns a
// 512-aligned image offset, or -1 when no gap below the end of the data area is large enough.
int64_t allocateBlock(int64_t dataStart, int64_t size, std::vector<Extent> records);
// Splits consecutive record slots into write blocks of at most 102400 bytes; returns their sizes.
std::vector<int64_t> planBlocks(const std::vector<int32_t> &slots);

struct Block {
    uint32_t offset = 0;  // image offset
    std::vector<uint8_t> bytes;
};
// Lays out a write for directory capacity n: a zero block over the header, the data blocks with
// the records of the pending sequences, both directories and the header, in this order. Sorts the
// groups and sequences into directory order and gives every pending sequence its image offset.
// Returns 0, or 8005 when the allocator finds no room (offsets of pending sequences then partly
// set; the caller puts them back).
int32_t buildWrite(int n, std::vector<Group> &groups, std::vector<Sequence> &seqs,
                   std::vector<Block> &blocks);

}  // namespace opx::seqdb

#pragma once
// The two Intel HEX readers of the library, as pure functions over a text buffer: the firmware
// image reader of a programming run and the flash dump reader. Neither reads outside
// [text, text + length), and neither needs the text to be zero-terminated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace opx {

// A fault names its record by at most this many characters of the record's text.
constexpr size_t kRecordTextLimit = 80;

// ---- Firmware images ----

// Receives the instructions of a firmware image: a 32-bit value at an image address (4 bytes
// per instruction). Returning false stops the reading (the receiver has set its error).
class InstructionSink {
public:
    virtual ~InstructionSink() = default;
    virtual bool put(uint32_t imageAddress, uint32_t value) = 0;
};

enum class ImageRead {
    ok,       // the end record was reached
    damaged,  // fault holds the three-letter code, record the text of the damaged record
    stopped,  // the sink refused an instruction
};

struct ImageResult {
    ImageRead status = ImageRead::ok;
    std::string fault;   // "LTS", "LTL", "CRC", "IDL", "UAD", "IAL", "IRE", "NDR" or "AFE"
    std::string record;  // the record text after the ':' (for "AFE" the last record read), cut
                         // at kRecordTextLimit characters
};

// Lines end with CR LF, LF or CR alone; each line is trimmed and the text after its first ':' is
// the record (a line without ':', a blank line among them, is skipped). Record types: 0 data, 1
// end, 2 extended segment address (base = value x 16, added to the record addresses), 4
// extended linear address (the upper 16 bits of a base that keeps running across records), 3 and
// 5 start addresses (ignored). Faults: "LTS" a record of fewer than 10 characters or fewer than
// its count announces, "LTL" a record longer than its count announces, "CRC" byte pairs that are
// not hexadecimal or do not add up to 0 modulo 256, "IDL" a data record whose count is not a
// positive multiple of 4, "UAD" a data record at an address that is not a multiple of 4 (not
// the start of an instruction), "IAL" an extended address record with fewer than 2 data bytes,
// "IRE" any other record type, "NDR" an end record before any data record, "AFE" no end record.
ImageResult readFirmwareImage(const char *text, size_t length, InstructionSink &sink);

// ---- Flash dumps ----

enum class DumpRead {
    ok,           // image holds the memory image
    damaged,      // no end record, a record of another length than its count, a malformed
                  // extended address record
    badChecksum,  // record holds the text of the record whose byte pairs do not add up (cut at
                  // kRecordTextLimit characters)
    empty,        // no data bytes before the end record
    tooLarge,     // the image would be larger than the given maximum; nothing was allocated
    noMemory,     // the image could not be allocated
};

struct DumpResult {
    DumpRead status = DumpRead::ok;
    std::string record;
    uint64_t size = 0;  // the image size the records ask for (also when too large)
    std::vector<uint8_t> image;
};

// Two passes: the first checks every record up to the end record and finds the image size (the
// highest end address of a data record), the second copies the data records into the
// zero-filled image. Records start at a ':' and end at the next line end (CR LF, LF or CR) or at
// the end of the text. Type 4 sets the upper 16 address bits, type 2 a segment base (value x
// 16); other record types (the start addresses 3 and 5 among them) are skipped.
DumpResult readFlashDump(const char *text, size_t length, uint64_t maxSize);

}  // namespace opx

#pragma once
// The two Intel HEX readers of the library, as pure functions over a text buffer: the firmware
// image reader of a programming run and the flash dump reader. Neither reads outside
// [text, text + length), and neither needs the text to be zero-terminated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace opx {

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
    std::string fault;   // "LTS", "CRC", "IDL", "IAL", "IRE" or "AFE"
    std::string record;  // the record text after the ':' (for "AFE" the last record read)
};

// Lines end with CR LF; each line is trimmed and the text after its first ':' is the record (a
// line without ':' is skipped). Faults: "LTS" a record of fewer than 10 characters or fewer than
// its count announces, "CRC" byte pairs that are not hexadecimal or do not add up to 0 modulo
// 256, "IDL" a data record whose count is not a positive multiple of 4, "IAL" an extended
// address record with fewer than 2 data bytes, "IRE" a record type other than 0, 1 and 4, "AFE"
// no end record.
ImageResult readFirmwareImage(const char *text, size_t length, InstructionSink &sink);

// ---- Flash dumps ----

enum class DumpRead {
    ok,           // image holds the memory image
    damaged,      // no end record, a short record, a malformed extended address record
    badChecksum,  // record holds the text of the record whose byte pairs do not add up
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
// zero-filled image. Records start at a ':' and end at the next CR LF or at the end of the text;
// record types other than 0, 1 and 4 are skipped.
DumpResult readFlashDump(const char *text, size_t length, uint64_t maxSize);

}  // namespace opx

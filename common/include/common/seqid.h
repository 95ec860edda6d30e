#pragma once
// Sequence IDs a.bb.cccc.d: text and numeric forms (a*10000000 + b*100000 + c*10 + d).
#include <cstdint>
#include <string>

namespace common {

struct SeqId {
    int32_t a = 0;  // category / medium
    int32_t b = 0;  // group
    int32_t c = 0;  // sequence number
    int32_t d = 0;  // check digit
};

// Fields separated by '.', each read as a decimal number (surrounding blanks ignored); a missing
// or non-numeric field reads as 0.
SeqId parseSeqId(const std::string &text);
int32_t seqIdNumeric(const SeqId &id);
SeqId seqIdFromNumeric(int32_t n);
inline int32_t groupNumeric(const SeqId &id) {
    return id.a * 10000000 + id.b * 100000;
}
// "1.05.0123.4"
std::string formatSeqId(const SeqId &id);
// "1.05.x.x"
std::string formatGroupId(const SeqId &id);
// "1.x.x.x"
std::string formatCategoryId(int32_t a);

}  // namespace common

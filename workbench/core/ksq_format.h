#pragma once
// The byte formats of the local sequence store: the file header line, the catalogue index
// "PSD/KSQ_index.dat", the local index "PSD/LocalIndexKSQ.dat" and the group files (".psd").
// Pure functions over byte buffers: the files are Windows-1252 on disk, the lists in memory hold
// UTF-8 text. Readers accept CR, LF or CR LF as line end; writers write CR LF.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/sequence_list.h"

namespace wb {

// Every file of the store begins with "KSQ #" + version + "#" + time stamp.
inline constexpr std::string_view kKsqHeaderMark = "KSQ #V";

// Group lines are coded into a working buffer of 3,100 characters.
inline constexpr size_t kMaxCodedGroupLine = 3100;
inline constexpr size_t kMaxGroupLine = 2325;

// Reads lines and little-endian numbers from a byte buffer.
class LineReader {
public:
    explicit LineReader(std::string_view data) : data_(data) {}
    bool atEnd() const { return pos_ >= data_.size(); }
    // The next line without its line end; false at the end of the data. A CR followed by LF is
    // one line end.
    bool readLine(std::string_view &line);
    bool readByte(uint8_t &v);
    bool readLe32(int32_t &v);
    size_t pos() const { return pos_; }
    void skip(size_t n) { pos_ = n > data_.size() - pos_ ? data_.size() : pos_ + n; }
    std::string_view rest() const { return data_.substr(pos_); }

private:
    std::string_view data_;
    size_t pos_ = 0;
};

// "KSQ #" + version + "#" + date (decimal).
std::string makeKsqHeaderLine(std::string_view version, int32_t date);
// A file is accepted when its first 6 characters are "KSQ #V".
bool ksqHeaderAccepted(std::string_view line);
// Field n (1-based) of text split at sep; empty when there are fewer fields.
std::string_view splitField(std::string_view text, char sep, int n);
// The numeric value of a decimal text: leading blanks, an optional sign, then digits up to the
// first other character; 0 when there are none. Saturates at the 64-bit range.
int64_t decimalValue(std::string_view text);

// The time stamp of a header line ("#"-field 3).
inline int64_t ksqHeaderDate(std::string_view header) {
    return decimalValue(splitField(header, '#', 3));
}

struct CatalogueIndex {
    std::string header;               // the header line (UTF-8)
    std::vector<std::string> media;   // media lines
    std::vector<std::string> groups;  // group lines
    SequenceList sequences;           // sequence lines, with their search keys
};

enum class IndexParse {
    Ok,
    BadHeader,  // empty, or the first 6 characters are not "KSQ #V"
    Truncated,  // the file ends before all counted lines or a count
};

// Parses a catalogue index. out is only written on Ok.
IndexParse parseCatalogueIndex(std::string_view bytes, CatalogueIndex &out);

// Parses a local index: false when the header is wrong (out untouched). Empty lines are not
// entries.
bool parseLocalIndex(std::string_view bytes, std::vector<std::string> &out);
std::string serializeLocalIndex(std::string_view version, int32_t date,
                                const std::vector<std::string> &lines);

enum class GroupParse {
    Ok,
    BadHeader,
    BadLine,  // a coded line that is not valid Base64, or longer than the working buffer (own files)
};

// Where a group file comes from. A downloaded one may hold a coded line longer than the working
// buffer: it is read like any other line, and the import leaves that one sequence out as too
// long (as it does in a plain file) instead of the whole group.
enum class GroupSource { Own, Download };

// Parses a group file; version "V2.1" holds plain lines, every other version Base64-coded ones.
// out is only written on Ok. Empty lines are not sequence lines.
GroupParse parseGroupFile(std::string_view bytes, std::vector<std::string> &out,
                          GroupSource source = GroupSource::Own);
// Writes the header with the given version and every line Base64-coded. The caller checks the
// line length limit first (groupLineTooLong).
std::string serializeGroupFile(std::string_view version, int32_t date, const std::vector<std::string> &lines);
// True when the line (UTF-8) is longer than 2,325 characters in Windows-1252.
bool groupLineTooLong(const std::string &line);

// Identifiers of the catalogue.
// The compact ID: the sequence ID with every "." removed.
std::string compactId(std::string_view sequenceId);
// The group code: the first 3 characters of the compact ID.
std::string groupCodeOf(std::string_view sequenceId);
// Three decimal digits: the only group codes that may name a file or a download.
bool isGroupCode(std::string_view code);
// Tree item texts of sequences, media and groups: "name {id}". The ID is the text after the
// first "{" without "}", the name the text before " {".
std::string itemId(const std::string &text);
std::string itemName(const std::string &text);

}  // namespace wb

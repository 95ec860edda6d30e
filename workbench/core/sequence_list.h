#pragma once
// The catalogue's sequence lines in one piece: every line (UTF-8) in one text with the start of
// each, and the search keys prepared once when the lines are set: the name ("."-field 5) and the
// indications ("."-field 6) of every line upper-cased for the search; and the distinct
// indications sorted for the indication box, made once when first needed. A million lines cost their text,
// twice, and a few numbers each; no allocation per line.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// Upper case for the search: ASCII and the Latin-1 letters of UTF-8 ("ä" -> "Ä").
std::string searchUpper(std::string_view utf8);

// A 32-bit tag of a sequence ID (a line's first 11 characters), of its bytes: equal IDs have
// equal tags, so a set of IDs keeps their tags to turn most others away unseen.
uint32_t sequenceIdTag(std::string_view id);

class SequenceList {
public:
    SequenceList() = default;
    SequenceList(const std::vector<std::string> &lines) { assign(lines); }  // NOLINT: lists convert
    SequenceList &operator=(const std::vector<std::string> &lines) {
        assign(lines);
        return *this;
    }
    void assign(const std::vector<std::string> &lines);
    void clear();

    // Decodes `count` lines of Windows-1252 bytes (line ends CR, LF or CR LF; the last line may
    // have none) in one pass into the list and prepares the keys. false when the bytes end before
    // the counted lines (the list is then left as it was). *used: the bytes taken.
    bool decode(std::string_view bytes, int64_t count, size_t *used = nullptr);

    size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    bool empty() const { return size() == 0; }
    std::string_view operator[](size_t i) const {
        return std::string_view(text_).substr(starts_[i], starts_[i + 1] - starts_[i]);
    }

    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        iterator(const SequenceList *l, size_t i) : l_(l), i_(i) {}
        std::string_view operator*() const { return (*l_)[i_]; }
        iterator &operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const iterator &o) const { return i_ == o.i_; }
        bool operator!=(const iterator &o) const { return i_ != o.i_; }

    private:
        const SequenceList *l_;
        size_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

    friend bool operator==(const SequenceList &a, const std::vector<std::string> &b);

    // ---- Prepared keys -------------------------------------------------------------------
    // All keys in one text: for each line its upper-cased name, '\n', its upper-cased
    // indications, '\n'. A search text without line breaks that occurs in it lies inside one field.
    std::string_view keyText() const { return {keys_.get(), keySize_}; }
    size_t keyStart(size_t i) const { return keyStarts_[i]; }  // the name key; keyStart(size()) = end
    size_t indicationKeyStart(size_t i) const { return indStarts_[i]; }
    std::string_view nameKey(size_t i) const {
        return keyText().substr(keyStarts_[i], indStarts_[i] - 1 - keyStarts_[i]);
    }
    std::string_view indicationKey(size_t i) const {
        return keyText().substr(indStarts_[i], keyStarts_[i + 1] - 1 - indStarts_[i]);
    }

    // The tag of line i's sequence ID (sequenceIdTag), kept beside the lines so that looking a
    // line up in a set of IDs need not read the line.
    uint32_t idTag(size_t i) const { return idTags_[i]; }

    // The distinct items of the ","-separated indications of all lines, without empty ones and
    // those containing "?", in the order they first occur, then sorted without regard to case
    // when there are two or more. Collected in a set and sorted once, when first asked for (the
    // database window's first opening), not while the program starts.
    const std::vector<std::string> &indications() const;

private:
    void prepare();

    std::string text_;
    std::vector<uint32_t> starts_;  // size() + 1 entries
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char[], Free> keys_;  // filled without being cleared first
    size_t keySize_ = 0;
    std::vector<uint32_t> keyStarts_;  // size() + 1 entries
    std::vector<uint32_t> indStarts_;
    std::vector<uint32_t> idTags_;
    std::vector<uint32_t> textIndStarts_;  // where each line's indications are in text_
    mutable std::vector<std::string> indications_;
    mutable bool indicationsReady_ = false;
};

}  // namespace wb

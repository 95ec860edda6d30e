// RTF reader and writer for the rich-text editor's content (see gui/rtf.h). No Qt here.
#include "gui/rtf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/cp1252.h"

namespace gui {

namespace {

// ---- Text conversion (the codec of common/) -----------------------------------------------------

using common::appendUtf8;

// Next code point of UTF-8 text; an invalid byte is taken as Latin-1.
uint32_t nextCodePoint(const std::string &s, size_t &i) {
    // Moves i past the character read; escapeText has no step of its own in its loop and relies on
    // that.
    uint32_t cp;
    common::decodeUtf8(s, i, cp);
    return cp;
}

std::string cp1252Char(unsigned char byte) {
    return common::cp1252ToUtf8(std::string(1, char(byte)));
}

// ---- Reader -----------------------------------------------------------------------------------

enum class Dest { Text, Skip, FontTable, ColourTable, StyleSheet };

// RTF's own defaults: 12 points, the default font of \deff.
constexpr int kDefaultHalfPoints = 24;

struct State {
    bool bold = false, italic = false, underline = false, strike = false;
    int fs = kDefaultHalfPoints;
    int font = -1;  // -1: the default font (\deff)
    int cf = 0, cb = 0;
    int cbpat = 0;  // character shading (\chcbpat): the exact background, before \highlight
    int uc = 1;
    Align align = Align::Left;
    Dest dest = Dest::Text;
};

// The character formatting a style of the stylesheet sets (unset fields come from the style it
// is based on).
struct Style {
    bool character = false;  // \cs rather than \s
    int number = 0;
    std::optional<int> basedOn;
    // Optional, so that a style switching bold off with \b0 differs from one that says nothing
    // about bold.
    std::optional<bool> bold, italic, underline, strike;
    std::optional<int> fs, font, cf, cbpat;
};

// Reads the input in one pass: run() splits it into groups, control words and text bytes,
// control() parses a word, apply() acts on it, and appendText() collects the result. Nothing is
// reset between runs, so a Reader serves for one run() only.
class Reader {
public:
    explicit Reader(const std::string &in) : in_(in) {}

    RichText run() {
        // Text and alignment go to the last paragraph, so there must be one from the start.
        doc_.paragraphs.emplace_back();
        size_t i = 0;
        // Skip to the first brace: anything before it is not RTF.
        while (i < in_.size() && in_[i] != '{') ++i;
        while (i < in_.size()) {
            char c = in_[i];
            if (c == '{') {
                ++i;
                // Groups beyond the depth limit are counted, not saved. With 258 opening braces in
                // a row, 256 states are stored and overflow_ is 2, so the first two closing braces
                // only lower the counter.
                if (stack_.size() < kMaxDepth)
                    stack_.push_back(st_);
                else
                    ++overflow_;
                continue;
            }
            if (c == '}') {
                ++i;
                endGroup();
                continue;
            }
            if (c == '\\') {
                i = control(i + 1);
                continue;
            }
            // Raw line breaks in the source are layout, not text; paragraphs come from control
            // words.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c == '\0') break;  // a note ends at its terminator
            ++i;
            textByte(static_cast<unsigned char>(c));
        }
        // Input may stop inside a font entry or after half a surrogate pair. Both are settled
        // before the test below, because a replacement character would make the last paragraph
        // non-empty.
        finishFontName();
        flushSurrogate();
        // A \par at the very end closes the last paragraph; it does not begin an empty one.
        if (doc_.paragraphs.size() > 1 && doc_.paragraphs.back().runs.empty() && endsWithPar_)
            doc_.paragraphs.pop_back();
        return doc_;
    }

private:
    // These limits bound what the input can make the reader store; past them reading goes on
    // without new entries.
    static constexpr size_t kMaxDepth = 256;
    static constexpr size_t kMaxStyles = 4096;
    static constexpr size_t kMaxParagraphs = 1000000;

    // Uncounted groups are closed first, since they are the innermost. A closing brace without a
    // partner is ignored.
    void endGroup() {
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty()) return;
        // A font name without its semicolon ends with its group; this must happen while the
        // destination is still the font table.
        if (st_.dest == Dest::FontTable) finishFontName();
        // Closing one style's inner group returns to the stylesheet and keeps style_; only leaving
        // the stylesheet itself clears it.
        if (st_.dest == Dest::StyleSheet && (stack_.back().dest != Dest::StyleSheet)) style_ = -1;
        st_ = stack_.back();
        stack_.pop_back();
    }

    // Reads a control word or symbol starting after the backslash; returns the next position.
    size_t control(size_t i) {
        // A backslash as the last byte of the input has nothing to escape.
        if (i >= in_.size()) return i;
        char c = in_[i];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            switch (c) {
                case '\\':
                case '{':
                case '}':
                    textByte(static_cast<unsigned char>(c));
                    return i + 1;
                case '~':
                    textCode(0xA0);
                    return i + 1;
                case '_':
                    // The non-breaking hyphen becomes a plain one, while the optional hyphen below
                    // leaves no trace in the text.
                    textCode('-');
                    return i + 1;
                case '-':
                    return i + 1;
                case '*':
                    // Drops the text up to the end of the group, whose closing brace brings the
                    // former destination back.
                    st_.dest = Dest::Skip;
                    return i + 1;
                // A backslash before a line break means the same as \par.
                case '\r':
                case '\n':
                    paragraph();
                    return i + 1;
                // Two hex digits give one code page byte: \'e9 is 14 * 16 + 9 = 233, an e with
                // acute accent. With fewer digits nothing is added, and reading resumes at the
                // character that was not a digit.
                case '\'': {
                    int v = 0;
                    size_t k = i + 1;
                    int digits = 0;
                    for (; k < in_.size() && digits < 2; ++k, ++digits) {
                        int h = hexValue(in_[k]);
                        if (h < 0) break;
                        v = v * 16 + h;
                    }
                    if (digits == 2) textByte(static_cast<unsigned char>(v));
                    return k;
                }
                default:
                    return i + 1;
            }
        }
        size_t start = i;
        while (i < in_.size() && std::isalpha(static_cast<unsigned char>(in_[i])) && i - start < 32) ++i;
        std::string word = in_.substr(start, i - start);
        while (i < in_.size() && std::isalpha(static_cast<unsigned char>(in_[i]))) ++i;  // overlong word
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        if (i < in_.size() && in_[i] == '-') {
            negative = true;
            ++i;
        }
        int digits = 0;
        while (i < in_.size() && std::isdigit(static_cast<unsigned char>(in_[i]))) {
            // Ten digits at most enter the value, which keeps it far within long long; further
            // digits are consumed so that they do not turn up as text.
            if (digits < 10) param = param * 10 + (in_[i] - '0');
            ++digits;
            ++i;
            hasParam = true;
        }
        if (negative) param = -param;
        // One space only ends the control word and is not text. A second one is, so \b followed by
        // two spaces and x gives a space and x.
        if (i < in_.size() && in_[i] == ' ') ++i;
        // Handled here rather than in apply() because it moves the read position. The bytes may
        // contain braces or backslashes, which would upset the group structure if they were
        // parsed.
        if (word == "bin") {
            // Binary data: skip it whole.
            size_t n = hasParam && param > 0 ? size_t(param) : 0;
            return std::min(in_.size(), i + n);
        }
        // The clamp makes the value fit an int and leaves room for the additions and negations
        // made later.
        apply(word, hasParam, int(std::clamp<long long>(param, -2000000000, 2000000000)));
        return i;
    }

    // The order of the tests matters: table and skipped destinations are recognised in any state,
    // then words inside a table go to that table, then skipped groups are left, and only words in
    // the text reach the formatting below.
    void apply(const std::string &w, bool hasParam, int p) {
        // \b and \b1 switch on, \b0 switches off.
        bool on = !hasParam || p != 0;
        // Destinations: skipped or read as tables.
        static const char *skipped[] = {"info",
                                        "pict",
                                        "object",
                                        "header",
                                        "footer",
                                        "headerl",
                                        "headerr",
                                        "footerl",
                                        "footerr",
                                        "footnote",
                                        "listtable",
                                        "listoverridetable",
                                        "rsidtbl",
                                        "generator",
                                        "xmlnstbl",
                                        "themedata",
                                        "colorschememapping",
                                        "latentstyles",
                                        "datastore",
                                        "filetbl",
                                        "revtbl",
                                        "pgdsctbl",
                                        "fldinst",
                                        "nonshppict",
                                        "shp",
                                        "author",
                                        "operator",
                                        "title"};
        if (w == "fonttbl") {
            st_.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            st_.dest = Dest::ColourTable;
            colourPending_ = false;
            return;
        }
        if (w == "stylesheet") {
            st_.dest = Dest::StyleSheet;
            style_ = -1;
            return;
        }
        // Kept outside State, so the default font holds for the whole document and not just for a
        // group.
        if (w == "deff" && st_.dest == Dest::Text) {
            deff_ = p;
            return;
        }
        for (const char *s : skipped)
            if (w == s) {
                st_.dest = Dest::Skip;
                return;
            }
        // A component that is not given stays 0. colourPending_ records that any was given, which
        // tells black from an entry left empty.
        if (st_.dest == Dest::ColourTable) {
            if (w == "red") cur_.r = uint8_t(std::clamp(p, 0, 255)), colourPending_ = true;
            if (w == "green") cur_.g = uint8_t(std::clamp(p, 0, 255)), colourPending_ = true;
            if (w == "blue") cur_.b = uint8_t(std::clamp(p, 0, 255)), colourPending_ = true;
            return;
        }
        if (st_.dest == Dest::FontTable) {
            if (w == "f") {
                // The next \f also ends a name whose semicolon is missing.
                finishFontName();
                fontNumber_ = p;
                fontName_.clear();
                inFont_ = true;
            }
            return;
        }
        if (st_.dest == Dest::StyleSheet) {
            styleWord(w, hasParam, p);
            return;
        }
        if (st_.dest == Dest::Skip) return;
        if (w == "par" || w == "line" || w == "sect" || w == "page")
            paragraph();
        else if (w == "cell" || w == "nestcell")
            ++pendingCells_;  // the next cell's text is set off by a tab
        else if (w == "row" || w == "nestrow") {
            // The \cell that closes a row's last cell has no text after it. For a\cell b\cell\row
            // the result is a, tab, b, and the count still pending is dropped here.
            pendingCells_ = 0;
            paragraph();
        } else if (w == "s" || w == "cs")
            applyStyle(w == "cs", p);
        else if (w == "tab")
            textCode('\t');
        else if (w == "b")
            st_.bold = on;
        else if (w == "i")
            st_.italic = on;
        else if (w == "ul")
            st_.underline = on;
        else if (w == "ulnone")
            st_.underline = false;
        else if (w == "strike")
            st_.strike = on;
        else if (w == "fs")
            st_.fs = hasParam && p > 0 ? std::min(p, 3276) : 24;
        else if (w == "f")
            st_.font = p;
        else if (w == "cf")
            st_.cf = p;
        else if (w == "cb" || w == "highlight")
            st_.cb = p;
        else if (w == "chcbpat")
            st_.cbpat = p;
        else if (w == "uc")
            st_.uc = std::clamp(p, 0, 16);
        else if (w == "u" && hasParam) {
            unicode(uint32_t(p < 0 ? p + 65536 : p) & 0xFFFF);
            // The fallback characters that follow are counted down in textByte().
            skip_ = st_.uc;
        } else if (w == "plain") {
            State keep = st_;
            st_ = State{};
            st_.align = keep.align;
            st_.uc = keep.uc;
            st_.dest = keep.dest;
        } else if (w == "pard" || w == "ql")
            setAlign(Align::Left);
        else if (w == "qc")
            setAlign(Align::Center);
        else if (w == "qr")
            setAlign(Align::Right);
        else if (w == "qj")
            setAlign(Align::Justify);
        else if (w == "emdash")
            textCode(0x2014);
        else if (w == "endash")
            textCode(0x2013);
        else if (w == "bullet")
            textCode(0x2022);
        else if (w == "lquote")
            textCode(0x2018);
        else if (w == "rquote")
            textCode(0x2019);
        else if (w == "ldblquote")
            textCode(0x201C);
        else if (w == "rdblquote")
            textCode(0x201D);
    }

    // A \u character: UTF-16, so a character above U+FFFF comes as a high and a low surrogate.
    void unicode(uint32_t unit) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A second high surrogate in a row means that the first one never got its other half.
            flushSurrogate();
            highSurrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (highSurrogate_) {
                // For 0xD83D and 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                const uint32_t cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
                // Cleared before the text is added, because appendText() flushes a pending
                // surrogate and would put a replacement character in front.
                highSurrogate_ = 0;
                textCode(cp);
            } else {
                textCode(0xFFFD);
            }
            return;
        }
        flushSurrogate();
        textCode(unit);
    }

    // A high surrogate without its low half.
    void flushSurrogate() {
        if (!highSurrogate_) return;
        // Must be zeroed first: textCode() leads to appendText(), which calls this method again
        // and would recurse without end.
        highSurrogate_ = 0;
        textCode(0xFFFD);
    }

    // Paragraph and character styles are numbered apart, so both the kind and the number must
    // match. The first record found wins.
    const Style *styleRecord(bool character, std::optional<int> number) const {
        if (!number) return nullptr;
        for (const Style &st : styles_)
            if (st.character == character && st.number == *number) return &st;
        return nullptr;
    }

    // A control word inside the stylesheet: a style's number or one of its character formats.
    void styleWord(const std::string &w, bool hasParam, int p) {
        bool on = !hasParam || p != 0;
        if (w == "s" || w == "cs" || w == "ds" || w == "ts") {
            if (styles_.size() >= kMaxStyles) return;
            // An index rather than a pointer, since styles_ may move its elements as it grows.
            style_ = int(styles_.size());
            styles_.push_back(Style{});
            styles_.back().character = w == "cs";
            styles_.back().number = p;
            return;
        }
        // Formats that come before the first style number have no record to go to.
        if (style_ < 0) return;
        Style &st = styles_[size_t(style_)];
        if (w == "sbasedon")
            st.basedOn = p;
        else if (w == "b")
            st.bold = on;
        else if (w == "i")
            st.italic = on;
        else if (w == "ul")
            st.underline = on;
        else if (w == "ulnone")
            st.underline = false;
        else if (w == "strike")
            st.strike = on;
        else if (w == "fs" && hasParam && p > 0)
            st.fs = std::min(p, 3276);
        else if (w == "f")
            st.font = p;
        else if (w == "cf")
            st.cf = p;
        else if (w == "chcbpat")
            st.cbpat = p;
    }

    // \sN or \csN in the text: the style's character formats, those of its bases first.
    void applyStyle(bool character, int number) {
        // Collects the style and then its bases, nearest first, and applies them in reverse so
        // that the nearer style wins. If style 1 sets \fs32 and is based on style 0 with \fs24,
        // the size becomes 24 and then 32.
        std::vector<const Style *> chain;
        for (const Style *st = styleRecord(character, number); st && chain.size() < 16;
             st = styleRecord(character, st->basedOn)) {
            // Styles based on each other in a circle end the chain here.
            if (std::find(chain.begin(), chain.end(), st) != chain.end()) break;
            chain.push_back(st);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Style &st = **it;
            // Fields that no style in the chain sets leave the current formatting as it is.
            if (st.bold) st_.bold = *st.bold;
            if (st.italic) st_.italic = *st.italic;
            if (st.underline) st_.underline = *st.underline;
            if (st.strike) st_.strike = *st.strike;
            if (st.fs) st_.fs = *st.fs;
            if (st.font) st_.font = *st.font;
            if (st.cf) st_.cf = *st.cf;
            if (st.cbpat) st_.cbpat = *st.cbpat;
        }
    }

    // Paragraph formatting belongs to the paragraph it occurs in and carries on to the next ones.
    void setAlign(Align a) {
        // Stored twice: in the state for paragraphs still to come, and in the current paragraph so
        // that an empty one gets it too.
        st_.align = a;
        doc_.paragraphs.back().align = a;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A byte of text in the document's code page (Windows-1252).
    void textByte(unsigned char b) {
        // Fallback characters are used up whatever the destination. A \'hh also arrives here and
        // so counts as one character.
        if (skip_ > 0) {
            --skip_;
            return;
        }
        if (st_.dest == Dest::ColourTable) {
            if (b == ';') {
                // Each semicolon ends an entry, and its position is the number \cf uses. For a
                // table of ; and then \red255; entry 0 has no colour and entry 1 is red.
                colours_.push_back(colourPending_ ? std::optional<Rgb>(cur_) : std::nullopt);
                cur_ = Rgb{};
                colourPending_ = false;
            }
            return;
        }
        if (st_.dest == Dest::StyleSheet) return;  // a style's name
        if (st_.dest == Dest::FontTable) {
            if (!inFont_ || b < 0x20) return;  // no control characters in a font's name
            if (b == ';')
                finishFontName();
            else
                fontName_ += cp1252Char(b);
            return;
        }
        if (st_.dest != Dest::Text) return;
        // Control bytes other than the tab do not belong in the text.
        if (b < 0x20 && b != '\t') return;
        flushSurrogate();
        appendText(b < 0x80 ? std::string(1, char(b)) : cp1252Char(b));
    }

    void textCode(uint32_t cp) {
        if (st_.dest != Dest::Text || (cp < 0x20 && cp != '\t')) return;
        std::string s;
        appendUtf8(s, cp);
        appendText(s);
    }

    void finishFontName() {
        // Callers need not know whether a name is open: the semicolon, the next \f, the end of the
        // group and the end of the input may all come here, and only the first does the work.
        if (!inFont_) return;
        inFont_ = false;
        size_t a = fontName_.find_first_not_of(' ');
        size_t b = fontName_.find_last_not_of(' ');
        std::string name = a == std::string::npos ? std::string() : fontName_.substr(a, b - a + 1);
        if (!name.empty()) {
            auto it =
                std::find_if(fonts_.begin(), fonts_.end(), [&](auto &f) { return f.first == fontNumber_; });
            // The first name given for a font number stays; a blank name is never recorded.
            if (it == fonts_.end()) fonts_.emplace_back(fontNumber_, name);
        }
        fontName_.clear();
    }

    // Turns table numbers into names and colours at the moment text is added, so the tables must
    // have been read before the text that uses them.
    RichRun format() const {
        RichRun r;
        r.bold = st_.bold;
        r.italic = st_.italic;
        r.underline = st_.underline;
        r.strike = st_.strike;
        r.sizeHalfPoints = st_.fs;
        // A negative number means no \f is in force. A number missing from the table leaves the
        // run's font empty.
        const int font = st_.font >= 0 ? st_.font : deff_;
        for (auto &f : fonts_)
            if (f.first == font) r.font = f.second;
        // Colour 0 is the automatic colour and stays unset, as does a number beyond the table.
        if (st_.cf > 0 && size_t(st_.cf) < colours_.size()) r.colour = colours_[size_t(st_.cf)];
        // The shading colour is exact; a highlight may have been brought to a highlighter's colour.
        const int cb = st_.cbpat > 0 ? st_.cbpat : st_.cb;
        if (cb > 0 && size_t(cb) < colours_.size()) r.background = colours_[size_t(cb)];
        return r;
    }

    void appendText(const std::string &s) {
        flushSurrogate();
        endsWithPar_ = false;
        if (pendingCells_ > 0) {
            // Cells of a table row, set off from each other.
            const int cells = std::min(pendingCells_, 64);
            // Cleared before the nested call, which would otherwise add tabs endlessly. Two \cell
            // words before a text give two tabs, and the cap of 64 bounds long runs of empty
            // cells.
            pendingCells_ = 0;
            appendText(std::string(size_t(cells), '\t'));
        }
        RichParagraph &p = doc_.paragraphs.back();
        // The paragraph takes the alignment in force when its latest text arrives.
        p.align = st_.align;
        RichRun f = format();
        if (!p.runs.empty()) {
            // Text arrives a character at a time, so it joins the last run when the formatting is
            // equal. The comparison covers the whole run, hence the copy without text, and f gets
            // its own text only afterwards.
            RichRun probe = p.runs.back();
            probe.text.clear();
            if (probe == f) {
                p.runs.back().text += s;
                return;
            }
        }
        f.text = s;
        p.runs.push_back(std::move(f));
    }

    void paragraph() {
        if (st_.dest != Dest::Text) return;
        // At the limit the break is ignored and later text joins the last paragraph.
        if (doc_.paragraphs.size() >= kMaxParagraphs) return;
        // Before the new paragraph is added, so that a replacement character lands in the one it
        // belongs to.
        flushSurrogate();
        pendingCells_ = 0;
        doc_.paragraphs.emplace_back();
        doc_.paragraphs.back().align = st_.align;
        // Set last, because flushing a surrogate adds text and clears it; run() uses it to drop
        // the paragraph a final \par opened.
        endsWithPar_ = true;
    }

    // A reference, so the string must outlive the Reader.
    const std::string &in_;
    RichText doc_;
    State st_;
    std::vector<State> stack_;
    size_t overflow_ = 0;
    int skip_ = 0;
    std::vector<std::pair<int, std::string>> fonts_;
    std::vector<std::optional<Rgb>> colours_;
    Rgb cur_;
    bool colourPending_ = false;
    bool inFont_ = false;
    int fontNumber_ = 0;
    std::string fontName_;
    int deff_ = 0;
    std::vector<Style> styles_;
    int style_ = -1;  // the style the stylesheet is defining, an index of styles_
    uint32_t highSurrogate_ = 0;
    int pendingCells_ = 0;
    bool endsWithPar_ = false;
};

// ---- Writer -----------------------------------------------------------------------------------

void escapeText(std::string &out, const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = nextCodePoint(text, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += char(cp);
        } else if (cp == '\t') {
            // The space ends the control word and is swallowed when read back.
            out += "\\tab ";
        } else if (cp < 0x20) {
            // Other control characters, line breaks included, are dropped; paragraphs are
            // separated by the caller.
            continue;
        } else if (cp < 0x80) {
            out += char(cp);
        } else {
            std::string one;
            appendUtf8(one, cp);
            std::string b = common::utf8ToCp1252(one);
            char buf[16];
            auto unit = [&](uint32_t u) {
                const int v = u > 32767 ? int(u) - 65536 : int(u);
                std::snprintf(buf, sizeof buf, "\\u%d?", v);
                out += buf;
            };
            // A lone question mark is taken as having no counterpart in the code page; a real one
            // is below 0x80 and was written above.
            if (b.size() == 1 && b[0] != '?') {
                std::snprintf(buf, sizeof buf, "\\'%02x", static_cast<unsigned char>(b[0]));
                out += buf;
            } else if (cp > 0xFFFF && cp <= 0x10FFFF) {
                // UTF-16: a high and a low surrogate, as RTF readers expect.
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                // A value beyond the Unicode range is replaced by a question mark.
                unit(cp > 0xFFFF ? uint32_t('?') : cp);
            }
        }
    }
}

}  // namespace

// Line breaks stand between paragraphs, not after the last, so three paragraphs give two of them.
std::string RichText::plainText() const {
    std::string out;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        if (p) out += '\n';
        for (auto &r : paragraphs[p].runs) out += r.text;
    }
    return out;
}

// Only text starting with the RTF signature, after optional white space, goes to the Reader.
// Anything else, empty input included, is kept as plain text.
RichText parseRtf(const std::string &rtf) {
    size_t first = rtf.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || rtf.compare(first, 5, "{\\rtf") != 0) return plainRichText(rtf);
    return Reader(rtf).run();
}

// The result has at least one paragraph, even for empty input. Text ending in a line break gets an
// empty last paragraph.
RichText plainRichText(const std::string &utf8) {
    RichText doc;
    doc.paragraphs.emplace_back();
    std::string line;
    auto flush = [&] {
        // An empty line becomes a paragraph without runs.
        if (!line.empty()) {
            RichRun r;
            r.text = line;
            doc.paragraphs.back().runs.push_back(r);
        }
        line.clear();
    };
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        // Makes CR LF count as one break; a CR alone disappears.
        if (c == '\r') continue;
        if (c == '\n') {
            flush();
            doc.paragraphs.emplace_back();
        } else {
            line += c;
        }
    }
    flush();
    return doc;
}

// Goes through the runs twice, because the tables must stand before the text. The first pass fills
// them, and the second finds the same entries again and so gets the same numbers.
std::string writeRtf(const RichText &doc) {
    // Tables first: every font and colour the runs use.
    std::vector<std::string> fonts{"Arial"};
    // Font 0 is Arial, which also serves runs that name no font and matches \deff0.
    std::vector<Rgb> colours;
    auto fontIndex = [&](const std::string &f) {
        auto it = std::find(fonts.begin(), fonts.end(), f);
        if (it != fonts.end()) return int(it - fonts.begin());
        fonts.push_back(f);
        return int(fonts.size() - 1);
    };
    auto colourIndex = [&](Rgb c) {
        auto it = std::find(colours.begin(), colours.end(), c);
        // Numbers start at 1, since entry 0 is the empty one written first in the colour table.
        // The first colour collected is therefore \cf1.
        if (it != colours.end()) return int(it - colours.begin()) + 1;
        colours.push_back(c);
        return int(colours.size());
    };
    for (auto &p : doc.paragraphs)
        for (auto &r : p.runs) {
            fontIndex(r.font.empty() ? "Arial" : r.font);
            if (r.colour) colourIndex(*r.colour);
            if (r.background) colourIndex(*r.background);
        }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
        escapeText(out, fonts[i]);
        out += ";}";
    }
    out += "}";
    if (!colours.empty()) {
        out += "{\\colortbl ;";
        for (Rgb c : colours)
            out += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" +
                   std::to_string(c.b) + ";";
        out += "}";
    }
    out += "\\viewkind4\\uc1";

    // Character state as written so far.
    bool b = false, i = false, u = false, s = false;
    int f = 0, fs = 18, cf = 0, cb = 0;
    out += "\\pard\\f0\\fs18 ";
    for (size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        const RichParagraph &p = doc.paragraphs[pi];
        // \pard brings the alignment back to left, so Left needs no word of its own. Character
        // formatting is not reset by it, which is why the state above carries on across
        // paragraphs.
        if (pi) out += "\\par\n\\pard";
        switch (p.align) {
            case Align::Left:
                break;
            case Align::Center:
                out += "\\qc";
                break;
            case Align::Right:
                out += "\\qr";
                break;
            case Align::Justify:
                out += "\\qj";
                break;
        }
        // Ends the last control word, so that the text is not read as part of it. A left-aligned
        // first paragraph already has the space after \fs18.
        if (pi || p.align != Align::Left) out += ' ';
        for (auto &r : p.runs) {
            std::string ctl;
            int rf = fontIndex(r.font.empty() ? "Arial" : r.font);
            int rcf = r.colour ? colourIndex(*r.colour) : 0;
            int rcb = r.background ? colourIndex(*r.background) : 0;
            // Each of these appends the change and then records it: a bold run followed by a plain
            // one gives \b and later \b0.
            if (r.bold != b) ctl += r.bold ? "\\b" : "\\b0", b = r.bold;
            if (r.italic != i) ctl += r.italic ? "\\i" : "\\i0", i = r.italic;
            if (r.underline != u) ctl += r.underline ? "\\ul" : "\\ulnone", u = r.underline;
            if (r.strike != s) ctl += r.strike ? "\\strike" : "\\strike0", s = r.strike;
            if (rf != f) ctl += "\\f" + std::to_string(rf), f = rf;
            if (r.sizeHalfPoints != fs)
                ctl += "\\fs" + std::to_string(r.sizeHalfPoints), fs = r.sizeHalfPoints;
            // 0 returns to the automatic colour after a coloured run.
            if (rcf != cf) ctl += "\\cf" + std::to_string(rcf), cf = rcf;
            // The highlight for every reader, the shading for those that keep any colour.
            if (rcb != cb)
                ctl += "\\highlight" + std::to_string(rcb) + "\\chcbpat" + std::to_string(rcb), cb = rcb;
            // One space ends the whole group of words. Without it a text of 7 after \fs24 would be
            // read as \fs247.
            if (!ctl.empty()) out += ctl + ' ';
            escapeText(out, r.text);
        }
    }
    // The last paragraph ends with its mark, as word processors write it.
    out += "\\par\n}";
    // Reading this back, run() drops the paragraph that the final \par opens, so the number of
    // paragraphs is kept even when the last one is empty.
    return out;
}

}  // namespace gui

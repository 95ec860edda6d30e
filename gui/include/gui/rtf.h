#pragma once
// Rich text as the editor gadget exchanges it: a small document model and its RTF form.
// Qt-free, so the reader can be fuzzed on its own.
//
// Written RTF (what App::richText delivers) is 7-bit ASCII in the form
//   {\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Arial;}}{\colortbl ;...}
//    \viewkind4\uc1\pard\f0\fs18 text\par ... \par}
// with characters above 127 as \'xx (Windows-1252) or \uN? when Windows-1252 has no form (a
// character above U+FFFF as its two UTF-16 surrogates, each \uN?); a background is written as
// \highlightN and \chcbpatN; every paragraph, the last one too, ends with \par.
// Read RTF understands: groups, \par and \line (both end a paragraph; a \par at the very end
// closes the last paragraph), \tab, \cell (cells of a row are set off by a tab) and \row (ends
// the row's paragraph), \pard \plain \ql \qc \qr \qj, \b \i \ul \ulnone \strike (with 0 to
// switch off), \fs, \f with the font table and \deff, \cf, \chcbpat (preferred), \cb and
// \highlight with the colour table, \sN and \csN with the character formats of the stylesheet's
// styles (and those they are based on), \'xx, \uN with \ucN skipping and surrogate pairs (a half
// without its partner reads as U+FFFD), \\ \{ \} \~ \- \_, and skips \* destinations, \info,
// \pict and the other known non-text destinations; \binN data is skipped whole. Without \fs
// text is 12 points, RTF's default. Raw bytes above 127 are read as Windows-1252. Anything
// malformed (unbalanced braces, a truncated control word) is read as far as it goes; nothing is
// thrown.
#include <optional>
#include <string>
#include <vector>

#include "gui/types.h"

namespace gui {

struct RichRun {
    std::string text;  // UTF-8, no line breaks (a "\n" never occurs here)
    bool bold = false, italic = false, underline = false, strike = false;
    int sizeHalfPoints = 18;  // 9 pt
    std::string font = "Arial";
    std::optional<Rgb> colour;      // text colour; nullopt = default (black)
    std::optional<Rgb> background;  // highlight; nullopt = none
    friend bool operator==(const RichRun &, const RichRun &) = default;
};

enum class Align { Left, Center, Right, Justify };

struct RichParagraph {
    std::vector<RichRun> runs;
    Align align = Align::Left;
    friend bool operator==(const RichParagraph &, const RichParagraph &) = default;
};

struct RichText {
    std::vector<RichParagraph> paragraphs;  // at least one after parsing
    std::string plainText() const;          // paragraphs joined with "\n"
    friend bool operator==(const RichText &, const RichText &) = default;
};

RichText parseRtf(const std::string &rtf);  // text that does not start with "{\rtf" is plain text
std::string writeRtf(const RichText &doc);
RichText plainRichText(const std::string &utf8);  // one run per line, default format

}  // namespace gui

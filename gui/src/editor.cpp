// The rich-text editor gadget: its content as RTF and the formatting of its selection.
#include "gui/rtf.h"
#include "internal.h"

namespace gui {

namespace {

// The font name the program asked for, kept beside the family Qt resolves it to.
constexpr int kRequestedFont = QTextFormat::UserProperty + 1;

// Gives the QTextEdit behind an editor gadget, or null when the lookup for the Editor kind finds
// no record. The cast rests on that kind, and the callers test for null before they touch the
// widget.
QTextEdit *editorOf(App::Impl &d, int gadget) {
    GadgetRec *g = d.gad(gadget, GadgetKind::Editor);
    return g ? static_cast<QTextEdit *>(g->w) : nullptr;
}

// Counterpart of runOf: what is set here has to be readable there. The family is the one makeQFont
// settled on, while the name as asked travels along in its own property, so that richText can
// write it back unchanged.
QTextCharFormat charFormatOf(const RichRun &r) {
    QTextCharFormat f;
    QFont q = makeQFont(Font{r.font.empty() ? "Arial" : r.font, 9, r.bold, r.italic, r.underline});
    f.setFontFamilies({q.family()});
    f.setProperty(kRequestedFont, qs(r.font.empty() ? "Arial" : r.font));
    // A font that makeQFont made Black keeps that weight whether or not the run is bold; setting
    // Bold here would make it lighter.
    f.setFontWeight(q.weight() == QFont::Black ? QFont::Black : (r.bold ? QFont::Bold : QFont::Normal));
    f.setFontItalic(r.italic);
    f.setFontUnderline(r.underline);
    f.setFontStrikeOut(r.strike);
    // Sizes are counted in half points: 19 becomes 9.5 points, and runOf gets int(9.5 * 2 + 0.5) =
    // 19 back.
    f.setFontPointSize(r.sizeHalfPoints / 2.0);
    f.setForeground(r.colour ? QBrush(qc(*r.colour)) : QBrush(Qt::black));
    if (r.background) f.setBackground(QBrush(qc(*r.background)));
    return f;
}

RichRun runOf(const QTextCharFormat &f, const QString &text) {
    RichRun r;
    r.text = ss(text);
    QVariant req = f.property(kRequestedFont);
    QStringList fam = f.fontFamilies().toStringList();
    // Text that did not come through charFormatOf may lack the property; then the first family of
    // the format counts, and Arial if it has none.
    r.font = req.isValid() ? ss(req.toString()) : (fam.isEmpty() ? std::string("Arial") : ss(fam.first()));
    if (r.font == "Liberation Sans") r.font = "Arial";
    // The weight of Arial Black belongs to the font itself, so it is not reported as bold.
    bool heavy = r.font == "Arial Black";
    r.bold = !heavy && f.fontWeight() >= QFont::DemiBold;
    r.italic = f.fontItalic();
    r.underline = f.fontUnderline();
    r.strike = f.fontStrikeOut();
    double pt = f.fontPointSize();
    // The size is 0 when the format sets none; 18 half points are the 9 points that addEditor
    // gives the document as its default font.
    r.sizeHalfPoints = pt > 0 ? int(pt * 2 + 0.5) : 18;
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        QColor c = f.foreground().color();
        // Black is left out because charFormatOf paints a run without a colour black, so the round
        // trip looks the same.
        if (c != QColor(Qt::black)) r.colour = rgbOf(c);
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        r.background = rgbOf(f.background().color());
    return r;
}

// Tests single bits, since the value may carry other flags as well; whatever matches none of them
// counts as left.
Align alignOf(Qt::Alignment a) {
    if (a & Qt::AlignHCenter) return Align::Center;
    if (a & Qt::AlignRight) return Align::Right;
    if (a & Qt::AlignJustify) return Align::Justify;
    return Align::Left;
}

Qt::Alignment qtAlign(Align a) {
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Right:
            return Qt::AlignRight;
        case Align::Justify:
            return Qt::AlignJustify;
        default:
            return Qt::AlignLeft;
    }
}

RichText documentOf(const QTextDocument &doc) {
    RichText out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        RichParagraph p;
        p.align = alignOf(b.blockFormat().alignment());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment frag = it.fragment();
            if (!frag.isValid() || frag.text().isEmpty()) continue;
            // Qt marks line breaks inside a block with U+2028; the model keeps paragraphs only.
            QStringList pieces = frag.text().split(QChar(0x2028));
            // For "a", U+2028, "b" the second piece first stores the paragraph holding "a", then
            // goes on with the same alignment and no runs.
            for (int k = 0; k < pieces.size(); ++k) {
                if (k > 0) {
                    out.paragraphs.push_back(p);
                    p.runs.clear();
                }
                if (pieces[k].isEmpty()) continue;
                RichRun r = runOf(frag.charFormat(), pieces[k]);
                if (!p.runs.empty()) {
                    // Both copies lose their text so that the comparison sees the formatting
                    // alone. Neighbours that look alike are joined into one run.
                    RichRun probe = p.runs.back();
                    probe.text.clear();
                    RichRun bare = r;
                    bare.text.clear();
                    if (probe == bare) {
                        p.runs.back().text += r.text;
                        continue;
                    }
                }
                p.runs.push_back(r);
            }
        }
        out.paragraphs.push_back(p);
    }
    if (out.paragraphs.empty()) out.paragraphs.emplace_back();
    return out;
}

void fillDocument(QTextEdit *te, const RichText &doc) {
    te->clear();
    QTextCursor c(te->document());
    bool first = true;
    for (const RichParagraph &p : doc.paragraphs) {
        QTextBlockFormat bf;
        bf.setAlignment(qtAlign(p.align));
        // A cleared document still has one empty block, which takes the first paragraph; inserting
        // a block for it would leave an empty line at the top.
        if (first)
            c.setBlockFormat(bf);
        else
            c.insertBlock(bf);
        first = false;
        for (const RichRun &r : p.runs) c.insertText(qs(r.text), charFormatOf(r));
    }
    // Filling marks the document as modified; resetting the flag makes state() report 0 until
    // something changes.
    te->document()->setModified(false);
    te->moveCursor(QTextCursor::Start);
}

void merge(App::Impl &d, int gadget, const QTextCharFormat &f) {
    QTextEdit *te = editorOf(d, gadget);
    if (!te) return;
    // Changes only the properties set in f and leaves the rest of the selection's formatting
    // alone. While pc lives, the textChanged handler of addEditor reports no Change event.
    ProgramChange pc(d);
    te->mergeCurrentCharFormat(f);
}

}  // namespace

void App::setRichText(int gadget, const std::string &rtf) {
    QTextEdit *te = editorOf(*d_, gadget);
    if (!te) return;
    ProgramChange pc(*d_);
    fillDocument(te, parseRtf(rtf));
}

std::string App::richText(int gadget) const {
    QTextEdit *te = editorOf(*d_, gadget);
    return te ? writeRtf(documentOf(*te->document())) : std::string();
}

void App::setReadOnly(int gadget, bool readOnly) {
    GadgetRec *g = d_->gad(gadget);
    if (!g) return;
    // The lookup is not limited to one kind, as editors and both forms of string field can be
    // read-only; for other widgets the three casts give null and nothing happens.
    if (auto *te = qobject_cast<QTextEdit *>(g->w)) te->setReadOnly(readOnly);
    if (auto *le = qobject_cast<QLineEdit *>(g->w)) le->setReadOnly(readOnly);
    if (auto *pe = qobject_cast<QPlainTextEdit *>(g->w)) pe->setReadOnly(readOnly);
}

void App::setSelection(int gadget, int start, int end) {
    QTextEdit *te = editorOf(*d_, gadget);
    if (!te) return;
    QTextCursor c(te->document());
    // The count includes the closing paragraph mark: "abc" counts 4, so the last cursor position
    // is 3, just behind the c. Both ends are held within 0 and that position, and a negative end
    // selects up to it.
    int last = c.document()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, last));
    c.setPosition(end < 0 ? last : std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    te->setTextCursor(c);
}

void App::selectAll(int gadget) {
    if (QTextEdit *te = editorOf(*d_, gadget)) te->selectAll();
}

void App::setSelectionBold(int gadget) {
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    merge(*d_, gadget, f);
}

void App::setSelectionItalic(int gadget) {
    QTextCharFormat f;
    f.setFontItalic(true);
    merge(*d_, gadget, f);
}

void App::setSelectionUnderline(int gadget) {
    QTextCharFormat f;
    f.setFontUnderline(true);
    merge(*d_, gadget, f);
}

void App::clearSelectionEffects(int gadget) {
    // The values must be set explicitly, because merging skips properties that are absent.
    // Colours, font and size stay as they are.
    QTextCharFormat f;
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setFontStrikeOut(false);
    merge(*d_, gadget, f);
}

void App::setSelectionColor(int gadget, Rgb c) {
    QTextCharFormat f;
    f.setForeground(QBrush(qc(c)));
    merge(*d_, gadget, f);
}

void App::setSelectionBackground(int gadget, Rgb c) {
    QTextCharFormat f;
    f.setBackground(QBrush(qc(c)));
    merge(*d_, gadget, f);
}

void App::setSelectionFontSize(int gadget, int points) {
    if (points <= 0) return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    merge(*d_, gadget, f);
}

}  // namespace gui

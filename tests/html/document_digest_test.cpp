// What the reader builds and layout places, as one digest per page: every
// section with its runs, fonts, colours, link fonts, lines, box values and
// positions. The pages reach most of the cascade (descendant, class, id and
// link selectors, inline styles, misnested tags, a style sheet in the body)
// and of the boxes (lists, tables, headings, rules), so a change meant only to
// make reading or layout faster must leave every digest as it is.
//
// When a change of what is built is meant, the failure prints each page's new
// digest and the first lines of its dump; copy the digests into kPages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <typeinfo>

#include "framework/cp1251.h"
#include "html/block.h"
#include "html/horz_line.h"
#include "html/parser_entry.h"
#include "html/section_list.h"
#include "html/table.h"
#include "html/table_block.h"
#include "html/text_measure.h"
#include "html/text_section.h"

namespace {

// A text form of the document; numbers that only name things (link numbers,
// property serial numbers) are left out, since they depend on what ran before.
class TDumper {
public:
    // Holds the whole dump. Dump seeds it with the header line before calling Cell, and every
    // writer below only appends to it.
    std::string Out;

    // Writes the cell's placement values and owner tag on one entry, then recurses into each of
    // its sections one level deeper. Dump calls it with the document as depth 0, and Block and
    // Table call it for nested cells, so the entire tree is walked from here.
    void Cell(const TCellBasic& cell, int depth) {
        Line(depth, "cell", {cell.StartY, cell.FirstDocPos, cell.Len, cell.HasBackground, int(cell.BackgroundColor),
                             cell.InnerBottom, cell.PaintTop, cell.PaintBottom});
        Out += " tag=" + std::string(cell.OwnerTag());
        for (int i = 0; i < cell.Count(); ++i) Section(*cell.Section(i), depth + 1);
    }

private:
    // Starts a new entry on its own line, indented two spaces per depth level, then appends the
    // label and each value after a space; e.g. depth 2, "run", {3, 0} gives a newline, four spaces
    // and "run 3 0". Callers cast bools and enums to int so they fit the initializer list.
    void Line(int depth, const char* what, std::initializer_list<int> values) {
        Out += "\n" + std::string(static_cast<size_t>(depth) * 2, ' ') + what;
        for (int v : values) Out += " " + std::to_string(v);
    }
    // Appends name=value to the current entry without a newline, so it only makes sense right
    // after a Line call.
    void Text(const std::string& name, const std::string& value) { Out += " " + name + "=" + value; }
    // Prefixes each property by kind (s:, i:, d:), so a string "5" and an int 5 give different
    // dumps. Any other alternative prints "-". Doubles go through std::to_string, which prints six
    // decimals.
    void Value(const TPropValue& v) {
        if (IsString(v)) Out += " s:" + std::string(PropString(v));
        else if (IsInt(v)) Out += " i:" + std::to_string(std::get<int>(v));
        else if (auto d = std::get_if<double>(&v)) Out += " d:" + std::to_string(*d);
        else Out += " -";
    }
    // Italic, underline and strike-out are joined with no separator between them; e.g. italic only
    // gives "/100/" between weight and charset.
    void Font(const TFontDesc& f) {
        Out += " font=" + WideToUtf8(f.Face) + "/" + std::to_string(f.Height) + "/" + std::to_string(f.Weight) +
               "/" + std::to_string(f.Italic) + std::to_string(f.Underline) + std::to_string(f.StrikeOut) + "/" +
               std::to_string(f.Charset);
    }
    void FontInfo(int depth, const ThtFontInfo& f) {
        // PointSize is scaled by 100 and truncated, so a fractional size such as 10.5 still shows
        // as 1050 instead of collapsing to 10.
        Line(depth, "linkfont", {int(f.PointSize * 100), int(f.Style), int(f.TextColor), int(f.BackColor), f.Charset});
        Text("face", f.FaceName);
        Value(f.ExtraSpace);
    }
    void Margins(int depth, const TMarginArray& m) {
        // The empty Line only opens the "box" entry; the slot values follow on it in array order.
        Line(depth, "box", {});
        for (int v : m.Slots) Out += " " + std::to_string(v);
    }

    void Section(const TSectionBase& s, int depth) {
        // The label is the implementation-defined name from typeid, so the dump records the
        // dynamic type of each section.
        Line(depth, typeid(s).name(), {s.FullHeight, s.PaintHeight, s.FirstDocPos, s.Len, s.ZIndex, s.PlacedY,
                                       s.InnerBottom, s.PaintTop, s.PaintBottom, s.InnerTop});
        // These are separate ifs, not else-if, so a section matching more than one of the casts
        // gets every matching detail part, each one level deeper.
        if (auto* t = dynamic_cast<const TSection*>(&s)) TextSection(*t, depth + 1);
        if (auto* b = dynamic_cast<const TBlock*>(&s)) Block(*b, depth + 1);
        if (auto* table = dynamic_cast<const ThtmlTable*>(&s)) Table(*table, depth + 1);
        if (auto* rule = dynamic_cast<const THorzLine*>(&s))
            Line(depth + 1, "rule", {rule->RuleThickness, int(rule->Color), int(rule->Align), rule->NoShade,
                                     rule->HRWidth, rule->LineIndent});
    }

    void TextSection(const TSection& s, int depth) {
        Line(depth, "text", {int(s.Justify), int(s.ClearSide), s.LeadIndent, s.IndentPercent, s.WidthAvailable,
                             s.MinWidthCache, s.MaxWidthCache, s.Images.Count()});
        Text("chars", WideToUtf8(s.SectionText));
        // Source index pairs are appended as Pos:Index to the same entry as the chars, without an
        // entry of their own.
        for (const IndexObj& index : s.SourceIndexMap)
            Out += " " + std::to_string(index.Pos) + ":" + std::to_string(index.Index);
        // Each font run gets its own entry, with its font, link URL, target and title appended,
        // and any link fonts listed one level below it.
        for (int i = 0; i < s.Fonts.Count(); ++i) {
            const TFontObj& run = *s.Fonts.Run(i);
            Line(depth + 1, "run", {run.RunStart, int(run.FontColor), int(run.BackColor), run.ExtraSpace,
                                    run.RunLineHeight, run.MetricHeight, run.MetricDescent, run.GetOverhang(),
                                    int(run.ScriptShift), run.IsVisited, run.IsHovered});
            Font(run.RunFont);
            Text("url", run.LinkTarget().Url);
            Text("target", run.LinkTarget().Target);
            Text("title", run.Title());
            if (run.LinkFonts())
                for (const ThtFontInfo& f : run.LinkFonts()->Fonts) FontInfo(depth + 2, f);
        }
        for (const auto& line : s.Lines)
            Line(depth + 1, "line", {line.Start, line.SpaceBefore, line.SpaceAfter, line.LineHeightPx,
                                     line.LineImageHeight(), line.LineCharCount, line.Descent, line.LineIndent,
                                     line.Spaces, line.Extra, line.LayoutTop, line.HasBorders()});
    }

    void Block(const TBlock& b, int depth) {
        Line(depth, "block", {b.EmBase, b.ExBase, int(b.BorderStyle), int(b.FloatSide), int(b.ClearSide),
                              b.IsListBlock, int(b.Positioning), int(b.Visibility), b.BottomIsAuto,
                              b.PageBreakAbove, b.PageBreakBelow, b.AvoidBreakInside, b.NotDisplayed,
                              b.ContentWidth, b.ClearSpace, b.ContentIndent, b.PosTop(), b.PosLeft(), b.ContentBottomY,
                              b.BorderRect.Left, b.BorderRect.Top, b.BorderRect.Right, b.BorderRect.Bottom});
        Text("tag", b.TagAndClass());
        Text("title", b.Title());
        Margins(depth, b.BoxValues);
        // The bounds are inclusive, so every raw value from First through Last is written, unset
        // ones as "-".
        for (int i = TVMarginArray::First; i <= TVMarginArray::Last; ++i)
            Value(b.RawBoxValues[static_cast<PropIndices>(i)]);
        if (auto* item = dynamic_cast<const TBlockLI*>(&b)) {
            Line(depth, "item", {int(item->ListKind), item->ItemNumber, int(item->BulletKind), int(item->BulletColor),
                                 item->BulletY});
            Font(item->BulletFont);
        }
        if (auto* tb = dynamic_cast<const TTableBlock*>(&b))
            Line(depth, "tableblock", {tb->GivenTableWidth, tb->WidthIsPercent, int(tb->AttrBgColor), tb->AttrHSpace,
                                       tb->AttrVSpace, tb->HasCaption, tb->TableBorder, int(tb->TableJustify),
                                       tb->TableIndent, tb->WidthFromCaption});
        // ChildCell is dereferenced without a check, so every block reached here must have one.
        Cell(*b.ChildCell, depth + 1);
    }

    void Table(const ThtmlTable& t, int depth) {
        Line(depth, "table", {t.Indent, t.BorderWidth, t.ColumnCount, t.GivenTableWidth, t.CellPadding,
                              t.CellSpacing, t.HasBackColor, int(t.FillColor), t.LayoutLeft});
        // All five vectors run onto the table entry with no marker between them, so only the order
        // Widths, MinWidths, MaxWidths, Percents, Heights tells them apart.
        for (const std::vector<int>* v : {&t.Widths, &t.MinWidths, &t.MaxWidths, &t.Percents, &t.Heights})
            for (int w : *v) Out += " " + std::to_string(w);
        for (int r = 0; r < t.RowCount(); ++r) {
            const TCellList& row = *t.Row(r);
            Line(depth + 1, "row", {row.Count()});
            for (int c = 0; c < row.Count(); ++c) {
                const TCellObj* cell = row.Cell(c);
                // A null slot still writes a "place" entry, so the cells after it in the row keep
                // their column positions in the dump.
                if (!cell) {
                    Line(depth + 2, "place", {});
                    continue;
                }
                Line(depth + 2, "tablecell",
                     {cell->ColSpan, cell->RowSpan, cell->SpanWidth, cell->SpanHeight, cell->CellGivenWidth,
                      cell->WidthIsPercent, cell->CellGivenHeight, int(cell->VAlign), cell->AlignOffsetY,
                      cell->EmBase, cell->InsetTop, cell->InsetRight, cell->InsetBottom, cell->InsetLeft,
                      cell->BorderTopPx, cell->BorderLeftPx, cell->BorderStyle});
                Margins(depth + 2, cell->BoxValues);
                Cell(*cell->Cell, depth + 3);
            }
        }
    }
};

// 64-bit FNV-1a: each byte is first xored into the hash, then the hash is multiplied, with
// unsigned wraparound modulo 2^64. Reading bytes as unsigned char keeps high single-byte
// characters from sign-extending.
uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Shared head for the article and selectors pages. The sheet reaches type, class, id, descendant
// and link pseudo-class selectors, and its META declares the single-byte charset the bodies are
// converted to.
const char kHead[] =
    "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
    "<TITLE>Article</TITLE><STYLE type=\"text/css\">"
    "BODY { margin-left: 10px; margin-right: 10px; }\n"
    "P { margin-top: 4px; margin-bottom: 4px; text-align: justify; }\n"
    "P.term { font-size: 150%; color: #7A2E00; margin-bottom: 10px; }\n"
    "SPAN.syn { font-size: 80%; font-style: italic; color: #555555; }\n"
    "TT { font-family: \"Courier New\"; color: #003C78; }\n"
    "LI { margin-top: 2px; }\n"
    "UL LI TT { font-weight: bold }\n"
    "P.term B { text-decoration: underline }\n"
    "A:link { color: #0000C0 } A:visited { color: #600060 } A:hover { color: #FF0000; font-style: italic }\n"
    "A.ext:link { color: #008000 }\n"
    "#note { background-color: #FFFFE0; border: solid 1px #808080; padding: 2px }\n"
    ".wide { letter-spacing: 2px; text-transform: uppercase }\n"
    "</STYLE></HEAD>";

// The article the viewer's benchmark reads: a term, paragraphs with bold,
// italic and a link, and a list after every third.
std::string Article(int paragraphs) {
    // Utf8ToAnsi turns the Cyrillic source text into that single-byte form, so the parser reads it
    // as the META declares.
    std::string html = kHead + Utf8ToAnsi("<BODY><p class=term><b>Сеть передачи данных</b></p>");
    for (int n = 1; n <= paragraphs; ++n) {
        html += Utf8ToAnsi("<p>Термин <b>номер " + std::to_string(n) +
                           "</b> означает способ передачи данных между узлами сети, при котором каждый пакет несёт "
                           "<i>адрес получателя</i> и проходит через <a href=\"#t" + std::to_string(n) +
                           "\">несколько</a> промежуточных узлов.</p>\r\n");
        // A list follows every third paragraph; with 12 paragraphs that means after 3, 6, 9 and
        // 12, so four lists of four items.
        if (n % 3 == 0) {
            html += "<ul>";
            for (int i = 0; i < 4; ++i)
                html += Utf8ToAnsi("<li>Пункт " + std::to_string(i) +
                                   ": <tt>протокол</tt> и <span class=syn>синоним</span></li>");
            html += "</ul>\r\n";
        }
    }
    return html + "</BODY></HTML>";
}

// Builds depth copies of open, the word, depth copies of close, then "after" outside them all;
// e.g. depth 2 with <div> gives "<body><div><div>deep</div></div>after". No closing body tag is
// written.
std::string Nested(const char* open, const char* close, int depth) {
    std::string html = "<body>";
    for (int i = 0; i < depth; ++i) html += open;
    html += "deep";
    for (int i = 0; i < depth; ++i) html += close;
    return html + "after";
}

struct Page {
    const char* Name;
    std::string Html;
    const char* Digest;
};

// Each Digest is the FNV-1a of a page's wide and narrow dumps, written as 16 hex digits. The array
// is built during static initialization, so Article and Utf8ToAnsi run before any test.
const Page kPages[] = {
    {"article", Article(12), "b941ef3939e8b807"},
    {"selectors",
     std::string(kHead) +
         "<body link=#112233 vlink=#445566 alink=#778899 text=#202020>"
         "<p class=term>Term <b>bold</b> <a href=a.htm>link</a> <a class=ext href=b.htm title=\"Far\">ext</a></p>"
         "<div id=note>Note <span style=\"color: red; font-size: 14pt\">red <b>bold red</b></span> "
         "<span class=wide>wide text</span></div>"
         "<p>mis<b>nested <i>tags</b> go</i> on <font color=green size=+1>font <font face=Arial size=2>"
         "inner</font></font> <u>under</u> <s>strike</s> <sub>sub</sub><sup>sup</sup> "
         "<span style=\"font-variant: small-caps\">Small Caps</span> <big>big</big><small>small</small></p>"
         "<ul><li><tt>in list</tt><ol type=a start=3><li>x<li value=9>y</ol><li><a href=c.htm><b>bold link</b></a>"
         "</ul><dl><dt>term<dd>definition</dl>",
     "680e5bb546f333ee"},
    {"blocks",
     "<body bgcolor=#FFFFF0><h1 align=center>Head</h1><h3>Sub <i>head</i></h3><hr width=50% size=4 noshade>"
     "<blockquote>quoted <p align=right>right</blockquote><center>centred</center>"
     "<pre>pre  formatted\n  text <b>bold</b>\n</pre><div style=\"margin-left: 2em; border: dashed 2px blue; "
     "padding: 4px; width: 300px\">boxed <p style=\"text-indent: 20px\">indented first line of a paragraph that "
     "runs on long enough to wrap in the box</p></div><p style=\"float: right; width: 100px\">floating</p>"
     "<p style=\"clear: both; line-height: 30px\">cleared</p>after<br>break<br clear=all>end",
     "6f818946f5fd58f1"},
    {"tables",
     "<body><table border=2 cellpadding=4 cellspacing=3 width=80% bgcolor=#E0E0FF><caption>Cap</caption>"
     "<tr><th>one<th colspan=2 align=right>two</tr><tr><td rowspan=2 valign=top width=100>a <b>b</b>"
     "<td style=\"background-color: #FFE0E0; padding: 6px\">c<ul><li>d<li>e</ul><td>f</tr>"
     "<tr><td><table border=1><tr><td>inner</table><td height=40>g</tr></table>"
     "<table align=left width=120><tr><td>float</table>text beside the table",
     "6956bd720910a203"},
    {"style in the body",
     "<body><p class=x>before <span class=y>span</span></p>"
     "<style>P.x { color: #C00000; font-size: 20px } .y { font-weight: bold } P.x SPAN { font-style: italic }</style>"
     "<p class=x>after <span class=y>span</span></p><p>plain <span class=y>span</span></p>",
     "f2ab14cf2af03302"},
    {"deep nesting",
     Nested("<span style=\"border-style: solid; margin-left: 1px\"><b>", "</b></span>", 300) +
         Nested("<div>", "</div>", 600),
     "a0e5a51eaab9cc2e"},
};

// While the object lives, all text measuring goes through the member measurer, which is built
// before the constructor body runs, so the pointer handed over is valid. The destructor resets it
// to null so no later code keeps a pointer to the destroyed member.
struct FakeScreen {
    FakeScreen() { SetScreenMeasurer(&measurer); }
    ~FakeScreen() { SetScreenMeasurer(nullptr); }
    TTableMeasurer measurer{std::make_unique<TFakeGlyphSource>()};
};

// Parses the page and lays it out at the given width before dumping, so the dump reflects both the
// built tree and its placement.
std::string Dump(const std::string& html, int width) {
    FakeScreen screen;
    TSectionList doc(nullptr);
    doc.SetFonts("Times New Roman", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF0000, 0xFFFFFF, false, true, 1, 5,
                 10);
    ParseHTMLString(html, &doc, {});
    // Both are filled by DoLogic; their values go into the header line.
    int scrollWidth = 0, positions = 0;
    const int height = doc.DoLogic(nullptr, 0, width, 500, 0, scrollWidth, positions);
    TDumper dumper;
    dumper.Out = "height " + std::to_string(height) + " scroll " + std::to_string(scrollWidth) + " positions " +
                 std::to_string(positions) + " links " + std::to_string(doc.LinkRuns.size()) +
                 " background " + std::to_string(doc.Background);
    // Inline boxes: the identity number only pairs a start with its end.
    std::map<int, int> ids;
    for (int i = 0; i < doc.InlineBorders->Count(); ++i) {
        const InlineRec& rec = *doc.InlineBorders->Rec(i);
        // emplace returns the existing entry for an ID already seen, or inserts the next ordinal.
        // Because ids.size() is evaluated before the insert, the first new ID gets 0; e.g. IDs 57,
        // 57, 90 print as 0, 0, 1.
        dumper.Out += "\ninline " + std::to_string(ids.emplace(rec.ID, int(ids.size())).first->second) + " " +
                      std::to_string(doc.InlineBorders->FirstPosOf(i)) + " " +
                      std::to_string(doc.InlineBorders->EndPosOf(i));
        for (int v : rec.BoxValues.Slots) dumper.Out += " " + std::to_string(v);
    }
    // The section list is itself passed as a cell, so the top-level sections appear one level
    // below the document's own cell entry.
    dumper.Cell(doc, 0);
    return dumper.Out;
}

TEST(DocumentDigestTest, PagesBuildAndLayOutAsBefore) {
    for (const Page& page : kPages) {
        // Adds the page name to any failure, since all pages share one test.
        SCOPED_TRACE(page.Name);
        // Two widths: the wide one keeps most lines whole, the narrow one
        // wraps and squeezes the tables.
        const std::string dump = Dump(page.Html, 640) + "\n--- narrow\n" + Dump(page.Html, 180);
        // Room for 16 hex digits and the terminating null; %016llx zero-pads, so a hash with
        // leading zero nibbles still gives 16 digits.
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv1a(dump)));
        // EXPECT rather than ASSERT lets the loop go on, so one run reports every page that
        // changed. Only the first 3000 characters of the dump are printed.
        EXPECT_EQ(std::string(digest), page.Digest) << dump.substr(0, 3000);
    }
}

}  // namespace

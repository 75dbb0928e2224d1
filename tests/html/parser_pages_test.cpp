// Pages as authors and word processors write them: body margins, styles
// around tables, scripts, preformatted text, forms, maps and plain text.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <variant>

#include "html/form_controls.h"
#include "html/image_map.h"
#include "html/style_props.h"
#include "parsed_doc.h"

namespace {

// Scans only the document's top-level sections and returns the first body block among them, or
// null when there is none, which each case asserts against before reading margins.
TBodyBlock* BodyOf(const TSectionList& doc) {
    for (int i = 0; i < doc.Count(); ++i)
        if (auto* body = dynamic_cast<TBodyBlock*>(doc.Section(i))) return body;
    return nullptr;
}

// A margin as the box holds it: pixels, or the style sheet's text.
std::string MarginOf(const TBlock& block, PropIndices side) {
    // The box keeps each side as a variant. A pixel count comes back as its decimal text and a
    // style sheet value as written, such as "30px". Any other kind gives "?", so it fails every
    // expectation instead of passing by chance.
    const TPropValue& v = block.RawBoxValues[side];
    if (std::holds_alternative<int>(v)) return std::to_string(std::get<int>(v));
    return IsString(v) ? std::string(PropString(v)) : "?";
}

// The defaults of 10 across and 5 down are the last two margin arguments ParsedDoc passes to
// SetFonts. MARGINWIDTH=500 yields 200, so a tag's width is capped there, and topmargin=-3 yields
// 0. In the last case the style sheet's values win over the tag's zeros and keep their units.
TEST(ParserPages, BodyMarginsComeFromTheViewerTheTagOrTheStyleSheet) {
    struct Case {
        const char* html;
        const char *across, *down;
    } cases[] = {
        {"x", "10", "5"},
        {"<body>x", "10", "5"},
        {"<body text=red>x", "10", "5"},
        {"<BODY MARGINWIDTH=500>x", "200", "5"},
        {"<body leftmargin=0 topmargin=-3>x", "0", "0"},
        {"<body marginheight=20>x", "10", "20"},
        {"<style>body { margin-left: 30px; margin-top: 7px }</style><body marginwidth=0 marginheight=0>x", "30px",
         "7px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        // Each case parses into a fresh document, so no margin carries over from the case before.
        ParsedDoc d(c.html);
        const TBodyBlock* body = BodyOf(d.doc);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(MarginOf(*body, PropIndices::MarginLeft), c.across);
        EXPECT_EQ(MarginOf(*body, PropIndices::MarginTop), c.down);
        // Only a style sheet sets the sides apart.
        if (std::string(c.html).find("style") == std::string::npos) {
            // Without a style sheet the right and bottom sides must mirror the left and top values
            // the tag or viewer set.
            EXPECT_EQ(MarginOf(*body, PropIndices::MarginRight), c.across);
            EXPECT_EQ(MarginOf(*body, PropIndices::MarginBottom), c.down);
        }
    }
}

// Colour of the run holding `text`, without the palette flag; -1 when absent.
int ColorOf(const TSectionList& doc, const std::wstring& text) {
    // RunHolding takes the last run starting at or before the text's first occurrence. A null run
    // means no text section holds the text.
    const TFontObj* run = RunHolding(doc, text);
    return run ? static_cast<int>(run->FontColor & 0xFFFFFF) : -1;
}

// An element opened outside a table and closed in a cell ends there for later cells too: in the
// second case "d" and "f" fall back to black. An element left open inside a cell stops at the
// cell's end, as the fourth case's "d" and "after" show. Closing only the bold inside a caption
// keeps the red font open through the cells and after the table.
TEST(ParserPages, AnElementClosedInsideACellEndsThereWithoutShiftingTheTablesStyles) {
    // Colours as stored: blue-green-red.
    constexpr int red = 0x0000FF, green = 0x008000, blue = 0xFF0000, black = 0;
    struct Expect {
        const wchar_t* text;
        int color;
    };
    struct Case {
        const char* html;
        std::vector<Expect> expects;
    } cases[] = {
        {"<font color=red>a<table><tr style=\"color:blue\"><td style=\"color:green\">b</font>c<td>d</table>e",
         {{L"a", red}, {L"b", green}, {L"c", green}, {L"d", blue}, {L"e", black}}},
        {"<font color=red>a<table><tr><td>b</font>c</td><td>d</td></tr><tr><td>f</td></tr></table>e",
         {{L"a", red}, {L"b", red}, {L"c", black}, {L"d", black}, {L"f", black}, {L"e", black}}},
        {"<b><font color=red>a<table><caption>t</b></caption><tr><td style=\"color:green\">b<td>c</table>e",
         {{L"t", red}, {L"b", green}, {L"c", red}, {L"e", red}}},
        {"<table><tr><td><font color=red>open<td>d</table>after", {{L"open", red}, {L"d", black}, {L"after", black}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        ParsedDoc d(c.html);
        // The streamed length only labels a failure; the text itself is already in the trace.
        for (const Expect& e : c.expects) EXPECT_EQ(ColorOf(d.doc, e.text), e.color) << std::wstring(e.text).size();
        // The parser's property stack must be empty once a parse ends; a leftover entry would leak
        // styles into the next case's document.
        EXPECT_EQ(PropStack.Count(), 0);
    }
}

// The callback gets the text between the tags untouched, except that each "\n" arrives as "\r\n".
// The end tag matches in any case and with a space before ">". An unclosed script takes the rest
// of the page, so only "a" remains as text. Inside pre, the newline before the script still splits
// the text into two sections.
TEST(ParserPages, ScriptsAreReadAsWrittenUpToTheirEndTag) {
    struct Case {
        const char* html;
        const char* script;
        const wchar_t* text;
    } cases[] = {
        {"a<script>if(a<b)x();</script>b", "if(a<b)x();", L"ab|"},
        {"a<SCRIPT language=js>\nvar s = '<p>x</p>';\n  f(1 < 2);</Script >b", "\r\nvar s = '<p>x</p>';\r\n  f(1 < 2);",
         L"ab|"},
        {"<p>a<script><!-- hide\nx<y--></script>b", "<!-- hide\r\nx<y-->", L"ab|"},
        {"a<script>never closed <b>c", "never closed <b>c", L"a|"},
        {"<pre>x\n<script>a<b</script>y</pre>", "a<b", L"x|y|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        // The "(none)" value makes a case fail visibly when OnScript never fires, rather than
        // matching an empty script text.
        std::string script = "(none)";
        TReaderCallbacks callbacks;
        // Only the last script's text is kept; each case holds at most one script.
        callbacks.OnScript = [&](TObject*, const std::string&, const std::string&, const std::string& text) {
            script = text;
        };
        ParsedDoc d(c.html, callbacks);
        EXPECT_EQ(script, c.script);
        EXPECT_EQ(JoinedTexts(d.doc), c.text);
    }
}

// Inside pre, named, decimal and hex references are all decoded, and each newline ends a section.
// The newline right after the tag and the empty line each still give an empty section here. A
// select becomes one placeholder character. A map and the newlines inside it add no text, and a
// lone "<" stays literal.
TEST(ParserPages, PreformattedTextKeepsItsLinesCharactersAndBoxes) {
    struct Case {
        const char* html;
        const wchar_t* text;
    } cases[] = {
        {"<pre>&#233; &eacute; &rarr; &amp;</pre>", L"\u00E9 \u00E9 \u2192 &|"},
        {"<pre>caf&eacute;\n&#x41;&#1046;</pre>", L"caf\u00E9|A\u0416|"},
        {"<pre>\nfirst\n\nthird</pre>", L"|first||third|"},
        {"<pre>a <select><option>one\n<option>two</select> b</pre>", L"a \x2 b|"},
        {"<pre>a<map name=m>\n<area coords=0,0,1,1>\n</map>b</pre>", L"ab|"},
        {"<pre>a < b</pre>", L"a < b|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        ParsedDoc d(c.html);
        EXPECT_EQ(JoinedTexts(d.doc), c.text);
    }
}

// A paragraph inside pre gets its own box, and pre text resumes after it. An unclosed paragraph is
// closed by the next one. Each form gets a box and one DocForms entry, and an input shows in the
// shape as its placeholder character.
TEST(ParserPages, ParagraphsAndFormsInsidePreformattedTextGetBoxes) {
    struct Case {
        const char* html;
        const char* shape;
        size_t forms;
    } cases[] = {
        {"<pre>a<p>b</p>c</pre>", "body(pre('a' p('b') 'c'))", 0},
        {"<pre>a<p>b<p>c</pre>", "body(pre('a' p('b') p('c')))", 0},
        {"<pre><form><input name=x></form><form><input name=y></form>z</pre>",
         "body(pre(form('\x2') form('\x2') 'z'))", 2},
        {"<pre><form>a<p>b</form>c</pre>", "body(pre(form('a' p('b')) 'c'))", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        ParsedDoc d(c.html);
        EXPECT_EQ(Shape(d.doc), c.shape);
        EXPECT_EQ(d.doc.DocForms.size(), c.forms);
        EXPECT_EQ(PropStack.Count(), 0);
    }
}

// A "</form>" after the table ends the form opened in its cell, so "b" lands in a second form.
// Without it the form runs past the table and holds both inputs. A "</form>" with no form open
// still separates the controls before and after it, and "</p>" does not end a form.
TEST(ParserPages, AStrayFormEndTagEndsTheForm) {
    struct Case {
        const char* html;
        std::vector<size_t> controls;  // per form
    } cases[] = {
        {"<table><tr><td><form><input name=a></td></tr></table></form><input name=b>", {1, 1}},
        {"<table><tr><td><form><input name=a></td></tr></table><input name=b>", {2}},
        {"<input name=a></form><input name=b>", {1, 1}},
        {"<p><form><input name=a></p></form>x<input name=b>", {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        ParsedDoc d(c.html);
        std::vector<size_t> controls;
        // Counts are collected in DocForms order, so the expectation also checks which form came
        // first.
        for (const auto& form : d.doc.DocForms) controls.push_back(form->Controls.size());
        EXPECT_EQ(controls, c.controls);
    }
}

// The map name is stored upper-cased. An area with only two coordinates is dropped, and the nohref
// area is kept but links nowhere, which makes three areas. The maps never closed ("broken" and
// "open") are not recorded, which leaves one map.
TEST(ParserPages, MapsCollectTheirAreasForThePicturesThatUseThem) {
    ParsedDoc d("<map name=Nav><area shape=rect coords=0,0,9,9 href=one.htm target=t title=One>"
                "<area shape=circle coords=30,5,5 href=two.htm><area coords=1,2 href=dropped.htm>"
                "<area nohref coords=50,0,59,9></map>"
                "<map name=broken><area coords=0,0,5,5 href=x.htm><b><i><u>"
                "<map name=open><area coords=0,0,5,5 href=y.htm>");
    ASSERT_EQ(d.doc.ImageMaps.size(), 1u);
    const TMapItem& map = *d.doc.ImageMaps[0];
    EXPECT_EQ(map.MapName, "NAV");
    EXPECT_EQ(map.AreaCount(), 3);
    struct Hit {
        int x, y;
        const char* url;  // null: no link there
    } hits[] = {{5, 5, "one.htm"}, {30, 5, "two.htm"}, {20, 5, nullptr}, {55, 5, nullptr}};
    // (5,5) lies in the rectangle 0..9 and (30,5) is the circle's centre with radius 5. (20,5) is
    // in no area, and (55,5) is only in the nohref one.
    for (const Hit& h : hits) {
        SCOPED_TRACE(testing::Message() << h.x << "," << h.y);
        owned_ptr<TUrlTarget> target;
        std::string title;
        // GetURL returns true only when a linked area holds the point; only then is the target
        // filled and read.
        EXPECT_EQ(map.GetURL(h.x, h.y, target, title), h.url != nullptr);
        if (h.url) {
            EXPECT_EQ(target->Url, h.url);
        }
    }
}

// ParseTextString reads markup as plain characters, and each line becomes a section. The bytes
// after the UTF-8 mark and the unmarked bytes decode to the same three wide characters, so
// unmarked text is read through a single-byte code page.
TEST(ParserPages, PlainTextIsReadAsWritten) {
    struct Case {
        std::string text;
        const wchar_t* lines;
    } cases[] = {
        {"<!-- not a comment -->\nx", L"<!-- not a comment -->|x|"},
        {"<!-- never closed", L"<!-- never closed|"},
        {"\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8", L"\u041F\u0440\u0438|"},
        {"\xCF\xF0\xE8", L"\u041F\u0440\u0438|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedDoc d;
        EXPECT_TRUE(ParseTextString(c.text, &d.doc));
        EXPECT_EQ(JoinedTexts(d.doc), c.lines);
    }
}

// The same page is read three ways: with a UTF-8 mark, with a meta charset of utf-8, and with no
// declaration. Shown texts (option, textarea, edit text) come out as wide characters. A select's
// option value and the input's value stay as the page's own bytes. Alt text, link URL, target and
// title, map name, area URL and title, and the linked href come out as code page 1251 bytes even
// for UTF-8 pages.
TEST(ParserPages, FormPictureAndLinkTextsOfAPageInAnyCodePageShowAsItsText) {
    // "При" and "Да" in code page 1251, as controls and captions keep them.
    const std::string pri = "\xCF\xF0\xE8", da = "\xC4\xE0";
    const std::string utf8Pri = "\xD0\x9F\xD1\x80\xD0\xB8", utf8Da = "\xD0\x94\xD0\xB0";
    // Puts the word p and the word d into every place the test reads back, so each expectation
    // names one of the two.
    const auto page = [](const std::string& head, const std::string& p, const std::string& d) {
        return head + "<select name=s><option value=\"" + d + "\">" + p + "</select><textarea>" + p +
               "</textarea><input value=\"" + d + "\"><img src=x.gif alt=\"" + p + "\">" +
               "<a href=\"" + p + ".htm\" target=\"" + d + "\" title=\"" + d + "\">link</a>" +
               "<map name=\"" + p + "\"><area href=\"" + d + ".htm\" title=\"" + p + "\" coords=\"0,0,9,9\"></map>" +
               "<link rel=next href=\"" + p + ".htm\">";
    };
    // A form control shows the text as wide characters and keeps its values
    // as the page wrote them.
    const std::pair<std::string, std::string> pages[] = {
        {page("\xEF\xBB\xBF", utf8Pri, utf8Da), utf8Da},
        {page("<meta http-equiv=content-type content=\"text/html; charset=utf-8\">", utf8Pri, utf8Da), utf8Da},
        {page("", pri, da), da},
    };
    // pageDa is the value as that page's bytes: UTF-8 for the first two pages, 1251 for the last.
    for (const auto& [html, pageDa] : pages) {
        SCOPED_TRACE(html.substr(0, 20));
        std::string linkHref;
        TReaderCallbacks callbacks;
        // Only the rel=next link reaches this callback; the href is kept as the parser hands it
        // on.
        callbacks.OnLink = [&](TObject*, const std::string&, const std::string&, const std::string& href) {
            linkHref = href;
        };
        ParsedDoc d(html, callbacks);
        // The select, the textarea and the input are the only controls, in source order; the
        // picture is not one.
        ASSERT_EQ(d.doc.AllFormControls.size(), 3u);
        auto* combo = dynamic_cast<TComboFormControlObj*>(d.doc.AllFormControls[0]);
        auto* area = dynamic_cast<TTextAreaFormControlObj*>(d.doc.AllFormControls[1]);
        ASSERT_TRUE(combo && area);
        EXPECT_EQ(combo->Options.Texts.at(0), L"\x041F\x0440\x0438");
        EXPECT_EQ(combo->Options.GetValue(0), pageDa);
        EXPECT_EQ(area->InitialText, L"\x041F\x0440\x0438");
        EXPECT_EQ(d.doc.AllFormControls[2]->ValueAttr, pageDa);
        auto* edit = dynamic_cast<TEditFormControlObj*>(d.doc.AllFormControls[2]);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetText(), L"\x0414\x0430");
        const TImageObj* picture = nullptr;
        // Keeps the first image of the last section that has one; the page holds a single picture.
        for (TSection* s : TextSections(d.doc))
            if (s->Images.Count() > 0) picture = dynamic_cast<TImageObj*>(s->Images.Obj(0));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->AltText, pri);
        // Links name files and frames in code page 1251 too.
        const TFontObj* link = nullptr;
        // Keeps the last run with a non-empty link URL; only the anchor makes one.
        for (TSection* s : TextSections(d.doc))
            for (int i = 0; i < s->Fonts.Count(); ++i)
                if (!s->Fonts.Run(i)->LinkTarget().Url.empty()) link = s->Fonts.Run(i);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->LinkTarget().Url, pri + ".htm");
        EXPECT_EQ(link->LinkTarget().Target, da);
        EXPECT_EQ(link->Title(), da);
        ASSERT_EQ(d.doc.ImageMaps.size(), 1u);
        // The map name is upper-cased in its 1251 form, so the expectation upper-cases the same
        // bytes.
        EXPECT_EQ(d.doc.ImageMaps[0]->MapName, UpperCase(pri));
        owned_ptr<TUrlTarget> hit;
        std::string areaTitle;
        ASSERT_TRUE(d.doc.ImageMaps[0]->GetURL(5, 5, hit, areaTitle));
        EXPECT_EQ(hit->Url, da + ".htm");
        EXPECT_EQ(areaTitle, pri);
        EXPECT_EQ(linkHref, pri + ".htm");
    }
}

TEST(ParserPages, AnAnchorKnowsWhereTheLayoutPutIt) {
    ParsedDoc d("a <a name=one>first</a><p>b <a name=two>second</a><p>x<br>y<br>c <a name=three>third</a>");
    int scrollWidth = 0, pos = 0;
    // Layout at width 400 must run before anchors have positions to report.
    d.doc.DoLogic(nullptr, 0, 400, 600, 0, scrollWidth, pos);
    int y[3];
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        // Each named anchor is registered under its name as a character-position object.
        TIDObject* anchor = d.doc.IDObjects->FindObject(names[i]);
        ASSERT_NE(dynamic_cast<TChPosObj*>(anchor), nullptr) << names[i];
        y[i] = anchor->GetYPosition();
    }
    // ParsedDoc sets a top margin of 5, so even the first anchor sits at least that far down.
    EXPECT_GE(y[0], 5);  // below the body's top margin
    EXPECT_GT(y[1], y[0]);
    EXPECT_GT(y[2], y[1]);
}

// A host that notes the progress reports it is given.
struct ProgressHost : QuietHost {
    // Appends every report in order, so the test checks both the values and how many there were.
    void Progress(int percent) override { Reports.push_back(percent); }
    std::vector<int> Reports;
};

TEST(ParserPages, ReadingReportsItsShareOfTheProgressEvery4096Bytes) {
    ProgressHost host;
    TSectionList doc(&host);
    doc.SetFonts("Arial", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF00FF, 0xFFFFFF, false, true, 1, 5, 10);
    // Reports are shares of this base: each is the bytes read so far over the total, times 75.
    doc.ProgressBase = 75;
    std::string html;
    while (html.size() < 20000) html += "<p>Some text of a long article.</p>\n";
    // Cutting to exactly 20000 bytes fixes the expected values: 4096/20000*75 is 15.36, reported
    // as 15. 16384 gives 61.44, reported as 61, so the values are truncated. A fifth step at 20480
    // would be past the end.
    html.resize(20000);
    ParseHTMLString(html, &doc, {});
    // 4096 * k of 20000 bytes, in 75 parts.
    EXPECT_EQ(host.Reports, (std::vector<int>{15, 30, 46, 61}));
    // Clears the first document before the host's list is reused for the second parse.
    doc.Clear();

    host.Reports.clear();
    TSectionList unshown(nullptr);
    // A document built without a host reports no progress, so the host's list stays empty.
    ParseHTMLString(html, &unshown, {});
    EXPECT_TRUE(host.Reports.empty());
}

// A Symbol face set by FONT or BASEFONT, and still in force under a nested bold, reads &#200; as a
// code-page byte. After that font closes, a later font reads it as U+00C8. A style sheet
// font-family of Symbol does not trigger the rule.
TEST(ParserPages, FontTagsSetSizesAndTheSymbolRule) {
    // Decimal references below 256 are code-page bytes in a Symbol face: 200 is "И" in code page 1251.
    struct Case {
        const char* html;
        const wchar_t* text;
    } cases[] = {
        {"<font face=Symbol>&#200;</font>", L"\u0418|"},
        {"<basefont face=Symbol>&#200;", L"\u0418|"},
        {"<font face=Symbol><b>&#200;</b></font>", L"\u0418|"},
        {"<font face=Symbol>a</font><font color=red>&#200;", L"a\u00C8|"},
        {"<span style=\"font-family: Symbol\">&#200;</span>", L"\u00C8|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        ParsedDoc d(c.html);
        EXPECT_EQ(JoinedTexts(d.doc), c.text);
    }
    // Sizes: relative to BASEFONT 3, clamped to 1-7.
    ParsedDoc d("<font size=5>five</font><font size=+2>plus</font><font size=0>zero</font><font size=1>one</font>"
                "<basefont size=6><font size=+5>seven</font><font size=7>max</font>");
    // Dereferences the run directly; each word below is in the page, so RunHolding finds a run.
    const auto height = [&](const wchar_t* text) { return RunHolding(d.doc, text)->RunFont.Height; };
    // With BASEFONT 3, "+2" gives 5, so "plus" and "five" match.
    EXPECT_EQ(height(L"plus"), height(L"five"));
    // Size 0 clamps up to 1.
    EXPECT_EQ(height(L"zero"), height(L"one"));
    // After BASEFONT 6, "+5" would be 11 and clamps to 7.
    EXPECT_EQ(height(L"seven"), height(L"max"));
    EXPECT_NE(height(L"one"), height(L"five"));
}

// A meta with http-equiv content-type decodes the bytes after it in the named charset, and the
// run's font gets the charset number listed. A meta using name= instead is ignored: its byte
// decodes as in the second case and the charset is 1.
TEST(ParserPages, AMetaCharsetSwitchesTheTextAfterIt) {
    struct Case {
        const char* html;
        const wchar_t* text;
        int charset;
    } cases[] = {
        {"<meta http-equiv=Content-Type content=\"text/html; charset=windows-1253\">\xE1", L"\u03B1|", 161},
        {"<meta http-equiv=content-type content=\"text/html; charset=windows-1251\">\xE1", L"\u0431|", 204},
        {"<meta http-equiv=content-type content=\"text/html; charset=iso-8859-2\">\xB1", L"\u0105|", 238},
        {"<meta name=content-type content=\"text/html; charset=windows-1253\">\xE1", L"\u0431|", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        ParsedDoc d(c.html);
        EXPECT_EQ(JoinedTexts(d.doc), c.text);
        // The first expected character is enough to find the run holding the decoded text.
        const TFontObj* run = RunHolding(d.doc, std::wstring(c.text).substr(0, 1));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->RunFont.Charset, c.charset);
    }
}

// Only the rel=stylesheet link is offered to the host. Text the host gives is applied and makes
// the paragraph bold. A host that declines, with no file on disk, leaves it plain. A host that
// throws does not stop the parse, as "after" is still read.
TEST(ParserPages, LinkedStyleSheetsComeFromTheHostBeforeTheirFiles) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&, std::string&, std::string&)> request;
        bool bold;
    } cases[] = {
        {"given", [](const std::string&, std::string& text, std::string&) { text = "p { font-weight: bold }"; return true; },
         true},
        {"none, and no file", [](const std::string&, std::string&, std::string&) { return false; }, false},
        {"failing", [](const std::string&, std::string&, std::string&) -> bool { throw std::runtime_error("no"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        TReaderCallbacks callbacks;
        // Records every href asked for before handing the request to the case.
        callbacks.OnStyleSheetRequest = [&](const std::string& href, std::string& text, std::string& base) {
            asked.push_back(href);
            return c.request(href, text, base);
        };
        ParsedDoc d("<link rel=stylesheet href=\"sheets/a.css\"><link rel=next href=b.css><p>x</p><p>after</p>",
                    callbacks);
        EXPECT_EQ(asked, std::vector<std::string>{"sheets/a.css"});
        // Weights of 700 and above count as bold.
        EXPECT_EQ(RunHolding(d.doc, L"x")->RunFont.Weight >= 700, c.bold);
        EXPECT_NE(RunHolding(d.doc, L"after"), nullptr);
    }
}

// Framed inline elements take document positions at the first paint. Those of
// a page must map in the order FindDocPos would, whatever holds them: boxes,
// hidden boxes, tables with captions, floats, elements split over boxes and
// lines, or left open.
TEST(ParserPages, FramedInlinesMapWhereTheirSourcePositionsLie) {
    const char* pages[] = {
        "a <span style=\"border:1px solid\">framed <div>split by a box</div> on</span> after",
        "<span style=\"border:2px solid\">x</span><div style=\"display:none\">hidden <span "
        "style=\"border:1px solid\">y</span></div><div></div><span style=\"border:1px solid\"></span>z",
        "<table><caption><span style=\"border:1px solid\">cap</span></caption><tr><td><span "
        "style=\"border:1px solid\">one</span><td>two <span style=\"padding:2px\">three</span></table>tail",
        "<span style=\"display:inline-block;width:50px;border:1px solid\">a<div "
        "style=\"float:left;width:30px;height:7px\">b</div></span><p>word word word <span "
        "style=\"border:1px solid\">wraps over lines in a narrow page and never ends",
    };
    for (const char* page : pages) {
        ParsedDoc d(page);
        int scrollWidth = 0, pos = 0;
        // A width of 60 makes the last page's framed span wrap over several lines.
        d.doc.DoLogic(nullptr, 0, 60, 600, 0, scrollWidth, pos);
        TInlineList& list = *d.doc.InlineBorders;
        ASSERT_GT(list.Count(), 0) << page;
        std::vector<std::pair<int, int>> source;
        // The source start and end positions are copied before any mapping is asked for.
        for (int i = 0; i < list.Count(); ++i) source.emplace_back(list.Rec(i)->StartPos, list.Rec(i)->EndPos);
        for (int i = 0; i < list.Count(); ++i) {
            int first = d.doc.FindDocPos(source[i].first, false);
            // A span left open keeps NoPosition as its end rather than a mapped one.
            const int end = source[i].second == NoPosition ? NoPosition : d.doc.FindDocPos(source[i].second, false);
            // An empty framed element maps its start and end to one position. Its first position
            // is then expected one earlier.
            if (first == end) --first;
            EXPECT_EQ(list.FirstPosOf(i), first) << page << " " << i;
            EXPECT_EQ(list.EndPosOf(i), end) << page << " " << i;
        }
    }
}

// A framed element covers its own document positions: a picture or a form
// control its placeholders, wherever it stands in its paragraph, and a span
// in a cell its text when the table's caption was read after the rows (the
// caption laid out above maps first; the records follow document order).
TEST(ParserPages, FramedInlinesCoverTheirOwnPositions) {
    // One-character strings of the picture and control placeholders, used to build each case's
    // expected text.
    const std::wstring img(1, ImageChar), ctrl(1, FormControlChar);
    const char* frame = " style=\"border:3px solid red\"";
    struct Case {
        std::string html;
        std::vector<std::wstring> covered;  // in document order
    } cases[] = {
        {std::string("<p>x</p><p><a href=y><img src=a.png") + frame + "></a> text</p>", {img}},
        {std::string("<p>a <img src=a.png") + frame + "></p><p>next</p>", {img}},
        {std::string("<p>x <img src=a.png") + frame + "> after</p>", {img}},
        {std::string("<p>ab<input") + frame + "> field text</p>", {ctrl}},
        {std::string("<p>ab<select") + frame + "><option>one<option>two</select> tail</p>", {ctrl}},
        {std::string("<p>a<input type=file") + frame + ">b</p>", {ctrl + ctrl}},
        {std::string("<p>a<input type=hidden") + frame + ">b</p>", {}},
        {std::string("<p>ab<span") + frame + ">cd</span>ef</p>", {L"cd"}},
        {std::string("<table><tr><td>a <span") + frame + ">one</span></td></tr><caption><span" + frame +
             ">cap</span></caption></table>after",
         {L"cap", L"one"}},
        {std::string("<table><caption align=bottom>c <span") + frame + ">cap</span></caption><tr><td><span" +
             frame + ">one</span></td></tr></table>",
         {L"one", L"cap"}},
    };
    // Each case checks the characters a record covers, read back position by position from its
    // first to its end.
    for (const Case& c : cases) {
        ParsedDoc d(c.html);
        int scrollWidth = 0, pos = 0;
        d.doc.DoLogic(nullptr, 0, 600, 600, 0, scrollWidth, pos);
        TInlineList& list = *d.doc.InlineBorders;
        std::vector<std::wstring> covered;
        for (int i = 0; i < list.Count(); ++i) {
            std::wstring text;
            for (int p = list.FirstPosOf(i); p < list.EndPosOf(i); ++p) {
                wchar_t ch = 0;
                TObject* obj = nullptr;
                // Positions with no character show as "?", so a misplaced range shows in the
                // failure.
                text += d.doc.GetChAtPos(p, ch, obj) ? ch : L'?';
            }
            covered.push_back(text);
        }
        EXPECT_EQ(covered, c.covered) << c.html;
    }
}

// A page of framed elements between boxes maps them in one walk of its
// sections, not one per element.
TEST(ParserPages, FramedInlinesBetweenBoxesMapInTimeWithThePage) {
    const char* units[] = {
        "<span style=\"border:1px solid\">a</span><div>b</div>",
        "<span style=\"display:inline-block;width:50px;border:1px solid\">a<div "
        "style=\"float:left;width:30px;height:7px\">b</div></span>",
    };
    for (const char* unit : units) {
        // Resets the visit counter after layout, so only the mapping started by the first
        // FirstPosOf call is counted.
        auto visited = [unit](int n) {
            std::string html;
            for (int i = 0; i < n; ++i) html += unit;
            ParsedDoc d(html);
            int scrollWidth = 0, pos = 0;
            d.doc.DoLogic(nullptr, 0, 400, 600, 0, scrollWidth, pos);
            d.doc.DocPosSectionsVisited = 0;
            d.doc.InlineBorders->FirstPosOf(0);
            return d.doc.DocPosSectionsVisited;
        };
        const int64_t one = visited(200), four = visited(800);
        EXPECT_GT(one, 0) << unit;
        // Four times the units may cost at most 4.5 times the visits. One walk per element would
        // grow about sixteenfold, four times the elements each walking four times the sections.
        EXPECT_LE(four, one * 9 / 2) << unit << ": " << one << " " << four;
    }
}

// A framed inline element keeps its own background, borders and paddings: it
// is painted with them over its text.
TEST(ParserPages, FramedInlinesKeepTheirBackgroundBordersAndPaddings) {
    struct Case {
        const char* html;
        TColor background;
        int border, padding;
        BorderStyleType style;
    } cases[] = {
        {"<span style=\"border:1px solid\">x</span>", TransparentColor, 1, 0, bssSolid},
        {"<span style=\"border:3px dotted red;padding:2px;background:#00ff00\">x</span>", 0x00FF00, 3, 2,
         bssDotted},
        {"<span style=\"border-style:dashed;border-width:thin;padding:5px\">x</span>", TransparentColor, 2, 5,
         bssDashed},
    };
    for (const Case& c : cases) {
        ParsedDoc d(c.html);
        // Each case holds one framed span, so the list has exactly one record.
        ASSERT_EQ(d.doc.InlineBorders->Count(), 1) << c.html;
        const TMarginArray& v = d.doc.InlineBorders->Rec(0)->BoxValues;
        const TColor background = v[PropIndices::BackgroundColor];
        // A transparent background is compared as it is; any other colour drops its high byte
        // first.
        EXPECT_EQ(background == TransparentColor ? background : background & 0xFFFFFF, c.background) << c.html;
        // Width "thin" is expected as 2 pixels in the third case.
        EXPECT_EQ(v[PropIndices::BorderLeftWidth], c.border) << c.html;
        EXPECT_EQ(v[PropIndices::BorderBottomWidth], c.border) << c.html;
        EXPECT_EQ(v[PropIndices::PaddingTop], c.padding) << c.html;
        EXPECT_EQ(v[PropIndices::BorderRightStyle], c.style) << c.html;
    }
}

}  // namespace

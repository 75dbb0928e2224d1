// Forms without windows: values, submission, reset, history data, radio
// groups, sizes and the section's control list.
#include "html/form_controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/win.h"
#include "html/block.h"
#include "html/image_obj.h"
#include "html/parser_entry.h"
#include "html/section_list.h"
#include "html/text_measure.h"
#include "html/text_section.h"

namespace {

using Strings = std::vector<std::string>;

// Installs a measurer for as long as the object lives, so control sizes are computed without a
// real screen. The destructor removes it again, so no later code keeps pointing at a measurer that
// has been freed.
struct FakeScreen {
    FakeScreen() { SetScreenMeasurer(&measurer); }
    ~FakeScreen() { SetScreenMeasurer(nullptr); }
    // The size tests read their font metrics and text extents from this same object, so the sizes
    // they expect match the ones layout used.
    TTableMeasurer measurer{std::make_unique<TFakeGlyphSource>()};
};

// Parses one page into doc and records what the page reports back: the last submission, how many
// submissions there were, and every change script in order.
struct Page {
    explicit Page(const std::string& html) {
        doc.SetFonts("Arial", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF00FF, 0xFFFFFF, false, true, 1, 0, 0);
        // Each call overwrites submitted and lastAction and bumps the counter, so an empty
        // submission still shows up as a call. For example, the image-button test ends with
        // submitted empty and submissions at 2.
        doc.FormSubmitHandler = [this](const std::string& action, const std::string&, const std::string&,
                                       const std::string& method, const Strings& results) {
            submitted = results;
            lastAction = action + " " + method;
            ++submissions;
        };
        // Stores only the script text, in the order the controls raise it.
        doc.ObjectChangeHandler = [this](TObject*, const std::string& script) { changes.push_back(script); };
        // The handlers are set before parsing, so they are already in place for anything the parse
        // or a later test triggers.
        EXPECT_TRUE(ParseHTMLString(html, &doc, {}));
    }
    // Clears the document while the members it may refer to are still alive.
    ~Page() { doc.Clear(); }
    // The index counts forms in the order the page gives them; at() checks the index against the
    // list.
    ThtmlForm& Form(size_t i = 0) { return *doc.DocForms.at(i); }
    template <class T>
    T* Control(size_t index) {
        // Controls are numbered in parse order across the whole page. A wrong index or type yields
        // nullptr from dynamic_cast, which the ASSERT_NE checks catch.
        return dynamic_cast<T*>(doc.AllFormControls.at(index));
    }
    // Declared before doc, so the measurer is installed before the document is built and is
    // removed only after the document is destroyed.
    FakeScreen screen;
    TSectionList doc{nullptr};
    Strings submitted;
    Strings changes;
    std::string lastAction;
    int submissions = 0;
};

TEST(FormControls, EditThenSubmitButton) {
    // The clicked button adds its own name=value after the edit's pair, and the handler receives
    // METHOD cut from "postal".
    Page p("<FORM ACTION=find METHOD=postal><INPUT NAME=q VALUE=abc><INPUT TYPE=submit NAME=go VALUE=Search></FORM>");
    p.Control<TButtonFormControlObj>(1)->ButtonClick();
    EXPECT_EQ(p.submitted, (Strings{"q=abc", "go=Search"}));
    EXPECT_EQ(p.lastAction, "find post");  // METHOD keeps four characters
}

// SubmitTheForm drops the disabled field, while GetFormSubmission still lists it; the two paths
// differ only in that.
TEST(FormControls, DisabledLeftOutOnlyFromButtonSubmission) {
    Page p("<FORM><INPUT NAME=a VALUE=1><INPUT NAME=b VALUE=2 DISABLED></FORM>");
    p.Form().SubmitTheForm("");
    EXPECT_EQ(p.submitted, (Strings{"a=1"}));
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"a=1", "b=2"}));
}

// A click sends name.x and name.y taken from LastX and LastY. A plain submit afterwards carries no
// coordinates but still reaches the handler.
TEST(FormControls, ImageButtonSubmitsCoordinatesOnce) {
    Page p("<FORM><INPUT TYPE=image NAME=map SRC=x.gif></FORM>");
    auto* map = p.Control<TImageFormControlObj>(0);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->ImageObj, nullptr);
    // The picture and the control point at each other, which is how a click on the picture finds
    // its button.
    EXPECT_EQ(map->ImageObj->ImageButtonControl, map);
    map->LastX = 12;
    map->LastY = 34;
    map->ImageClick();
    EXPECT_EQ(p.submitted, (Strings{"map.x=12", "map.y=34"}));
    p.Form().SubmitTheForm("");
    EXPECT_TRUE(p.submitted.empty());
    EXPECT_EQ(p.submissions, 2);
}

// Key 13 in an edit submits the whole form, the textarea's text included, and sets the key to 0.
// In a textarea the same key returns false and is left alone.
TEST(FormControls, EnterSubmitsFromAnEditNotFromATextArea) {
    Page p("<FORM><INPUT NAME=q VALUE=v><TEXTAREA NAME=t>x</TEXTAREA></FORM>");
    char key = 13;
    EXPECT_TRUE(p.Control<TEditFormControlObj>(0)->KeyPress(key));
    EXPECT_EQ(key, 0);  // swallowed
    EXPECT_EQ(p.submitted, (Strings{"q=v", "t=x"}));
    key = 13;
    EXPECT_FALSE(p.Control<TTextAreaFormControlObj>(1)->KeyPress(key));
    EXPECT_EQ(key, 13);
    EXPECT_EQ(p.submissions, 1);
    key = 'a';
    // Any key other than 13 is not handled by an edit.
    EXPECT_FALSE(p.Control<TEditFormControlObj>(0)->KeyPress(key));
}

TEST(FormControls, NoHandlerNoSubmission) {
    Page p("<FORM><INPUT NAME=q VALUE=x></FORM>");
    // With the handler cleared, SubmitTheForm has nothing to call; the field values stay
    // untouched.
    p.doc.FormSubmitHandler = nullptr;
    p.Form().SubmitTheForm("go=1");  // must simply do nothing
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"q=x"}));
}

// With COLS=10, "aaaa bbbb " fills the first line, so a hard wrap puts "\r\n" before "cccc". The
// WRAP value is matched without case, and soft or off submit the text as it was typed.
TEST(FormControls, TextAreaWrapModes) {
    struct Case {
        const char* wrap;
        const char* expected;
    } cases[] = {
        {"hard", "t=aaaa bbbb\r\ncccc"},
        {"HARD", "t=aaaa bbbb\r\ncccc"},
        {"soft", "t=aaaa bbbb cccc"},
        {"off", "t=aaaa bbbb cccc"},
    };
    for (const Case& c : cases) {
        Page p(std::string("<TEXTAREA NAME=t COLS=10 WRAP=") + c.wrap + ">aaaa bbbb cccc</TEXTAREA>");
        EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{c.expected})) << c.wrap;
    }
}

TEST(FormControls, HardWrapBreaksAnOverlongWordAndKeepsHardBreaks) {
    // COLS=4 cuts the unbroken "abcdefghij" into abcd, efgh and ij. The "\r\n" already in the text
    // is kept before "xy".
    Page p("<TEXTAREA NAME=t COLS=4 WRAP=hard></TEXTAREA>");
    p.Control<TTextAreaFormControlObj>(0)->SetData(0, "abcdefghij\r\nxy");
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"t=abcd\r\nefgh\r\nij\r\nxy"}));
}

TEST(FormControls, MultiSelectComboAndHidden) {
    // A multiple list submits each selected option, using its text when it has no VALUE. The
    // single list with two SELECTED keeps only the later one, y, and the hidden field is not
    // counted in VisibleCount.
    Page p("<FORM><SELECT NAME=m MULTIPLE><OPTION SELECTED>One<OPTION VALUE=2>Two<OPTION SELECTED>Three</SELECT>"
           "<SELECT NAME=c><OPTION SELECTED>x<OPTION SELECTED>y</SELECT>"
           "<INPUT TYPE=hidden NAME=h VALUE=secret></FORM>");
    EXPECT_EQ(p.Form().VisibleCount, 2);
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"m=One", "m=Three", "c=y", "h=secret"}));
}

TEST(FormControls, SetFormDataRoundTripAndReset) {
    Page p("<FORM><INPUT NAME=q VALUE=init><INPUT TYPE=checkbox NAME=cb CHECKED>"
           "<SELECT NAME=m MULTIPLE><OPTION>a<OPTION>b<OPTION>c</SELECT>"
           "<TEXTAREA NAME=t>start</TEXTAREA><SELECT NAME=c><OPTION>x<OPTION>y</SELECT></FORM>");
    // One list of strings per form. A value may itself contain "=", as in q=typed=text, and "\r\n"
    // survives the round trip.
    const Strings saved = {"q=typed=text", "m=a", "m=c", "t=line1\r\nline2", "c=Y"};
    p.doc.SetFormcontrolData({saved});
    // The unchecked box is absent; values compare without case.
    EXPECT_EQ(p.doc.GetFormcontrolData(), (std::vector<Strings>{{"q=typed=text", "m=a", "m=c", "t=line1\r\nline2", "c=y"}}));
    // Reset brings back what the page gave: the edit's VALUE, the checkbox's CHECKED (submitted as
    // "on" since it has no VALUE), no options in the multiple list, and the first option of the
    // single list.
    p.Form().ResetControls();
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"q=init", "cb=on", "t=start", "c=x"}));
    // More history entries than forms: the first is the form's; none: the
    // form keeps what it shows.
    p.doc.SetFormcontrolData({saved, {"q=second"}, {"q=third"}});
    // Only the first entry, saved, is applied to the page's one form.
    const std::vector<Strings> restored{{"q=typed=text", "m=a", "m=c", "t=line1\r\nline2", "c=y"}};
    EXPECT_EQ(p.doc.GetFormcontrolData(), restored);
    p.doc.SetFormcontrolData({});
    EXPECT_EQ(p.doc.GetFormcontrolData(), restored);
}

// "caf\u00E9" in each control of a UTF-8 page, and as references in a page
// of code page 1251: the controls show every character; they submit in the
// page's own code page.
TEST(FormControls, TextsOutsideCodePage1251AreKept) {
    const std::wstring cafe = L"caf\x00E9";
    const std::string utf8 = "caf\xC3\xA9";
    // Controls 0 to 3 here are select, edit, textarea and submit button; the second page has only
    // select and textarea.
    Page u("\xEF\xBB\xBF<select name=s><option>" + utf8 + "</select><input name=q value=\"" + utf8 +
           "\"><textarea name=t>" + utf8 + "</textarea><input type=submit name=b value=\"" + utf8 + "\">");
    Page w("<select name=s><option>caf&eacute;</select><textarea name=t>caf&eacute;</textarea>");
    for (Page* p : {&u, &w}) {
        auto* list = p->Control<TComboFormControlObj>(0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Options.Texts.at(0), cafe);
        // The textarea is control 2 on the first page and 1 on the second, because only the first
        // has an edit before it.
        auto* area = dynamic_cast<TTextAreaFormControlObj*>(p->doc.AllFormControls.at(p == &u ? 2 : 1));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->GetText(), cafe);
    }
    EXPECT_EQ(u.Control<TEditFormControlObj>(1)->GetText(), cafe);
    EXPECT_EQ(u.Control<TButtonFormControlObj>(3)->Caption(), cafe);
    u.Control<TButtonFormControlObj>(3)->ButtonClick();
    // Every pair goes out in the page's own encoding, so the UTF-8 bytes come back unchanged.
    EXPECT_EQ(u.submitted, (Strings{"s=" + utf8, "q=" + utf8, "t=" + utf8, "b=" + utf8}));
    // A value typed in comes back the same way.
    u.Control<TEditFormControlObj>(1)->SetData(0, "\xC3\xBC");
    EXPECT_EQ(u.Control<TEditFormControlObj>(1)->GetText(), L"\x00FC");
}

// NAME=g and NAME=G form one group, since checking r[2] unchecks r[0], yet each radio submits its
// own spelling of the name. Only the checked radio of a group is a tab stop.
TEST(FormControls, RadioGroupChecksOneAndOnlyItIsATabStop) {
    Page p("<FORM><INPUT TYPE=radio NAME=g VALUE=0 CHECKED><INPUT TYPE=radio NAME=g VALUE=1>"
           "<INPUT TYPE=radio NAME=G VALUE=2><INPUT TYPE=radio NAME=other VALUE=z CHECKED></FORM>");
    TRadioButtonFormControlObj* r[4];
    for (size_t i = 0; i < 4; ++i) r[i] = p.Control<TRadioButtonFormControlObj>(i);
    // SetChecked marks r[2] alone; RadioClick is what clears the others in its group.
    r[2]->SetChecked(true);
    r[2]->RadioClick();
    EXPECT_FALSE(r[0]->Checked());
    EXPECT_FALSE(r[0]->TabStop());
    EXPECT_FALSE(r[1]->TabStop());
    EXPECT_TRUE(r[2]->TabStop());
    EXPECT_TRUE(r[3]->Checked());  // another group
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"G=2", "other=z"}));
    // Reset returns to the page's CHECKED radios, so g=0 comes back.
    p.Form().ResetControls();
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"g=0", "other=z"}));
}

TEST(FormControls, ChangeEventsOnlyWhenTheValueChanged) {
    Page p("<INPUT NAME=e ONCHANGE=edited><INPUT TYPE=checkbox NAME=c ONCHANGE=ticked>"
           "<SELECT NAME=s ONCHANGE=picked><OPTION>a<OPTION>b</SELECT>");
    auto* edit = p.Control<TEditFormControlObj>(0);
    auto* box = p.Control<TCheckBoxFormControlObj>(1);
    auto* combo = p.Control<TComboFormControlObj>(2);
    // Entering and leaving without a change raises nothing; an event fires only when the value on
    // exit differs from the value on entry.
    edit->EnterEvent();
    edit->ExitEvent();
    EXPECT_TRUE(p.changes.empty());
    edit->EnterEvent();
    edit->SetText(L"new");
    edit->ExitEvent();
    box->EnterEvent();
    box->SetChecked(true);
    box->ExitEvent();
    combo->EnterEvent();
    combo->SetData(0, "b");
    combo->ExitEvent();
    EXPECT_EQ(p.changes, (Strings{"edited", "ticked", "picked"}));
}

TEST(FormControls, ListBoxRowsAndClamps) {
    // The list has 8 rows when there are more options and no SIZE, one row when it is empty, and
    // SIZE wins otherwise: SIZE=100000 becomes 1000, SIZE=0 becomes 1, and SIZE=5 gives 5 rows for
    // 2 options.
    struct Case {
        int options;
        const char* size;
        int rows;
    } cases[] = {{12, "", 8}, {3, "", 3}, {0, "", 1}, {3, " SIZE=100000", 1000}, {3, " SIZE=0", 1}, {2, " SIZE=5", 5}};
    for (const Case& c : cases) {
        std::string html = std::string("<SELECT MULTIPLE") + c.size + ">";
        for (int i = 0; i < c.options; ++i) html += "<OPTION>o";
        Page p(html + "</SELECT>");
        auto* list = p.Control<TListBoxFormControlObj>(0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->RowsForHeight(), c.rows) << c.options << c.size;
        list->SetHeightWidth(nullptr);
        const int line = p.screen.measurer.Metrics(p.screen.measurer.Font(list->Font)).Height;
        // Each row is one font line plus 4 pixels for the frame, capped at kMaxControlSide; the
        // 1000-row case is checked against that cap.
        EXPECT_EQ(list->Height, std::min(c.rows * line + 4, kMaxControlSide)) << c.options << c.size;
        // As wide as the bar, the widest option and 10 pixels.
        EXPECT_EQ(list->Width, GetSystemMetrics(SM_CXVSCROLL) + list->WidestOption + 10) << c.options << c.size;
    }
    // A width given in STYLE replaces the width computed from the bar and the options.
    Page given("<SELECT MULTIPLE STYLE=\"width: 77px\"><OPTION>o</SELECT>");
    auto* list = given.Control<TListBoxFormControlObj>(0);
    ASSERT_NE(list, nullptr);
    list->SetHeightWidth(nullptr);
    EXPECT_EQ(list->Width, 77);
}

TEST(FormControls, AButtonWithoutAWindowDrawsItsCaptionInsideItsFrame) {
    Page p("<INPUT TYPE=submit VALUE=WWWW>");
    // SetSizes gives the button its width and height before it is drawn.
    p.Form().SetSizes(nullptr);
    auto* button = p.Control<TButtonFormControlObj>(0);
    TBitmap out;
    out.SetPixelFormat(pf24bit);
    // Two pixels of white on every side, so the frame drawn at (2, 2) fits inside the bitmap.
    out.SetSize(button->Width + 4, button->Height + 4);
    out.Canvas()->Brush()->SetColor(clWhite);
    out.Canvas()->FillRect(TRect{0, 0, out.Width(), out.Height()});
    // Drawn from a line of text, which leaves baseline alignment behind.
    SetTextAlign(out.Canvas()->Handle(), TA_LEFT | TA_BASELINE);
    button->Draw(out.Canvas(), nullptr, 2, 2);
    int first = -1, last = -1;
    // Scans only the area 3 pixels inside the frame. A pixel whose low byte is under 0x40 counts
    // as caption ink, and the scan leaves a row after its first ink pixel.
    for (int y = 2 + 3; y < 2 + button->Height - 3; ++y)
        for (int x = 2 + 3; x < 2 + button->Width - 3; ++x)
            if ((out.Canvas()->Pixels(x, y) & 0xFF) < 0x40) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    ASSERT_GE(first, 0) << "no caption inside the frame";
    // The caption must span at least 6 rows and have its middle within 3 pixels of the button's
    // middle; drawing from the baseline would push it up out of the frame.
    EXPECT_GE(last - first, 6) << "rows " << first << "-" << last << " of a button " << button->Height << " high";
    EXPECT_NEAR((first + last) / 2, 2 + button->Height / 2, 3);
}

TEST(FormControls, SizesAreClampedAndFollowTheirRules) {
    // SIZE reads the number before a comma ("7,2" gives 7), falls back to 20 when it cannot read
    // one, and caps at 1000 (99999 gives 1000).
    Page p("<INPUT SIZE=10><INPUT SIZE=\"7,2\"><INPUT SIZE=\"x y\"><INPUT SIZE=99999 MAXLENGTH=0>"
           "<INPUT STYLE=\"width: 100000px; height: 100000px\"><TEXTAREA ROWS=100000 COLS=-5></TEXTAREA>"
           "<INPUT TYPE=submit STYLE=\"width: 50%\">");
    int sizes[4];
    for (size_t i = 0; i < 4; ++i) sizes[i] = p.Control<TEditFormControlObj>(i)->SizeChars;
    EXPECT_EQ(sizes[0], 10);
    EXPECT_EQ(sizes[1], 7);
    EXPECT_EQ(sizes[2], 20);
    EXPECT_EQ(sizes[3], 1000);
    p.Form().SetSizes(nullptr);
    TTableMeasurer& m = p.screen.measurer;
    // An edit is SIZE times the width of "0", plus 20 pixels.
    EXPECT_EQ(p.Control<TEditFormControlObj>(0)->Width, 10 * m.Extent(m.Font(p.Control<TEditFormControlObj>(0)->Font), L"0") + 20);
    auto* huge = p.Control<TEditFormControlObj>(4);
    // A styled size of 100000 pixels is cut to kMaxControlSide both ways.
    EXPECT_EQ(huge->Width, kMaxControlSide);
    EXPECT_EQ(huge->Height, kMaxControlSide);
    auto* area = p.Control<TTextAreaFormControlObj>(5);
    // ROWS is capped at 1000, and COLS=-5 falls back to 30 columns.
    EXPECT_EQ(area->RowCount, 1000);
    EXPECT_EQ(area->ColCount, 30);
    EXPECT_LE(area->Height, kMaxControlSide);
    auto* button = p.Control<TButtonFormControlObj>(6);
    EXPECT_TRUE(button->WidthInPercent);
    // A submit button with no VALUE is captioned "Submit".
    EXPECT_EQ(button->Caption(), L"Submit");
}

// A single-line field holds at most what its MAXLENGTH allows, and without
// one what a person could type into the platform's box: its value as the page
// gives it, as it is set, and as it is submitted.
TEST(FormControls, LongValuesAreCutToMaxLength) {
    const std::string huge(100000, 'x');
    const struct Case {
        std::string html;
        size_t kept;
        size_t most = kMaxEditChars;  // of any text set
    } cases[] = {
        {"<INPUT MAXLENGTH=1000000 VALUE=\"" + std::string(5000, 'x') + "\">", 1000, 1000},
        {"<INPUT VALUE=\"" + huge + "\">", kMaxEditChars},
        {"<INPUT TYPE=password VALUE=\"" + huge + "\">", kMaxEditChars},
        {"<INPUT VALUE=\"" + std::string(kMaxEditChars, 'x') + "\">", kMaxEditChars},
        {"<INPUT VALUE=\"" + std::string(kMaxEditChars - 1, 'x') + "\">", kMaxEditChars - 1},
    };
    for (const Case& c : cases) {
        // Traces the case by its position in the table.
        SCOPED_TRACE(&c - cases);
        Page p(c.html);
        auto* edit = p.Control<TEditFormControlObj>(0);
        EXPECT_EQ(edit->GetText().size(), c.kept);
        std::string submitted;
        ASSERT_TRUE(edit->GetSubmission(0, submitted));
        // The input has no NAME, so the submission is an empty name, "=", and the kept value.
        EXPECT_EQ(submitted.size(), c.kept + 1);  // "=" and the value
        edit->SetData(0, huge);
        EXPECT_EQ(edit->GetText().size(), c.most) << "set";
    }
}

TEST(FormControls, ADroppedSectionFreesItsControls) {
    Page p("<FORM><P>a <INPUT NAME=x ID=gone> <INPUT TYPE=image NAME=m SRC=a.gif><P>b <INPUT NAME=y></FORM>");
    ASSERT_EQ(p.doc.AllFormControls.size(), 3u);
    // The first paragraph's box holds the section with x and m.
    TSectionBase* owner = nullptr;
    // Searches cells depth-first, descending into each block's child cell. It deletes the first
    // text section whose first control is named x, then stops.
    std::function<bool(TCellBasic&)> drop = [&](TCellBasic& cell) {
        for (int i = 0; i < cell.Count(); ++i) {
            if (auto* s = dynamic_cast<TSection*>(cell.Section(i)); s && s->SectionControls().Count() > 0 &&
                                                                    s->SectionControls().Items[0]->CtrlName == "x") {
                owner = s;
                cell.Delete(i);
                return true;
            }
            if (auto* b = dynamic_cast<TBlock*>(cell.Section(i)); b && drop(*b->ChildCell)) return true;
        }
        return false;
    };
    ASSERT_TRUE(drop(p.doc));
    ASSERT_NE(owner, nullptr);
    // Deleting the section removes x and the image button m from the page's list, from the form's
    // Controls and VisibleCount, and from the ID lookup.
    ASSERT_EQ(p.doc.AllFormControls.size(), 1u);
    EXPECT_EQ(p.doc.AllFormControls[0]->CtrlName, "y");
    EXPECT_EQ(p.Form().Controls.size(), 1u);
    EXPECT_EQ(p.Form().VisibleCount, 1);
    EXPECT_EQ(p.doc.IDObjects->FindObject("gone"), nullptr);
    // The remaining edit has no VALUE, so it submits "y=".
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"y="}));
}

// Printing needs no copies of the controls: a print copy of the page lists
// the page's own and prints what they hold when it is printed.
TEST(FormControls, APrintCopySharesThePagesControls) {
    Page p("<P>a <INPUT NAME=q VALUE=x> b <SELECT NAME=s><OPTION>o</SELECT>");
    auto sectionsOf = [](const TCellBasic& cell) {
        std::vector<TSection*> out;
        std::function<void(const TCellBasic&)> walk = [&](const TCellBasic& c) {
            for (int i = 0; i < c.Count(); ++i) {
                if (auto* s = dynamic_cast<TSection*>(c.Section(i))) out.push_back(s);
                if (auto* b = dynamic_cast<TBlock*>(c.Section(i))) walk(*b->ChildCell);
            }
        };
        walk(cell);
        return out;
    };
    {
        // The copy's sections list the very same control pointers as the page, while its own
        // AllFormControls stays empty.
        TSectionList copy(p.doc);
        std::vector<TFormControlObj*> listed;
        for (TSection* s : sectionsOf(copy))
            listed.insert(listed.end(), s->SectionControls().Items.begin(), s->SectionControls().Items.end());
        EXPECT_EQ(listed, p.doc.AllFormControls);
        EXPECT_TRUE(copy.AllFormControls.empty());
        // The copy is destroyed at the end of this block, yet the edit still submits the text
        // typed here, so the copy frees none of the page's controls.
        p.Control<TEditFormControlObj>(0)->SetText(L"typed");
    }
    EXPECT_EQ(p.Form().GetFormSubmission(), (Strings{"q=typed", "s=o"}));

    // A job goes on laying out and drawing its copy when the page is cleared
    // or freed meanwhile: the copy keeps the controls it lists.
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed" : "cleared");
        // The page lives on the heap so it can be freed while the copy is still in use.
        auto page = std::make_unique<Page>("<P>a <INPUT NAME=q VALUE=x> b <SELECT NAME=s><OPTION>o</SELECT>");
        int scrollWidth = 0, positions = 0;
        const int height = page->doc.DoLogic(nullptr, 0, 640, 500, 0, scrollWidth, positions);
        TSectionList copy(page->doc);
        if (freed) page.reset();
        else page->doc.Clear();
        scrollWidth = positions = 0;
        // The copy lays out to the same height with its source gone or cleared, and its controls
        // still hold their values.
        EXPECT_EQ(copy.DoLogic(nullptr, 0, 640, 500, 0, scrollWidth, positions), height);
        Strings held;
        for (TSection* s : sectionsOf(copy))
            for (TFormControlObj* c : s->SectionControls().Items) {
                std::string value;
                c->GetSubmission(0, value);
                held.push_back(value);
            }
        EXPECT_EQ(held, (Strings{"q=x", "s=o"}));
    }
}

TEST(FormControls, SectionControlList) {
    TSectionList doc(nullptr);
    // The second argument is the control's position in the text: a is at 3 and b at 10.
    TEditFormControlObj a(&doc, 3, nullptr, "text"), b(&doc, 10, nullptr, "text");
    a.Width = 40;
    a.SpaceLeft = 2;
    TFormControlList list;
    // An empty list reports NoControlDistance for any position.
    EXPECT_EQ(list.GetControlCountAt(0), NoControlDistance);
    list.Items = {&a, &b};
    EXPECT_EQ(list.FindControl(10), &b);
    // FindControl matches only a control's exact position, so 4 finds nothing.
    EXPECT_EQ(list.FindControl(4), nullptr);
    int left = 0, right = 0;
    // Gives the width and left spacing of the control at that position, or -1 when no control is
    // there.
    EXPECT_EQ(list.GetWidthAt(3, left, right), 40);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(list.GetWidthAt(4, left, right), -1);
    // Gives the distance to the next control at or after the position: 0 to 3, and 4 to 10 is 6.
    // Past the last control it gives NoControlDistance.
    EXPECT_EQ(list.GetControlCountAt(0), 3);
    EXPECT_EQ(list.GetControlCountAt(4), 6);
    EXPECT_EQ(list.GetControlCountAt(11), NoControlDistance);
    // Moves back by one only the controls after position 3: b goes from 10 to 9 and a stays at 3.
    list.Decrement(3);
    EXPECT_EQ(a.Pos, 3);
    EXPECT_EQ(b.Pos, 9);
    // The controls made here without a parse belong to a form of their own.
    ASSERT_EQ(doc.DocForms.size(), 1u);
    EXPECT_EQ(a.OwnerForm, doc.DocForms[0].get());
}

// Each line makes room for its own controls only: a paragraph of many costs
// each control one look per layout, and each gets the Y of its own line.
TEST(FormControls, LinesLookOnlyAtTheirOwnControls) {
    std::string html = "<P>";
    // Every seventh item, starting at 0, is a textarea, so 58 of the 400 are textareas and the
    // lines differ in height.
    for (int i = 0; i < 400; ++i) html += i % 7 ? "<INPUT SIZE=4> w " : "<TEXTAREA ROWS=3></TEXTAREA> ";
    Page p(html);
    int scrollWidth = 0, positions = 0;
    const int64_t before = TSection::ControlsVisited;
    p.doc.DoLogic(nullptr, 0, 640, 500, 0, scrollWidth, positions);
    // One layout pass visits each of the 400 controls exactly once.
    EXPECT_EQ(TSection::ControlsVisited - before, 400);
    const auto& all = p.doc.AllFormControls;
    ASSERT_EQ(all.size(), 400u);
    int lines = 1;
    for (size_t i = 1; i < all.size(); ++i) {
        // DocY never goes back and changes at each new line. More than 20 distinct values show
        // that each control got the Y of its own line.
        EXPECT_GE(all[i]->DocY, all[i - 1]->DocY) << i;
        lines += all[i]->DocY > all[i - 1]->DocY;
    }
    EXPECT_GT(lines, 20);
}

TEST(FormControls, TabOrderKeysSortAsNumbersBeyondTheirWidth) {
    TSectionList doc(nullptr);
    TObject objects[4];
    // The tab index comes first in the key and a per-list counter follows, so the two items with
    // index 3 keep the order they were added in.
    doc.AddTabOrderItem(3, &objects[0]);
    doc.AddTabOrderItem(100000, &objects[1]);
    doc.AddTabOrderItem(99999, &objects[2]);
    doc.AddTabOrderItem(3, &objects[3]);
    EXPECT_EQ(doc.TabOrderItems.begin()->first, "00003000");
    std::vector<TObject*> order;
    for (auto& [key, object] : doc.TabOrderItems) order.push_back(object);
    // 100000 sorts after 99999 even though it has more digits than the key's padding.
    EXPECT_EQ(order, (std::vector<TObject*>{&objects[0], &objects[3], &objects[2], &objects[1]}));
    // Past 999 entries the sequence still counts up.
    TSectionList many(nullptr);
    std::vector<TObject> items(1200);
    // 1200 items with equal index push the counter past three digits, and the map must still yield
    // them in the order they were added.
    for (TObject& o : items) many.AddTabOrderItem(1, &o);
    size_t i = 0;
    bool inOrder = true;
    for (auto& [key, object] : many.TabOrderItems) inOrder &= object == &items[i++];
    EXPECT_TRUE(inOrder);
}

}  // namespace

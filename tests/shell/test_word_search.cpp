/*
 * Drives the pattern word search dialog end to end over a copy of the sample dictionary. Each test
 * builds the main form, opens the dialog through its menu handler, then types keys, clicks the
 * dialog's buttons and reads back the word list, the main list's row and the recorded message
 * boxes. Keys go as WM_CHAR to the combo box's edit child, so every key runs the dialog's own
 * change handling. The main form's timer handler is called directly, so loading and marking an
 * article happen at a known step. Freeing the form must also clear the dialog global it creates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/cp1251.h"
#include "framework/extctrls.h"
#include "framework/grids.h"
#include "framework/owner_data_list.h"
#include "framework/stdctrls.h"
#include "framework/timer.h"
#include "framework/win.h"
#include "index_image.h"
#include "shell/find_all_words.h"
#include "shell/main_form.h"
#include "support/test_support.h"
#include "viewer/page_viewer.h"

namespace {

// Four bytes, lowest first, as the crafted word files hold integers: Int32(1) gives 01 00 00 00
// and Int32(-1) gives four 0xFF bytes.
std::string Int32(int32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[static_cast<size_t>(k)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
    return s;
}

class WordSearchTest : public ::testing::Test {
protected:
    // `prepare` runs after the sample dictionary is copied and before the form exists, so files it
    // writes or deletes are the ones the form and dialog load. Boxes recorded earlier are cleared
    // so each test sees only its own.
    void Open(const std::function<void()>& prepare = {}) {
        ASSERT_TRUE(testing_support::CopySampleDictionary()) << "no sample dictionary";
        if (prepare) prepare();
        testing_support::ShownMessageBoxes().clear();
        form = new TForm1(Application);
        form->Show();
        form->N3Click(nullptr);
        dialog = FindAllWords;
        ASSERT_NE(dialog, nullptr);
        // Lets the dialog's pending window messages run before the first key is sent.
        Application->ProcessMessages();
    }
    void TearDown() override {
        // Freeing the main form is expected to free the dialog as well and reset the FindAllWords
        // global to null.
        TObject::Free(form);
        EXPECT_EQ(FindAllWords, nullptr);  // freed with the main window
    }

    // The pattern box is a combo box, so keys and selection go to its inner "Edit" child, looked
    // up afresh on each call.
    HWND Edit() { return FindWindowExW(dialog->Word->Handle(), nullptr, L"Edit", nullptr); }
    // Keys as the user types them into the pattern box.
    void Type(const std::string& utf8) {
        // One WM_CHAR per UTF-16 unit, so the dialog handles each letter as a separate keystroke.
        for (wchar_t c : Utf8ToWide(utf8)) SendMessageW(Edit(), WM_CHAR, c, 0);
    }
    void SetPattern(const std::string& utf8) {
        // Clearing through SetWindowTextW is not itself a key; only the typed characters that
        // follow are.
        SetWindowTextW(Edit(), L"");
        Type(utf8);
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        // The list has owner data: each row's text is asked of OnGetText and turned from ANSI to
        // UTF-8 for comparison.
        for (int i = 0; i < dialog->List->Count(); ++i) out.push_back(AnsiToUtf8(dialog->List->OnGetText(i)));
        return out;
    }
    // Calls the timer's handler at once instead of waiting for the timer, so an article loads
    // exactly at this step.
    void Tick() { form->Timer1->OnTimer()(form->Timer1); }
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (auto& m : testing_support::ShownMessageBoxes()) out.push_back(AnsiToUtf8(m.text));
        // Clearing after reading makes each call return only the boxes shown since the last call.
        testing_support::ShownMessageBoxes().clear();
        return out;
    }

    testing_support::TempWorkDir dir;
    TForm1* form = nullptr;
    TFindAllWords* dialog = nullptr;
};

TEST_F(WordSearchTest, OpensOnceAsAnAlwaysOnTopDialog) {
    Open();
    form->N3Click(nullptr);
    // A second menu call reuses the existing dialog instead of making another.
    EXPECT_EQ(FindAllWords, dialog);
    EXPECT_TRUE(dialog->Visible());
    EXPECT_EQ(AnsiToUtf8(dialog->Caption()), "Поиск слов по шаблону");
    EXPECT_EQ(dialog->ClientWidth(), 493);
    EXPECT_EQ(dialog->ClientHeight(), 163);
    EXPECT_TRUE(GetWindowLongW(dialog->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(dialog->View->Checked());
    EXPECT_EQ(dialog->Down->ItemIndex(), 0);
    EXPECT_GT(dialog->Words().Count(), 500u);

    // Closing hides; the next "По статье" shows the same dialog again.
    dialog->BitBtn2->Click();
    EXPECT_FALSE(dialog->Visible());
    form->N3Click(nullptr);
    EXPECT_EQ(FindAllWords, dialog);
    EXPECT_TRUE(dialog->Visible());
}

// Left open behind the article, the dialog comes back by the menu as at its
// first opening: what is typed replaces the last pattern.
TEST_F(WordSearchTest, TheMenuBringsBackAnOpenDialogWithItsPatternSelected) {
    Open();
    Type("сеть");
    // One find puts "сеть" in the history; any message it shows is dropped by Messages().
    dialog->BitBtn3Click(dialog->BitBtn3);
    Messages();
    form->Viewer->SetFocus();
    ASSERT_TRUE(dialog->Visible());
    form->N3Click(nullptr);
    Application->ProcessMessages();
    // Reopening from the menu focuses the pattern box and selects all of it, 0 to 4 for the four
    // letters, so the next key replaces it.
    EXPECT_EQ(GetFocus(), Edit());
    DWORD start = 99, end = 99;
    SendMessageW(Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 4u);
    Type("адрес*");
    EXPECT_EQ(AnsiToUtf8(dialog->Word->Text()), "АДРЕС*");
}

TEST_F(WordSearchTest, FoundWordsFollowEveryKey) {
    Open();
    Type("с");  // typed in lower case, shown and matched in upper case
    EXPECT_EQ(AnsiToUtf8(dialog->Word->Text()), "С");
    // One letter is matched as a whole word, not as a prefix; "СЕТ" matches nothing until the star
    // is added.
    EXPECT_EQ(Shown(), std::vector<std::string>{"С"});
    Type("ет");
    EXPECT_TRUE(Shown().empty());
    Type("*");
    const std::vector<std::string> set = {"СЕТЕВАЯ", "СЕТЕВОГО", "СЕТЕВОЙ", "СЕТЕВЫМ", "СЕТЕВЫХ", "СЕТЕЙ",
                                          "СЕТИ",    "СЕТЬ",     "СЕТЬЮ",   "СЕТЯМИ",  "СЕТЯХ"};
    EXPECT_EQ(Shown(), set);
    Type("и");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"СЕТИ", "СЕТЯМИ"}));
    // Every key has already run the search, so nothing is pending for the find button.
    EXPECT_FALSE(dialog->PatternChanged());  // searched already
    EXPECT_TRUE(dialog->IsFoundWord(Utf8ToAnsi("СЕТИ")));
    EXPECT_TRUE(dialog->IsFoundWord(Utf8ToAnsi("СЕТЯМИ")));
    EXPECT_FALSE(dialog->IsFoundWord(Utf8ToAnsi("СЕТЬ")));
    EXPECT_GT(dialog->FlaggedCount(), 0);
}

TEST_F(WordSearchTest, HiddenWordsStillMarkTheArticles) {
    Open();
    SetPattern("сет*");
    ASSERT_EQ(dialog->List->Count(), 11);
    dialog->View->SetChecked(false);
    // Unchecking View empties the list and narrows the dialog from 501 to 288.
    EXPECT_EQ(dialog->Width(), 288);
    EXPECT_EQ(dialog->List->Count(), 0);
    // Edits are not searched while the words are hidden, only at "Найти далее".
    SetPattern("сети");
    // With the list hidden, the edit is only marked as changed, to be searched at the next find.
    EXPECT_TRUE(dialog->PatternChanged());

    Tick();  // the first article on display
    form->List->SetRow(0);
    // From row 0 the find first runs the pending search, then moves forward to a flagged row past
    // it without showing a message.
    dialog->BitBtn3Click(dialog->BitBtn3);
    EXPECT_TRUE(Messages().empty());
    const int row = form->List->Row();
    EXPECT_GT(row, 0);
    EXPECT_TRUE(dialog->RowFlagged(row));
    // The find asks for the article to be highlighted; the next tick loads it, fills the hit table
    // and puts a "word1" anchor in the page source.
    EXPECT_FALSE(form->HighlightRequest);
    EXPECT_TRUE(form->HighlightArticle);
    Tick();
    EXPECT_FALSE(form->SearchHitTable().empty());
    EXPECT_NE(form->Viewer->Source().find("<a name=\"word1\"></a>"), std::string::npos);

    dialog->View->SetChecked(true);
    EXPECT_EQ(dialog->Width(), 501);
    // Showing the list again fills it from the search made at the find, which matched "СЕТИ"
    // alone.
    EXPECT_EQ(Shown(), std::vector<std::string>{"СЕТИ"});
}

TEST_F(WordSearchTest, ForwardAndBackFromTheCurrentRowWithTheMessageAtBothEnds) {
    Open();
    SetPattern("сеть");
    std::vector<int> flagged;
    // Gathers every flagged row of the main list in ascending order.
    for (int r = 0; r < form->List->RowCount(); ++r)
        if (dialog->RowFlagged(r)) flagged.push_back(r);
    ASSERT_GE(flagged.size(), 3u);

    // From a flagged row the next hit is the following one, never the row itself.
    form->List->SetRow(flagged[0]);
    std::vector<int> visited;
    for (size_t i = 1; i < flagged.size(); ++i) {
        dialog->BitBtn3Click(dialog->BitBtn3);
        visited.push_back(form->List->Row());
    }
    // Forward finds visit the remaining flagged rows in order.
    EXPECT_EQ(visited, std::vector<int>(flagged.begin() + 1, flagged.end()));
    dialog->BitBtn3Click(dialog->BitBtn3);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Шаблон не найден"});
    // Past the last hit the row stays where it was and the "not found" box is shown.
    EXPECT_EQ(form->List->Row(), flagged.back());

    // Item 1 reverses the direction; starting from the last flagged row, the finds walk back to
    // the first.
    dialog->Down->SetItemIndex(1);
    visited.clear();
    for (size_t i = 1; i < flagged.size(); ++i) {
        dialog->BitBtn3Click(dialog->BitBtn3);
        visited.push_back(form->List->Row());
    }
    EXPECT_EQ(visited, std::vector<int>(flagged.rbegin() + 1, flagged.rend()));
    dialog->BitBtn3Click(dialog->BitBtn3);
    auto& shown = testing_support::ShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(AnsiToUtf8(shown[0].caption), "Поиск");
    // The same message comes with the caption "Поиск" and the error icon.
    EXPECT_EQ(shown[0].flags & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR));
    shown.clear();
}

TEST_F(WordSearchTest, HistoryKeepsTheLastPatternFirst) {
    Open();
    const char* patterns[] = {"сеть", "*ия", "сеть", "сеть"};
    for (const char* p : patterns) {
        SetPattern(p);
        dialog->BitBtn3Click(dialog->BitBtn3);
        Messages();
    }
    std::vector<std::string> items;
    for (int i = 0; i < dialog->Word->Items()->Count(); ++i) items.push_back(AnsiToUtf8(dialog->Word->Items()->Get(i)));
    // Repeating a pattern moves it to the front instead of adding a copy, so four finds leave two
    // items, the last used first.
    EXPECT_EQ(items, (std::vector<std::string>{"СЕТЬ", "*ИЯ"}));
    EXPECT_EQ(AnsiToUtf8(dialog->Word->Text()), "СЕТЬ");
}

TEST_F(WordSearchTest, ACharacterOutsideTheCodePageMatchesNothing) {
    Open();
    // The CJK character has no cp1251 form, so the pattern can match no word.
    SetWindowTextW(Edit(), L"\u4E2D*");
    dialog->WordChange(dialog->Word);
    EXPECT_TRUE(dialog->FoundWords().empty());
    // "?*" asks for at least one character and is expected to match every word in the list.
    SetWindowTextW(Edit(), L"?*");
    dialog->WordChange(dialog->Word);
    EXPECT_EQ(dialog->FoundWords().size(), dialog->Words().Count());
}

TEST_F(WordSearchTest, AFindOntoTheArticleOnDisplayDoesNotReload) {
    Open();
    // Two terms that share one article.
    const TTermTable& terms = form->Terms();
    int first = -1;
    for (int r = 0; r + 1 < terms.Count() && first < 0; ++r)
        if (terms.Term(r).Offset == terms.Term(r + 1).Offset) first = r;
    ASSERT_GE(first, 0);
    form->List->SetRow(first);
    Tick();
    const std::string shown = form->Viewer->Source();
    SetPattern("*");
    dialog->BitBtn3Click(dialog->BitBtn3);
    // "*" flags every row that has a word, and from `first` the next hit is the row just below.
    EXPECT_EQ(form->List->Row(), first + 1);
    Tick();
    // Landing on another term of the same article keeps the page source unchanged.
    EXPECT_EQ(form->Viewer->Source(), shown);
}

TEST_F(WordSearchTest, RowsOutsideTheListAndMissingFiles) {
    // The crafted files replace the sample index and word files before the form loads them.
    Open([] {
        // Three terms; the word list names rows past them and before them.
        testing_support::WriteFileBytes("voc.ind", testing_support::IndexImage({
                                                       {0, 4, "a", "a"},
                                                       {4, 4, "b", "b"},
                                                       {8, 4, "c", "c"},
                                                   }));
        testing_support::WriteFileBytes("allvurts.dat", Int32(1) + "ZZ$" + Int32(4) + Int32(0));
        testing_support::WriteFileBytes("allvurts.ind", Int32(-1) + Int32(7) + Int32(2) + Int32(3));
    });
    SetPattern("zz");
    // Only one row of the crafted list is flagged: row 2, the last of the three terms, where the
    // find then lands.
    EXPECT_EQ(dialog->FlaggedCount(), 1);
    dialog->BitBtn3Click(dialog->BitBtn3);
    EXPECT_EQ(form->List->Row(), 2);
    dialog->BitBtn3Click(dialog->BitBtn3);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Шаблон не найден"});
    TObject::Free(form);
    // Nulled so that TearDown does not free this form a second time if the next Open stops before
    // assigning a new one.
    form = nullptr;

    Open([] {
        DeleteFileW(L"allvurts.dat");
        DeleteFileW(L"allvurts.ind");
    });
    // With both word files deleted the dialog opens with no words, and every pattern, even "*",
    // ends in the "not found" box.
    EXPECT_EQ(dialog->Words().Count(), 0u);
    for (const char* p : {"*", "?", "сеть"}) {
        SetPattern(p);
        dialog->BitBtn3Click(dialog->BitBtn3);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Шаблон не найден"}) << p;
    }
}

TEST_F(WordSearchTest, EveryIndexedWordIsMarkedOnEveryRowItNames) {
    Open();
    // With the list hidden, the search for each word does not also fill the list.
    dialog->View->SetChecked(false);
    const std::string articles = testing_support::ReadFileBytes("voc.dat");
    const TAllWords& words = dialog->Words();
    int steps = 0;
    for (size_t k = 0; k < words.Count(); ++k) {
        dialog->Word->Items()->Clear();  // the history is not what is tested here
        dialog->Word->SetText(std::string(words.Word(k)));
        // WordChange is called directly to run the search for the word just set.
        dialog->WordChange(dialog->Word);
        for (const int32_t* row = words.RowsBegin(k); row != words.RowsEnd(k); ++row) {
            // Arrive from the row before (or after, for row 0).
            const bool forward = *row > 0;
            // Item 0 searches down and item 1 searches up; the start row sits next to the target
            // on the side the search leaves from, so the first flagged row reached is the target.
            dialog->Down->SetItemIndex(forward ? 0 : 1);
            form->List->SetRow(forward ? *row - 1 : *row + 1);
            dialog->BitBtn3Click(dialog->BitBtn3);
            ASSERT_EQ(form->List->Row(), *row) << AnsiToUtf8(words.Word(k));
            ASSERT_TRUE(form->HighlightArticle);
            // What the next tick marks, without laying the page out each time.
            std::string article = articles.substr(static_cast<size_t>(form->SelectedOffset),
                                                  static_cast<size_t>(form->SelectedLength));
            // The raw article text from voc.dat is marked in place and the hit table filled, as
            // the tick would do for the loaded page.
            form->HighlightSearchHits(article);
            ASSERT_FALSE(form->SearchHitTable().empty()) << AnsiToUtf8(words.Word(k)) << " row " << *row;
            ASSERT_NE(article.find("<a name=\"word1\"></a>"), std::string::npos);
            ++steps;
        }
    }
    EXPECT_TRUE(Messages().empty());
    // Over a thousand visits shows the check reached well beyond a handful of words.
    EXPECT_GT(steps, 1000);
}

}  // namespace

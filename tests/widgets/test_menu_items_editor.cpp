/*
 * Tests the menu-items editor form. SetUp builds a small two-level main menu whose Cyrillic
 * captions are converted to ANSI. The tests hand that menu to the editor and check the tree it
 * builds, and bitmaps loaded through a replaced open-file dialog. They also check colour changes
 * on those bitmaps, that separators and bad files are rejected, the form's minimum tracking size,
 * and the zoom window opened from the image. SetUp records message boxes instead of showing them,
 * and TearDown resets the dialog seam and frees the editor before the menu's owner. A last test
 * checks the colour name and number conversions on their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/color_names.h"
#include "framework/cp1251.h"
#include "framework/extctrls.h"
#include "framework/forms.h"
#include "framework/menus.h"
#include "framework/open_dialog.h"
#include "framework/picture.h"
#include "framework/stdctrls.h"
#include "framework/treeview.h"
#include "framework/win.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "timed_steps.h"
#include "widgets/menu_items_editor.h"

using namespace widget_tests;

namespace {

// Captions are written as UTF-8 literals and converted here, so they compare equal to the ANSI
// text the tree nodes hold.
std::string A(const char* utf8) {
    return Utf8ToAnsi(utf8);
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Boxes are recorded and the record cleared for each test, so a count of shown boxes
        // belongs to that test alone.
        testing_support::RecordMessageBoxes();
        testing_support::ShownMessageBoxes().clear();
        owner = new TForm(nullptr);
        menu = new TMainMenu(owner);
        // File holds Open, a "-" separator and Recent with one child, and Help is a second
        // top-level item. Every item is owned by owner, so freeing it frees them.
        TMenuItem* file = Item(menu->Items(), "FileMenu", A("Файл"));
        Item(file, "OpenItem", A("Открыть"));
        Item(file, "Sep1", "-");
        TMenuItem* recent = Item(file, "RecentItem", A("Недавние"));
        Item(recent, "FirstRecent", A("Первый"));
        Item(menu->Items(), "HelpMenu", A("Помощь"));
        editor = new TFormMenuItems(nullptr);
    }
    void TearDown() override {
        // Resetting the seam keeps one test's chosen file from answering a later test's dialog.
        open_dialog_seams::Reset();
        TObject::Free(editor);
        TObject::Free(owner);
        // Pumping lets messages left by the freed windows be handled before the next test starts.
        Pump(50);
    }
    // The item's name becomes the part before ": " in its tree node's text, as in "OpenItem:
    // Открыть", while the separator's node shows only "-".
    TMenuItem* Item(TMenuItem* parent, const std::string& name, const std::string& caption) {
        auto* item = new TMenuItem(owner);
        item->SetName(name);
        item->SetCaption(caption);
        parent->Add(item);
        return item;
    }
    TTreeNode* Node(const std::string& text) {
        // This is a linear search over every node, returning the first match or nullptr, so
        // Node("-") finds the separator.
        for (int i = 0; i < editor->TreeView->Count(); ++i)
            if (editor->TreeView->Item(i)->Text() == text) return editor->TreeView->Item(i);
        return nullptr;
    }
    // A red square (bottom-left too) with a blue pixel at (1, 1), or a blue
    // square in the middle of a bigger one.
    std::string WriteBitmap(const std::string& name, int size = 4) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(size, size);
        b.Canvas()->Brush()->SetColor(clRed);
        b.Canvas()->FillRect(Rect(0, 0, size, size));
        b.Canvas()->SetPixels(1, 1, clBlue);
        b.Canvas()->Brush()->SetColor(clBlue);
        // At size 48 the blue square fills 12 to 35 on both axes. At size 4 nothing is added, so
        // (0, 3) and (2, 2) stay red.
        if (size > 8) b.Canvas()->FillRect(Rect(size / 4, size / 4, size * 3 / 4, size * 3 / 4));
        b.SaveToFile(name);
        return name;
    }
    void ChooseFile(const std::string& name) {
        // The lambda widens the name into the dialog's own lpstrFile buffer, ends it with a zero
        // and reports success, as if the user had picked that file.
        open_dialog_seams::ChooseOpenFile = [name](void* data) {
            auto* ofn = static_cast<OPENFILENAMEW*>(data);
            const std::wstring wide = AnsiToWide(name);
            wide.copy(ofn->lpstrFile, wide.size());
            ofn->lpstrFile[wide.size()] = 0;
            return true;
        };
    }
    TForm* owner = nullptr;
    TMainMenu* menu = nullptr;
    TFormMenuItems* editor = nullptr;
};

TEST_F(EditorTest, TheTreeFollowsTheMenu) {
    editor->SetMainMenu(menu);
    struct Case {
        const char* text;
        int image;
        bool data;
    } cases[] = {
        {"FileMenu: Файл", 1, true},       {"OpenItem: Открыть", 2, true},   {"-", 3, false},
        {"RecentItem: Недавние", 2, true}, {"FirstRecent: Первый", 2, true}, {"HelpMenu: Помощь", 1, true},
    };
    ASSERT_EQ(editor->GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        TTreeNode* node = editor->TreeView->Item(i);
        EXPECT_EQ(node->Text(), A(cases[i].text)) << i;
        EXPECT_EQ(node->ImageIndex(), cases[i].image) << i;
        EXPECT_EQ(editor->GetMenuItemBitmaps(i) != nullptr, cases[i].data) << i;
    }
    EXPECT_EQ(Node(A("FirstRecent: Первый"))->Parent(), Node(A("RecentItem: Недавние")));
    // Entries are indexed like the tree nodes, so entry 1 is OpenItem.
    EXPECT_EQ(editor->GetMenuItemBitmaps(1)->MenuItem->Name(), "OpenItem");

    // Another menu replaces the nodes (and frees the first one's entries).
    auto* other = new TMainMenu(owner);
    Item(other->Items(), "Only", "Only");
    editor->SetMainMenu(other);
    ASSERT_EQ(editor->GetCount(), 1);
    EXPECT_EQ(editor->GetMenuItemBitmaps(0)->MenuItem->Name(), "Only");
}

TEST_F(EditorTest, ABitmapFromTheDialogAndSyncBitmap) {
    testing_support::TempWorkDir dir;
    editor->SetMainMenu(menu);
    editor->Show();
    Pump();
    // The first node is selected on showing. The colour box stays disabled until that item has a
    // bitmap.
    ASSERT_EQ(editor->TreeView->Selected(), editor->TreeView->Item(0));
    EXPECT_FALSE(editor->ComboBoxColor->Enabled());
    // The Cyrillic file name checks that a non-ASCII ANSI path survives the trip through the wide
    // dialog buffer.
    ChooseFile(WriteBitmap(dir.Path() + "\\" + A("картинка.bmp")));
    editor->CheckBoxConvert->SetChecked(false);
    editor->ButtonBitmapClick(nullptr);
    EXPECT_TRUE(editor->Modified());
    EXPECT_TRUE(editor->ComboBoxColor->Enabled());
    // The box shows red, the colour the test bitmap is filled with.
    EXPECT_EQ(editor->ComboBoxColor->Text(), "clRed");
    TMenuItemBitmap* entry = editor->GetMenuItemBitmaps(0);
    ASSERT_TRUE(entry->Bitmap);

    // Without Convert only the bottom-left pixel takes the colour.
    editor->ComboBoxColor->SetText("clLime");
    editor->ComboBoxColorChange(nullptr);
    TCanvas* c = entry->Bitmap->Canvas();
    EXPECT_EQ(c->Pixels(0, 3), clLime);
    EXPECT_EQ(c->Pixels(2, 2), clRed);
    EXPECT_EQ(c->Pixels(1, 1), clBlue);
    // With it, every pixel of the old bottom-left colour does.
    editor->CheckBoxConvert->SetChecked(true);
    editor->ComboBoxColor->SetText("clYellow");
    editor->ComboBoxColorChange(nullptr);
    c = entry->Bitmap->Canvas();
    EXPECT_EQ(c->Pixels(0, 3), clYellow);
    EXPECT_EQ(c->Pixels(2, 2), clRed);  // it was red, the old corner lime
    // The old corner colour is now yellow, so after this change only the corner turns aqua.
    editor->ComboBoxColor->SetText("clAqua");
    editor->ComboBoxColorChange(nullptr);
    EXPECT_EQ(entry->Bitmap->Canvas()->Pixels(0, 3), clAqua);

    // "Clear" frees the bitmap (and the form's end does not free it again).
    editor->Limpiar1Click(nullptr);
    EXPECT_FALSE(entry->Bitmap);
    EXPECT_FALSE(editor->ComboBoxColor->Enabled());
}

TEST_F(EditorTest, SeparatorsAndBadFilesChangeNothing) {
    testing_support::TempWorkDir dir;
    editor->SetMainMenu(menu);
    editor->Show();
    Pump();
    // With the separator selected, the bitmap button is disabled. Clear, load and sync then change
    // nothing and never open the dialog.
    editor->TreeView->SetSelected(Node("-"));
    Pump();
    EXPECT_FALSE(editor->ButtonBitmap->Enabled());
    int dialogs = 0;
    open_dialog_seams::ChooseOpenFile = [&](void*) {
        ++dialogs;
        return false;
    };
    editor->Limpiar1Click(nullptr);
    editor->ButtonBitmapClick(nullptr);
    editor->SyncBitmap();
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(dialogs, 0);

    // Not a bitmap: the framework's error, nothing else.
    editor->TreeView->SetSelected(editor->TreeView->Item(0));
    Pump();
    // The file is written by relative name and chosen by its full path under dir.
    testing_support::WriteFileBytes("text.bmp", "not a picture");
    ChooseFile(dir.Path() + "\\text.bmp");
    editor->ButtonBitmapClick(nullptr);
    // Exactly one box is shown: the framework's load error.
    EXPECT_EQ(testing_support::ShownMessageBoxes().size(), 1u);
    EXPECT_FALSE(editor->Modified());
    EXPECT_FALSE(editor->GetMenuItemBitmaps(0)->Bitmap);
    EXPECT_TRUE(editor->Image->Picture()->Bitmap()->Empty());
}

TEST_F(EditorTest, MinimumTrackingSize) {
    MINMAXINFO info{};
    // The form's handler fills the zero-filled structure with its minimum tracking size, 332 by
    // 130.
    SendMessageW(editor->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 332);
    EXPECT_EQ(info.ptMinTrackSize.y, 130);
}

TEST_F(EditorTest, ZoomOpensClosesByDeactivationAndOpensAgain) {
    testing_support::TempWorkDir dir;
    editor->SetMainMenu(menu);
    auto* picture = new TBitmap;
    picture->LoadFromFile(WriteBitmap("first.bmp", 48));
    // The 48-pixel bitmap goes straight into the first entry, whose Bitmap takes ownership through
    // reset.
    editor->GetMenuItemBitmaps(0)->Bitmap.reset(picture);
    editor->Show();
    SetForegroundWindow(editor->Handle());
    Pump();
    EXPECT_EQ(editor->ComboBoxColor->Text(), "clRed");
    RECT r;
    GetWindowRect(editor->Handle(), &r);
    SaveScreenshot("editor", {r.left, r.top, r.right, r.bottom});

    // Activating the editor deactivates the zoom, which closes it. The second round checks that
    // the zoom opens again after that, still 120 pixels wide.
    for (int round = 0; round < 2; ++round) {
        editor->ImageDblClick(nullptr);
        Pump();
        TFormZoom* zoom = CurrentFormZoom();
        ASSERT_NE(zoom, nullptr) << round;
        EXPECT_TRUE(IsWindowVisible(zoom->Handle()));
        EXPECT_EQ(zoom->ClientWidth(), 120);
        if (round == 0) SaveScreenshot("zoom", {r.left, r.top, r.right, r.bottom});
        SetActiveWindow(editor->Handle());
        EXPECT_TRUE(testing_support::WaitUntil("the zoom closed", [] { return CurrentFormZoom() == nullptr; })) << round;
    }
}

TEST(ColorNames, NamesAndNumbers) {
    EXPECT_EQ(ColorToString(clRed), "clRed");
    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    // Colours without a name come out as "$" and eight hex digits.
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
    // Names are matched regardless of case. "$" hex and plain decimal are also read, and 255 gives
    // clRed because red sits in the low byte.
    EXPECT_EQ(StringToColor("CLLIME"), clLime);
    EXPECT_EQ(StringToColor("$000000FF"), clRed);
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_THROW(StringToColor("nonsense"), EConvertError);
    EXPECT_THROW(StringToColor(""), EConvertError);
    int count = 0;
    // The callback runs once per name, so the count must equal the size of ColorNames.
    GetColorValues([&](const std::string&) { ++count; });
    EXPECT_EQ(count, static_cast<int>(ColorNames().size()));
}

}  // namespace

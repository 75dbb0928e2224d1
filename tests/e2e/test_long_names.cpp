// A link whose name is megabytes long, clicked in the article as a person
// clicks it: the message that the name is too long comes at once, lies within
// the screen with the name shortened, and the window goes on answering.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "desktop.h"
#include "support/wait.h"
#include "viewer_session.h"

namespace e2e {
namespace {

class LongNames : public ViewerTest {};

TEST_F(LongNames, AClickedLinkOfAVeryLongNameIsReportedInABoxThatFitsTheScreen) {
    Journey j(TestName());
    std::string name;
    while (name.size() < (2u << 20)) name += "a/../";
    name += "x.htm";
    // The link stands at the article's top left, in bold so that it is a wide mark.
    ShowAsFirstArticle("<p><a href=\"" + name + "\"><b>a link of a very long name</b></a></p><p>after the link</p>");
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const RECT article = viewer.ArticleRect();
    const RECT linkRow{article.left, article.top, article.left + 200, article.top + 24};
    ASSERT_TRUE(testing_support::WaitUntil("the link painted", [&] {
        const Image row = Grab(linkRow);
        return ColourShare(row, row.At(0, 0)) < 0.95;
    }));
    const Image before = Grab(article);

    j.Step("a click on the link");
    Click({article.left + 40, article.top + 14});
    const HWND box = viewer.WaitForDialog(L"Слишком длинное имя файла", testing_support::kStateWaitMs);
    ASSERT_TRUE(j.Check(box != nullptr, "the message says the name is too long"));
    const RECT shown = WindowRectOf(box);
    // The picture once the message's text is painted beside the icon.
    GrabWhen(shown, [](const Image& i) {
        for (int y = 30; y < i.height; ++y)
            for (int x = 60; x < i.width; ++x)
                if ((i.At(x, y) & 0xFFFFFF) < 0x404040) return true;
        return false;
    }, testing_support::kStateWaitMs);
    SavePng(shown, WorkFolder() + L"\\..\\long-name-message.png");
    j.Check(shown.left >= 0 && shown.top >= 0 && shown.right <= GetSystemMetrics(SM_CXSCREEN) &&
                shown.bottom <= GetSystemMetrics(SM_CYSCREEN),
            "the box lies within the screen");
    const std::wstring text = AllTexts(box);
    j.Check(text.size() < 1000, "the name is shortened");
    j.Check(text.find(L"a\\..\\a\\..\\") != std::wstring::npos && text.find(L"\u2026") != std::wstring::npos &&
                text.find(L"x.htm") != std::wstring::npos,
            "its start and its end show around an ellipsis");

    j.Step("Enter closes the message");
    Key(VK_RETURN);
    j.Check(viewer.WaitUntilGone(box, testing_support::kStateWaitMs), "the message goes");

    j.Step("the window answers: the next term's article");
    const Band row = viewer.SelectedBand();
    ASSERT_TRUE(j.Check(row.found, "the first term is selected"));
    Click(viewer.ListRow(row.top / row.height + 1, row.height));
    j.Check(testing_support::WaitUntil("the next article", [&] { return !(Grab(article) == before); }),
            "the next term's article replaces the page");
    j.Check(viewer.ArticleText().find(L"after the link") == std::wstring::npos, "the page is gone");
}

}  // namespace
}  // namespace e2e

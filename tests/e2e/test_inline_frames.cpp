// Framed pictures and fields under a person's eyes: a CSS border around a
// picture or a form field is drawn around it, on the screen and in print.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "desktop.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "tools/file_printer/file_printer.h"
#include "viewer_session.h"

namespace e2e {
namespace {

class InlineFrames : public ViewerTest {};

constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000, kBlue = 0x0000FF;

// The picture beside the page: a green block of 40 by 30 pixels.
void WriteGreenBmp(const std::string& name) {
    const int w = 40, h = 30, row = w * 3;
    std::string bmp(54, '\0');
    auto put32 = [&bmp](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54 + row * h);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    bmp[26] = 1;
    bmp[28] = 24;
    for (int i = 0; i < w * h; ++i) bmp += std::string("\x00\xFF\x00", 3);
    testing_support::WriteFileBytes(name, bmp);
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool Found() const { return right >= 0; }
    // `inner` lies inside with room for a frame on every side.
    bool Surrounds(const Box& inner) const {
        return Found() && inner.Found() && left < inner.left && right > inner.right && top < inner.top &&
               bottom > inner.bottom;
    }
};

Box BoxOf(const Image& image, uint32_t colour) {
    Box b;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) == colour) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

HWND FirstEdit(HWND parent) {
    const std::vector<HWND> edits = WindowsOfKind(parent, L"EDIT");
    return edits.empty() ? nullptr : edits.front();
}

// What a printed PostScript page draws, in its own units: the box of every
// shape filled or stroked in a colour, and the box of the picture of the
// given size (the file places it by translate and scale).
struct PrintedPage {
    std::map<std::string, Box> shapes;  // by "R G B" as the file sets it
    Box picture;
};

PrintedPage ReadPrinted(const std::string& postscript, int pictureWidth) {
    PrintedPage page;
    std::istringstream in(postscript);
    std::string line, colour;
    std::vector<std::pair<double, double>> points;
    double tx = 0, ty = 0, sx = 0, sy = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string& op = w.back();
        if ((op == "moveto" || op == "lineto") && w.size() == 3) {
            points.emplace_back(std::stod(w[0]), std::stod(w[1]));
        } else if (op == "setrgbcolor" && w.size() == 4) {
            colour = w[0] + " " + w[1] + " " + w[2];
        } else if (op == "fill" || op == "stroke") {
            Box& b = page.shapes[colour];
            for (const auto& [x, y] : points) {
                b.left = std::min(b.left, static_cast<int>(x));
                b.right = std::max(b.right, static_cast<int>(x));
                b.top = std::min(b.top, static_cast<int>(y));
                b.bottom = std::max(b.bottom, static_cast<int>(y));
            }
            points.clear();
        } else if (op == "translate" && w.size() == 3) {
            tx = std::stod(w[0]);
            ty = std::stod(w[1]);
        } else if (op == "scale" && w.size() == 3) {
            sx = std::stod(w[0]);
            sy = std::stod(w[1]);
        } else if (w.size() == 2 && w[0] == "/Width" && std::stoi(w[1]) == pictureWidth) {
            page.picture = Box{static_cast<int>(tx), static_cast<int>(ty), static_cast<int>(tx + sx),
                               static_cast<int>(ty + sy)};
        }
        // Any other operation (text shown at a point, a new path) ends the shape.
        if (op != "moveto" && op != "lineto" && op != "setrgbcolor" && op != "closepath" && op != "gsave" &&
            op != "rectclip" && op != "setdash" && op != "setlinecap")
            points.clear();
    }
    return page;
}

struct FilePrinter {
    explicit FilePrinter(const std::wstring& file)
        : failure(file_printer::Register(kName, file, L"e2e_file_printer.ppd")) {}
    ~FilePrinter() { file_printer::Remove(kName); }
    static constexpr const wchar_t* kName = L"Inline frames file printer";
    std::string failure;
};

// The picture last in its link with text after it, and the picture last in
// its paragraph, each in a red frame; a field followed by text in a blue one.
const char kPage[] =
    "<p>x</p><p><a href=\"t\"><img src=\"green.bmp\" width=40 height=30 "
    "style=\"border:4px solid #ff0000\"></a> after the picture</p>"
    "<p>ab<input value=\"field\" size=8 style=\"border:4px solid #0000ff\"> text after the field</p>";

TEST_F(InlineFrames, AFrameIsDrawnAroundItsPictureAndItsFieldOnTheScreenAndInPrint) {
    Journey j(TestName());
    WriteGreenBmp("green.bmp");
    ShowAsFirstArticle(kPage);
    const std::wstring printed = WorkFolder() + L"\\frames.ps";
    DeleteFileW(printed.c_str());
    FilePrinter printer(printed);
    ASSERT_TRUE(j.Check(printer.failure.empty(), "the file printer is set up: " + printer.failure));
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());

    j.Step("the first term's article is shown with its picture");
    const RECT pane = viewer.ArticleRect();
    const Image shown = GrabWhen(pane, [](const Image& i) { return BoxOf(i, kGreen).Found(); },
                                 testing_support::kStateWaitMs);
    SavePng(pane, WorkFolder() + L"\\..\\inline-frames.png");
    const Box picture = BoxOf(shown, kGreen);
    ASSERT_TRUE(j.Check(picture.Found(), "the picture is painted"));
    const Box red = BoxOf(shown, kRed);
    j.Check(red.Surrounds(picture), "the red frame is around the picture");
    j.Check(red.right - red.left < 60 && red.bottom - red.top < 50, "the red frame holds nothing but the picture");

    j.Step("the field's frame");
    HWND field = FirstEdit(viewer.Article());
    ASSERT_TRUE(j.Check(field != nullptr, "the field's window is there"));
    const RECT f = WindowRectOf(field);
    const Box fieldBox{static_cast<int>(f.left - pane.left), static_cast<int>(f.top - pane.top),
                       static_cast<int>(f.right - pane.left - 1), static_cast<int>(f.bottom - pane.top - 1)};
    const Box blue = BoxOf(shown, kBlue);
    j.Check(blue.Surrounds(fieldBox), "the blue frame is around the field");
    j.Check(blue.right - fieldBox.right < 12 && fieldBox.left - blue.left < 12,
            "the blue frame holds nothing but the field");

    j.Step("Файл, Печать, Enter in the print dialog");
    const std::vector<int> buttons = viewer.MenuButtons();
    ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));
    j.Check(viewer.OpenMenuAt(buttons[0]) != nullptr, "the file menu opens");
    Key(VK_RETURN);
    HWND dialog = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"#32770"; });
    ASSERT_TRUE(j.Check(dialog != nullptr, "the print dialog is shown"));
    Key(VK_RETURN);
    j.Check(viewer.WaitUntilGone(dialog), "the dialog closes");

    j.Step("the printed file");
    const std::string printedName(printed.begin(), printed.end());
    std::string bytes;
    testing_support::WaitFor([&] {
        // The spooler may not have made the file yet, or may hold it.
        try {
            if (GetFileAttributesW(printed.c_str()) != INVALID_FILE_ATTRIBUTES)
                bytes = testing_support::ReadFileBytes(printedName);
        } catch (const std::exception&) {
        }
        return bytes.find("%%EOF") != std::string::npos;
    });
    ASSERT_TRUE(j.Check(bytes.find("%%Page:") != std::string::npos, "a page is printed"));
    PrintedPage page = ReadPrinted(bytes, 40);
    // A frame of 4 pixels is some 13 units of the printer's: well inside 40.
    auto tightlyAround = [](const Box& frame, const Box& inner) {
        return frame.Surrounds(inner) && inner.left - frame.left < 40 && frame.right - inner.right < 40 &&
               inner.top - frame.top < 40 && frame.bottom - inner.bottom < 40;
    };
    ASSERT_TRUE(j.Check(page.picture.Found(), "the picture is printed"));
    j.Check(tightlyAround(page.shapes["1.00 0.00 0.00"], page.picture), "the printed red frame is around the picture");
    // The field is printed as its box: a white face in grey edges.
    const Box printedField = page.shapes["0.65 0.65 0.65"];
    ASSERT_TRUE(j.Check(printedField.Found(), "the field is printed"));
    j.Check(tightlyAround(page.shapes["0.00 0.00 1.00"], printedField), "the printed blue frame is around the field");
}

}  // namespace
}  // namespace e2e

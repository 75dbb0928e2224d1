/*
 * The dictionary's main window. It builds its panes and menus in code, then loads the term index
 * and the optional page head, and lists the terms in an owner-drawn grid. Choosing a term by
 * click, typed prefix or search only sets SelectedOffset and SelectedLength. A 100 ms timer
 * compares that offset with ShownOffset and, when they differ, reads the article from the article
 * file and loads it into the viewer. The word search dialog is made on first use. Its found words
 * reach the article through FoundWordTest, and its request to mark them reaches it through
 * HighlightRequest, which ListClick turns into HighlightArticle for the next timer tick.
 */
#include "shell/main_form.h"

#include <algorithm>
#include <functional>

#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/dialogs.h"
#include "framework/extctrls.h"
#include "framework/graphics.h"
#include "framework/grids.h"
#include "framework/menus.h"
#include "framework/seams.h"
#include "framework/stdctrls.h"
#include "framework/streams.h"
#include "framework/timer.h"
#include "framework/win.h"
#include "html/html_parser.h"
#include "html/html_types.h"
#include "shell/about.h"
#include "shell/find_all_words.h"
#include "shell/fparam.h"
#include "shell/help_window.h"
#include "util/placement.h"
#include "viewer/document_printing.h"
#include "viewer/page_viewer.h"
#include "widgets/dock.h"
#include "widgets/menu_bar.h"

namespace {

// Texts the program shows, as it must show them (UTF-8 here, code page 1251 on screen).
const char kTitle[] = "Словарь";
const char kCannotOpenDictionary[] = "Не могу открыть словарь";
const char kSearchCaption[] = "Поиск";
// Shown by FDFind when no row from the current one on matches the text.
const char kNoTermsFound[] = "Терминов по контексту не найдено";
// Filled with the index file's full name.
const char kDamagedIndex[] = "Указатель терминов в файле %s повреждён: показаны термины, которые удалось прочитать";

// Opened by these relative names, against the current directory; ExpandFileName only builds the
// full name for the messages.
const char kHeadFile[] = "voc.hd";
const char kIndexFile[] = "voc.ind";
const char kIntroFile[] = "osnov.htm";

// ListKeyPress adds no character once TypedText holds this many, so a typed prefix is at most 101
// bytes.
constexpr size_t kMaxTypedText = 101;
// FDFind looks only for the first 255 bytes of the find dialog's text.
constexpr size_t kMaxFindText = 255;
constexpr int kListHelpContext = 10;
constexpr int kPrintHelpContext = 230;

// `opened` tells a file that could not be opened apart from an empty one: both return an empty
// string, but only the second sets it true. A stream error raised after the open, while reading,
// also returns an empty string and leaves `opened` true.
std::string ReadWholeFile(const std::string& name, bool& opened) {
    opened = false;
    try {
        TFileStream file(name, fmOpenRead | fmShareDenyWrite);
        opened = true;
        TMemoryStream memory;
        memory.LoadFromStream(&file);
        return std::string(static_cast<const char*>(memory.Memory()), static_cast<size_t>(memory.Size()));
    } catch (const EStreamError&) {
        return {};
    }
}

// The size goes to the height for top and bottom alignment and to the width for left and right
// alignment; client alignment ignores it. With the default 0 a frame strip starts with no height.
TPanel* MakePanel(TComponent* owner, TWinControl* parent, TAlign align, int size = 0) {
    auto* panel = new TPanel(owner);
    panel->SetParent(parent);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption("");
    if (align == alTop || align == alBottom) panel->SetHeight(size);
    if (align == alLeft || align == alRight) panel->SetWidth(size);
    panel->SetAlign(align);
    return panel;
}

// Side images start zero wide; stretching makes whatever picture they hold fill the size they end
// up with.
TImage* MakeFrameImage(TComponent* owner, TWinControl* parent, TAlign align) {
    auto* image = new TImage(owner);
    image->SetParent(parent);
    if (align == alLeft || align == alRight) image->SetWidth(0);
    image->SetAlign(align);
    image->SetStretch(true);
    return image;
}

}  // namespace

// Built on the first call and kept: each byte maps to its AnsiUpperCase form, and a byte whose
// upper case is not one byte maps to itself. For example, 'a' maps to 'A' and a digit to itself.
const TUpperTable& PlatformUpperTable() {
    static const TUpperTable table = [] {
        TUpperTable t;
        for (int b = 0; b < 256; ++b) {
            std::string upper = AnsiUpperCase(std::string(1, static_cast<char>(b)));
            t[static_cast<size_t>(b)] = upper.size() == 1 ? static_cast<uint8_t>(upper[0]) : static_cast<uint8_t>(b);
        }
        return t;
    }();
    return table;
}

TForm1::TForm1(TComponent* AOwner)
    : TGradientForm(AOwner),
      MenuFont(std::make_unique<TFont>()),
      Font1(std::make_unique<TFont>()),
      Font2(std::make_unique<TFont>()),
      SchemeContentsFont(std::make_unique<TFont>()),
      SchemeTextFont(std::make_unique<TFont>()),
      SchemeFont7(std::make_unique<TFont>()),
      SchemeFont8(std::make_unique<TFont>()) {
    // The controls must exist before any line below touches Timer1, Vved, Panel5 or the fonts.
    BuildForm([this] { BuildLayout(); });
    InstallHelpWindow();
    TypingInProgress = false;
    // Set before LoadVocIni and LoadSettings run, and read only afterwards, when the scheme path
    // is built as "schema\apelsin.sch".
    SchemeFileName = "apelsin.sch";
    SchemeFolder = "schema";
    InstallFonts(".");
    ReadVocIni();
    LoadSettings();
    LoadColorScheme(Format("%s\\%s", SchemeFolder.c_str(), SchemeFileName.c_str()));
    if (Background1Color == -1) {
        // First start (no custom appearance stored): the custom set starts as
        // the scheme's, in Arial.
        Background1Color = SchemeTextBackColor;
        Background2Color = SchemeContentsBackColor;
        Font1->Assign(SchemeTextFont.get());
        Font2->Assign(SchemeContentsFont.get());
        Font1->SetName("Arial");
        Font2->SetName("Arial");
        SelectColor = SchemePalette[kSearchHitPaletteEntry];
    }
    // With custom colours off too: a start and an appearance change then give
    // the same look.
    ApplyAppearance();

    // A clean start for LoadDictionary: no term table, no head, no selected or shown article, and
    // no typed prefix.
    FTerms.Clear();
    FHead.clear();
    SelectedOffset = -1;
    ShownOffset = -1;
    TypedText.clear();
    FirstDisplay = true;
    // Kept off until LoadDictionary enables it at its end, so no tick runs against a table being
    // loaded. When the index cannot be opened it stays off.
    Timer1->SetEnabled(false);
    LoadDictionary();

    if (FileExists(kIntroFile)) {
        Vved->LoadFromFile(kIntroFile);
    } else {
        // Without an introduction the top pane and its splitter go, and the article pane takes the
        // whole right column.
        Panel5->Hide();
        Splitter2->Hide();
    }
    // Applies the stored split percentage Prc to the laid-out window.
    GradientFormResize(this);
}

TForm1::~TForm1() = default;

void TForm1::BuildLayout() {
    // The window starts 696 by 480 pixels, centred on the screen.
    SetBounds(Left(), Top(), 696, 480);
    Position = poScreenCenter;
    SetCaption(Utf8ToAnsi(kTitle));
    CaptionFont()->SetName("Arial");
    CaptionFont()->SetStyle(fsBold);
    CaptionFont()->SetCharset(204);  // Russian
    UseSystemCaptionFont = false;
    OnDestroy = Bind(this, &TForm1::FormDestroy);
    // A print job in progress ends before the window closes.
    OnCloseQuery = [this](TObject*, bool& canClose) {
        if (!PrintJobRunning()) return;
        canClose = false;
        // The posted WM_CLOSE comes back through this handler once the job is over, and
        // PrintJobRunning then lets the close go on.
        AfterPrintJob([this] { PostMessageW(Handle(), WM_CLOSE, 0, 0); });
    };
    OnResize = Bind(this, &TForm1::GradientFormResize);

    Dock1 = new TDock(this);
    Dock1->SetName("Dock1");
    Dock1->SetParent(this);
    Dock1->SetHeight(12);
    Dock1->SetAlign(alTop);
    Dock1->AllowDrag = false;
    Dock1->LimitToOneRow = true;
    MenuBar1 = new TMenuBar(this);
    MenuBar1->SetName("MenuBar1");
    MenuBar1->SetParent(Dock1);
    MenuBar1->FullSize = true;
    MenuBar1->SetShowCaption(false);
    MenuBar1->SetBorderStyle(bsNone);
    MenuBar1->DockMode = dmCannotFloat;
    MenuBar1->ButtonHeight = 21;

    // Panel1 holds the term column (185 pixels wide), Splitter1 and the right column.
    Panel1 = MakePanel(this, this, alClient);
    PanelTree = MakePanel(this, Panel1, alLeft, 185);

    // The typed-prefix label in its frame.
    Panel2 = MakePanel(this, PanelTree, alTop, 39);
    // Each framed region is built the same way: a top strip and a bottom strip, each with a left
    // and a right corner image and a stretched edge image, then a left and a right side image, and
    // the content in the client area.
    Panel3 = MakePanel(this, Panel2, alTop);
    LTV = MakeFrameImage(this, Panel3, alLeft);
    RTV = MakeFrameImage(this, Panel3, alRight);
    TopV = MakeFrameImage(this, Panel3, alClient);
    Panel4 = MakePanel(this, Panel2, alBottom);
    LBV = MakeFrameImage(this, Panel4, alLeft);
    RBV = MakeFrameImage(this, Panel4, alRight);
    BottomV = MakeFrameImage(this, Panel4, alClient);
    LeftV = MakeFrameImage(this, Panel2, alLeft);
    RightV = MakeFrameImage(this, Panel2, alRight);
    // F shows the typed prefix; ListKeyPress sets its caption.
    F = new TLabel(this);
    F->SetParent(Panel2);
    F->SetAlign(alClient);
    F->SetAutoSize(false);
    F->SetCaption("");

    // The term list in its frame.
    Panel6 = MakePanel(this, PanelTree, alClient);
    Panel6->OnResize = Bind(this, &TForm1::Panel6Resize);
    Panel9 = MakePanel(this, Panel6, alTop);
    LTKat = MakeFrameImage(this, Panel9, alLeft);
    RTKat = MakeFrameImage(this, Panel9, alRight);
    TKat = MakeFrameImage(this, Panel9, alClient);
    Panel11 = MakePanel(this, Panel6, alBottom);
    LBKat = MakeFrameImage(this, Panel11, alLeft);
    RBKat = MakeFrameImage(this, Panel11, alRight);
    BKat = MakeFrameImage(this, Panel11, alClient);
    LKat = MakeFrameImage(this, Panel6, alLeft);
    RKat = MakeFrameImage(this, Panel6, alRight);

    PopupMenu1 = new TPopupMenu(this);
    // The row count stays 0 until LoadDictionary sets it to the number of terms. With default
    // drawing off, ListDrawCell paints every cell.
    List = new TStringGrid(this);
    List->SetName("List");
    List->SetParent(Panel6);
    List->SetAlign(alClient);
    List->SetColCount(1);
    List->SetFixedCols(0);
    List->SetFixedRows(0);
    List->SetRowCount(0);
    List->SetGridLineWidth(0);
    List->SetOptions(goRowSelect);
    List->SetScrollBars(ssVertical);
    List->SetDefaultDrawing(false);
    List->HelpContext = kListHelpContext;
    List->SetPopupMenu(PopupMenu1);
    List->OnClick = Bind(this, &TForm1::ListClick);
    List->OnDrawCell = Bind(this, &TForm1::ListDrawCell);
    List->OnKeyPress = Bind(this, &TForm1::ListKeyPress);

    // Placed at the term column's width so that it docks to the right of it.
    Splitter1 = new TSplitter(this);
    Splitter1->SetParent(Panel1);
    Splitter1->SetWidth(3);
    Splitter1->SetLeft(PanelTree->Width());
    Splitter1->SetAlign(alLeft);

    // The right column: introduction pane, splitter, article pane.
    Panel7 = MakePanel(this, Panel1, alClient);
    Panel7->Constraints.MinHeight = 200;
    // The 150 pixels hold only until GradientFormResize gives the pane its share of the column.
    Panel5 = MakePanel(this, Panel7, alTop, 150);
    Panel13 = MakePanel(this, Panel5, alTop);
    LTText1 = MakeFrameImage(this, Panel13, alLeft);
    RTText1 = MakeFrameImage(this, Panel13, alRight);
    TText1 = MakeFrameImage(this, Panel13, alClient);
    Panel14 = MakePanel(this, Panel5, alBottom);
    LBText1 = MakeFrameImage(this, Panel14, alLeft);
    RBText1 = MakeFrameImage(this, Panel14, alRight);
    BText1 = MakeFrameImage(this, Panel14, alClient);
    LText1 = MakeFrameImage(this, Panel5, alLeft);
    RText1 = MakeFrameImage(this, Panel5, alRight);
    Vved = new TPageViewer(this);
    Vved->SetName("Vved");
    Vved->SetParent(Panel5);
    Vved->SetAlign(alClient);

    Splitter2 = new TSplitter(this);
    Splitter2->SetParent(Panel7);
    // Splitter2CanResize checks each drag and stores the new share in Prc.
    Splitter2->SetHeight(1);
    Splitter2->SetTop(Panel5->Height());
    Splitter2->SetAlign(alTop);
    Splitter2->OnCanResize = Bind(this, &TForm1::Splitter2CanResize);

    Panel8 = MakePanel(this, Panel7, alClient);
    Panel10 = MakePanel(this, Panel8, alTop);
    LTText = MakeFrameImage(this, Panel10, alLeft);
    RTText = MakeFrameImage(this, Panel10, alRight);
    TText = MakeFrameImage(this, Panel10, alClient);
    Panel12 = MakePanel(this, Panel8, alBottom);
    LBText = MakeFrameImage(this, Panel12, alLeft);
    RBText = MakeFrameImage(this, Panel12, alRight);
    BText = MakeFrameImage(this, Panel12, alClient);
    LText = MakeFrameImage(this, Panel8, alLeft);
    RText = MakeFrameImage(this, Panel8, alRight);
    Viewer = new TPageViewer(this);
    Viewer->SetName("Viewer");
    Viewer->SetParent(Panel8);
    Viewer->SetAlign(alClient);
    Viewer->SetPopupMenu(PopupMenu1);

    // Both panes share the fonts, margins and scale, and keep no history. Keys typed in either
    // pane go to ListKeyPress, so typing there also seeks a term.
    for (TPageViewer* v : {Viewer, Vved}) {
        v->SetBorderStyle(htNone);
        v->HistoryMaxCount = 0;
        v->DefFontName = kSchemeArticleFontName;
        v->DefPreFontName = "Courier New";
        v->PrintMarginLeft = v->PrintMarginRight = v->PrintMarginTop = v->PrintMarginBottom = 2.0;
        v->PrintScale = 1.0;
        v->OnKeyPress = Bind(this, &TForm1::ListKeyPress);
    }
    // Only the introduction pane routes its link clicks to VvedHotSpotClick.
    Vved->OnHotSpotClick = Bind(this, &TForm1::VvedHotSpotClick);

    // Fires every 100 ms and is the only path that loads an article into Viewer.
    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(100);
    Timer1->SetOnTimer(Bind(this, &TForm1::Timer1Timer));

    MainMenu1 = new TMainMenu(this);
    BuildMenus();
    SetMenu(MainMenu1);
    MenuBar1->MainMenu = MainMenu1;

    FD = new TFindDialog(this);
    // Searches start downwards. The case option is hidden because FDFind upper-cases the text.
    FD->Options = frDown | frHideMatchCase;
    FD->OnFind = Bind(this, &TForm1::FDFind);

    Place = new TFormPlacement(this);
    Place->UseRegistry = true;

    PrintDlg1 = new TPrintDialog(this);
    PrintDlg1->HelpContext = kPrintHelpContext;
    PrintDlg1->Options = poWarning | poHelp;
}

// The lambda converts each UTF-8 caption to code page 1251 and adds the item under its parent. A
// caption of "-" makes a separator line.
void TForm1::BuildMenus() {
    auto item = [this](TMenuItem* parent, const char* caption, TNotifyEvent onClick = {},
                       TShortCut shortCut = 0) {
        auto* menuItem = new TMenuItem(this);
        menuItem->SetCaption(Utf8ToAnsi(caption));
        menuItem->SetShortCut(shortCut);
        menuItem->OnClick = std::move(onClick);
        parent->Add(menuItem);
        return menuItem;
    };
    TMenuItem* file = item(MainMenu1->Items(), "Файл");
    // The load command and the separator after it exist but are never shown.
    item(file, "Загрузить словарь...")->SetVisible(false);
    item(file, "-")->SetVisible(false);
    item(file, "Печать ...", Bind(this, &TForm1::N16Click));
    item(file, "-");
    item(file, "Выход", Bind(this, &TForm1::N23Click));
    TMenuItem* edit = item(MainMenu1->Items(), "Правка");
    item(edit, "Выделить все", Bind(this, &TForm1::N13Click), ShortCut('A', ssCtrl));
    item(edit, "Копировать", Bind(this, &TForm1::N14Click), ShortCut('C', ssCtrl));
    TMenuItem* search = item(MainMenu1->Items(), "  Поиск ");
    item(search, "По термину", Bind(this, &TForm1::N2Click));
    item(search, "По статье", Bind(this, &TForm1::N3Click));
    TMenuItem* service = item(MainMenu1->Items(), "Сервис");
    item(service, "Оформление...", Bind(this, &TForm1::N8Click));
    TMenuItem* help = item(MainMenu1->Items(), "Помощь");
    item(help, "Справка", Bind(this, &TForm1::N24Click));
    item(help, "О Программе...", Bind(this, &TForm1::N25Click));

    TMenuItem* popupSearch = item(PopupMenu1->Items(), "Поиск   ");
    item(popupSearch, "Среди терминов", Bind(this, &TForm1::N2Click), ShortCut('F', ssCtrl));
    item(popupSearch, "В словарной статье", Bind(this, &TForm1::N3Click));
    item(PopupMenu1->Items(), "-");
    item(PopupMenu1->Items(), "Копировать", Bind(this, &TForm1::N14Click), ShortCut('C', ssCtrl));
    item(PopupMenu1->Items(), "Выделить все", Bind(this, &TForm1::N13Click), ShortCut('A', ssCtrl));
    item(PopupMenu1->Items(), "-");
    item(PopupMenu1->Items(), "Печать...", Bind(this, &TForm1::N16Click), ShortCut('P', ssCtrl));

    // Every popup item is drawn in the scheme's menu font and colours; the menu
    // bar gives its drop-down copies of the main menu the same two handlers.
    PopupMenu1->SetOwnerDraw(true);
    // Held in a std::function so that the lambda can call itself for submenus. It captures by
    // reference and is used only while BuildMenus runs.
    std::function<void(TMenuItem*)> dress = [&](TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* child = parent->Items(i);
            child->OnDrawItem = Bind(this, &TForm1::MenuBar1AllDrawItem);
            child->OnMeasureItem = Bind(this, &TForm1::MenuBar1AllMeasureItem);
            dress(child);
        }
    };
    dress(PopupMenu1->Items());
    MenuBar1->OnAllDrawItem = Bind(this, &TForm1::MenuBar1AllDrawItem);
    MenuBar1->OnAllMeasureItem = Bind(this, &TForm1::MenuBar1AllMeasureItem);
}

// ---------------------------------------------------------------------------
// Menu items drawn in the scheme's menu font and colours

namespace {

// Drops every '&', so an accelerator mark is not drawn as a character; "&&" disappears as well.
std::string WithoutAmpersands(const std::string& caption) {
    std::string out;
    for (char c : caption)
        if (c != '&') out += c;
    return out;
}

}  // namespace

// Text items are filled in the normal or selected colours. The caption is drawn 2 pixels in from
// the top left, and the shortcut text is drawn 2 pixels in from the right edge. For a rectangle
// from 0 to 100 and a shortcut 30 pixels wide, the shortcut starts at x = 68.
void TForm1::MenuBar1AllDrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected) {
    auto* menuItem = dynamic_cast<TMenuItem*>(Sender);
    if (!menuItem || !ACanvas) return;
    ACanvas->Font()->Assign(MenuFont.get());
    if (!menuItem->IsLine()) {
        ACanvas->Brush()->SetColor(Selected ? MenuSelBackColor : MenuBackColor);
        ACanvas->Font()->SetColor(Selected ? MenuSelTextColor : MenuTextColor);
        ACanvas->FillRect(ARect);
        ACanvas->TextOut(ARect.Left + 2, ARect.Top + 2, WithoutAmpersands(menuItem->Caption()));
        std::string shortCut = ShortCutToText(menuItem->GetShortCut());
        if (!shortCut.empty())
            ACanvas->TextOut(ARect.Right - ACanvas->TextWidth(shortCut) - 2, ARect.Top + 2, shortCut);
        return;
    }
    // A separator is three horizontal lines around the middle: 3 pixels above it 2 wide, at it 3
    // wide, and 2 pixels below it 1 wide, each in its own colour.
    ACanvas->Brush()->SetColor(MenuBackColor);
    ACanvas->FillRect(ARect);
    const int mid = (ARect.Top + ARect.Bottom) / 2;
    struct Line {
        int y;
        TColor color;
        int width;
    } lines[] = {{mid - 3, SeparatorColor1, 2}, {mid, SeparatorColor2, 3}, {mid + 2, SeparatorColor3, 1}};
    for (const Line& line : lines) {
        ACanvas->Pen()->SetColor(line.color);
        ACanvas->Pen()->SetWidth(line.width);
        ACanvas->MoveTo(ARect.Left + 2, line.y);
        ACanvas->LineTo(ARect.Right - 2, line.y);
    }
}

void TForm1::MenuBar1AllMeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height) {
    auto* menuItem = dynamic_cast<TMenuItem*>(Sender);
    if (!menuItem || !ACanvas) return;
    ACanvas->Font()->Assign(MenuFont.get());
    // The height comes from "HHH" in the menu font plus 4 pixels. The width is the caption's, plus
    // the tab and the shortcut text and 20 pixels when the item has a shortcut.
    Height = ACanvas->TextHeight(std::string("HHH")) + 4;
    Width = ACanvas->TextWidth(menuItem->Caption());
    if (menuItem->GetShortCut() != 0)
        Width += ACanvas->TextWidth("\t" + ShortCutToText(menuItem->GetShortCut())) + 20;
}

// ---------------------------------------------------------------------------
// Dictionary files and the term list

void TForm1::FreeTerms() {
    FTerms.Clear();
}

void TForm1::LoadDictionary() {
    // The head file may be missing: FHead then keeps its previous value, which the constructor has
    // cleared. The index file is required.
    FreeTerms();
    bool opened = false;
    std::string head = ReadWholeFile(kHeadFile, opened);
    if (opened) FHead = std::move(head);

    std::string index = ReadWholeFile(kIndexFile, opened);
    if (!opened) {
        // Without an index the list stays empty and the timer stays off, so no article is ever
        // read.
        Application->MessageBox(Utf8ToAnsi(kCannotOpenDictionary), Utf8ToAnsi(kTitle), MB_OK | MB_ICONERROR);
        return;
    }
    FTerms.Load(index, PlatformUpperTable());
    // Said once, at load: every term of a damaged index would otherwise need its own box.
    if (FTerms.Damaged())
        Application->MessageBox(Format(Utf8ToAnsi(kDamagedIndex).c_str(), ExpandFileName(kIndexFile).c_str()),
                               Utf8ToAnsi(kTitle), MB_OK | MB_ICONERROR);
    // Row 0 is selected, and SelectedOffset is reset so that the first tick loads the first term's
    // article.
    List->SetRowCount(FTerms.Count());
    List->SetRow(0);
    SelectedOffset = -1;
    ListClick(nullptr);
    // Polling starts only after the table and the row count agree.
    Timer1->SetEnabled(true);
}

// A non-null Sender (a user click, or FDFind passing this) ends any typed prefix, unless
// SeekTypedPrefix is moving the row. The timer does the loading; here only the offset and length
// are chosen.
void TForm1::ListClick(TObject* Sender) {
    if (Sender && !TypingInProgress) {
        TypedText.clear();
        F->SetCaption("");
    }
    int row = List->Row();
    if (row >= 0 && row < FTerms.Count()) {
        // The request is consumed by this selection alone: a click made without one also clears
        // any earlier pending highlight.
        HighlightArticle = HighlightRequest;
        HighlightRequest = false;
        const TermRecord& term = FTerms.Term(row);
        // A term the index cannot place shows an empty article, not the one before it.
        SelectedOffset = TTermTable::Unplaced(term) ? kUnplacedArticle : term.Offset;
        SelectedLength = TTermTable::Unplaced(term) ? 0 : term.Length;
        // A followed link has put a picture or a page in the pane: choosing
        // a term, the marked one too, brings an article back.
        if (!Viewer->CurrentFile().empty()) ShownOffset = -1;
    }
}

// Upper-cases the whole prefix and moves to the first term that starts with it. An empty prefix
// goes back to row 0. A prefix no term has returns false and leaves the row where it was.
bool TForm1::SeekTypedPrefix() {
    TypedText = AnsiUpperCase(TypedText);
    if (TypedText.empty()) {
        List->SetRow(0);
        ListClick(nullptr);
        return true;
    }
    int row = FTerms.FindPrefix(TypedText);
    if (row < 0) return false;
    // Raised around SetRow so that a ListClick with a Sender reached during the move keeps
    // TypedText. The catch lowers it again when SetRow throws.
    TypingInProgress = true;
    try {
        List->SetRow(row);
    } catch (...) {
        TypingInProgress = false;
        throw;
    }
    TypingInProgress = false;
    ListClick(nullptr);
    return true;
}

// Key 8 (backspace) removes the last character and seeks again. Other control characters are
// ignored. A character that leaves no matching term is taken back: with "AB" typed and no term
// starting "ABQ", a 'Q' keeps "AB" and the label unchanged.
void TForm1::ListKeyPress(TObject*, char& Key) {
    unsigned char key = static_cast<unsigned char>(Key);
    if (key == 8) {
        if (TypedText.empty()) return;
        TypedText.pop_back();
        SeekTypedPrefix();
    } else {
        if (key < 32 || TypedText.size() >= kMaxTypedText) return;
        TypedText.push_back(Key);
        if (!SeekTypedPrefix()) {
            TypedText.pop_back();
            return;
        }
    }
    F->SetCaption(TypedText);
    F->Repaint();
}

// Shows the find dialog; FDFind runs for each of its Find Next requests.
void TForm1::N2Click(TObject*) {
    FD->Execute();
}

void TForm1::FDFind(TObject*) {
    std::string text = AnsiUpperCase(FD->FindText.substr(0, kMaxFindText));
    bool down = (FD->Options & frDown) != 0;
    bool wholeWord = (FD->Options & frWholeWord) != 0;
    // The search starts at the current row and follows the dialog's direction and whole-word
    // options.
    int row = FTerms.FindSubstring(text, List->Row(), down, wholeWord);
    if (row < 0) {
        Application->MessageBox(Utf8ToAnsi(kNoTermsFound), Utf8ToAnsi(kSearchCaption), MB_OK | MB_ICONERROR);
        return;
    }
    List->SetRow(row);
    // Passes this rather than nullptr, so ListClick clears the typed prefix.
    ListClick(this);
}

void TForm1::UpdateListRowHeight() {
    TCanvas* canvas = List->Canvas();
    // The row height follows the font the rows are drawn in: Font2 when custom colours are on, the
    // scheme's contents font otherwise.
    canvas->Font()->Assign(HandColor ? Font2.get() : SchemeContentsFont.get());
    // An o with a combining acute: the tallest thing a stressed term shows.
    const std::wstring probe{L'\u00EE', L'\u0301', L'\0'};
    List->SetDefaultRowHeight(canvas->TextExtent(probe).cy + 4);
}

void TForm1::Panel6Resize(TObject*) {
    // The single column follows the panel's width, 10 pixels less.
    List->SetColWidths(0, List->Width() - 10);
}

void TForm1::ListDrawCell(TObject*, int, int ARow, const TRect& Rect, unsigned State) {
    TCanvas* canvas = List->Canvas();
    // Each cell starts from the scheme's contents font in Arial; custom colours swap in Font2.
    canvas->Font()->Assign(SchemeContentsFont.get());
    canvas->Font()->SetName("Arial");
    if (State & (gdSelected | gdFocused)) {
        TColor text;
        if (HandColor) {
            canvas->Font()->Assign(Font2.get());
            canvas->Brush()->SetColor(CustomListSelBackColor);
            text = CustomListSelTextColor;
        } else {
            // A scheme selection background of 0 or less leaves the brush as it was. A text colour
            // of 0 or less, black included, is drawn white.
            if (ListSelBackColor > 0) canvas->Brush()->SetColor(ListSelBackColor);
            text = ListSelTextColor;
        }
        canvas->Font()->SetColor(text <= 0 ? clWhite : text);
    } else if (HandColor) {
        canvas->Font()->Assign(Font2.get());
        if (canvas->Font()->Color() < 0) canvas->Font()->SetColor(clWhite);
        canvas->Brush()->SetColor(Background2Color);
    } else {
        canvas->Brush()->SetColor(SchemeContentsBackColor);
    }
    canvas->FillRect(Rect);
    // Rows past the table (an empty or short index) show no term.
    if (ARow < 0 || ARow >= FTerms.Count()) return;
    std::u16string_view name = FTerms.Name(ARow);
    // Each UTF-16 unit of the name becomes one wide character; the text starts 10 pixels in from
    // the cell's left.
    canvas->TextOut(Rect.Left + 10, Rect.Top, std::wstring(name.begin(), name.end()));
}

// ---------------------------------------------------------------------------
// The article page

namespace {

const char kArticleFile[] = "voc.dat";
const char kUnicodeFile[] = "unicod.bin";
// Filled with the article file's full name.
const char kCannotReadArticle[] = "Не могу прочитать статью из файла %s: файла нет или он повреждён";

// Enables the timer again on every way out of a tick.
class TimerRearm {
public:
    explicit TimerRearm(TTimer* timer) : timer_(timer) {}
    ~TimerRearm() {
        try {
            timer_->SetEnabled(true);
        } catch (...) {
            // A timer that cannot be set again leaves the poll stopped; there is
            // nobody to tell from a destructor.
        }
    }

private:
    TTimer* timer_;
};

}  // namespace

// Builds the page as FHead, then the article bytes, then kArticlePageEnd. A negative offset or a
// length of 0 gives the head and the end alone, with `complete` left true; that is how an unplaced
// term shows an empty article. `complete` turns false when fewer bytes than `length` arrive. For
// example, length 500 with only 300 bytes before the file's end gives a page with those 300 bytes.
std::string TForm1::ReadArticlePage(int offset, int length, bool& complete) const {
    // A missing file or a range past its end gives fewer bytes, never zeros.
    // The article is read straight into its page, the one copy it has.
    std::string page = FHead;
    const size_t head = page.size();
    complete = true;
    if (offset >= 0 && length > 0) {
        try {
            TFileStream file(kArticleFile, fmOpenRead | fmShareDenyWrite);
            const TArticleSpan span =
                ArticleSpan(offset, length, file.Size(), ArticleRoom(head, gDocumentMemoryBudget));
            page.reserve(head + static_cast<size_t>(span.Count) + kArticlePageEnd.size());
            page.resize(head + static_cast<size_t>(span.Count));
            int32_t read = 0;
            if (span.Count > 0) {
                file.SetPosition(span.Start);
                // A negative read count is taken as 0 bytes, and the page is cut back to what
                // actually arrived.
                read = std::max(file.Read(page.data() + head, span.Count), 0);
                page.resize(head + static_cast<size_t>(read));
            }
            complete = read == length;
        } catch (const EStreamError&) {
            page.resize(head);
            complete = false;
        }
    }
    page += kArticlePageEnd;
    return page;
}

void TForm1::ReportUnreadableArticle() {
    // Once a session: a damaged file would otherwise answer every term with a box.
    if (FArticleFileReported) return;
    FArticleFileReported = true;
    Application->MessageBox(Format(Utf8ToAnsi(kCannotReadArticle).c_str(), ExpandFileName(kArticleFile).c_str()),
                           Utf8ToAnsi(kTitle), MB_OK | MB_ICONERROR);
}

// Disabled first so that a tick which blocks, in a message box or a long load, cannot start again
// inside itself; TimerRearm turns it back on however the tick ends.
void TForm1::Timer1Timer(TObject*) {
    Timer1->SetEnabled(false);
    TimerRearm rearm(Timer1);
    // Nothing to do until ListClick picks an offset that differs from the one on screen.
    if (SelectedOffset == kNoArticle || SelectedOffset == ShownOffset) return;
    bool complete = true;
    std::string page = ReadArticlePage(SelectedOffset, SelectedLength, complete);
    bool marked = false;
    if (HighlightArticle) {
        // The article alone, between the head and the end marker, is marked, and the page is then
        // rebuilt around it.
        std::string article = page.substr(FHead.size(), page.size() - FHead.size() - kArticlePageEnd.size());
        HighlightSearchHits(article);
        HighlightArticle = false;
        marked = !FSearchHits.empty();
        page = BuildArticlePage(FHead, article);
    }
    // The viewer takes the page over from the stream: the article is read
    // straight into it and never copied.
    TStringStream stream(std::move(page));
    if (FirstDisplay) {
        // The very first article is loaded twice, the first time from a copy.
        FirstDisplay = false;
        Viewer->LoadFromString(stream.DataString(), "");
    }
    Viewer->LoadFromStream(&stream, "");
    // The same offset is not loaded again until ListClick resets ShownOffset.
    ShownOffset = SelectedOffset;
    // Runs after the load, so that the viewer knows where the "word1" mark lies.
    if (marked) ShowFirstSearchHit();
    // What could be read is on screen behind the message.
    if (!complete) ReportUnreadableArticle();
}

void TForm1::ShowFirstSearchHit() {
    // A link to the first mark puts it at the pane's top; the word search
    // dialog stays on top of everything, so the mark goes where it is not.
    if (!Viewer->PositionTo("word1")) return;
    TControl* panel = Viewer->PaintPanelControl();
    if (!panel || !Viewer->HandleAllocated() || !FindAllWords || !FindAllWords->Visible() ||
        !FindAllWords->HandleAllocated())
        return;
    // Where the mark is on the page: the scroll position unless the page
    // ends within a pane's height of it.
    int markTop = Viewer->GetScrollPos();
    if (markTop >= Viewer->GetScrollBarRange())
        if (TIDNameList* names = Viewer->GetNameList())
            if (TIDObject* mark = names->FindObject("WORD1")) markTop = std::max(markTop, mark->GetYPosition());
    // The marked line, with room for a heading's larger letters.
    const int band = MulDiv(Viewer->DefFontSize(), Screen->PixelsPerInch(), 72) * 2 + 4;
    const int gap = 4;

    TPoint origin = panel->ClientToScreen(TPoint{0, 0});
    const RECT pane{origin.X, origin.Y, origin.X + panel->Width(), origin.Y + panel->Height()};
    RECT dialog;
    GetWindowRect(FindAllWords->Handle(), &dialog);
    // A dialog that does not overlap the pane's columns cannot hide the mark.
    if (dialog.right <= pane.left || dialog.left >= pane.right) return;
    // When the dialog covers the pane's top band and the pane has room below the dialog, the page
    // scrolls so that the mark lands 4 pixels under the dialog. With the pane top at 100, the
    // dialog bottom at 300 and markTop at 1000, the scroll goes to 1000 − 204 = 796.
    if (dialog.top - pane.top < band && pane.bottom - dialog.bottom >= band + gap)
        Viewer->ScrollTo(markTop - (dialog.bottom - pane.top + gap));

    // The mark's screen top. The dialog moves only when the band from there overlaps it
    // vertically.
    const int top = pane.top + markTop - Viewer->GetScrollPos();
    if (top >= dialog.bottom || top + band <= dialog.top) return;
    // No room in the pane clear of the dialog: the dialog moves off the mark,
    // below it when the screen has room, else above it.
    HMONITOR monitor = MonitorFromWindow(FindAllWords->Handle(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return;
    const int height = dialog.bottom - dialog.top;
    int y;
    if (top + band + gap + height <= info.rcWork.bottom)
        y = top + band + gap;
    else if (top - gap - height >= info.rcWork.top)
        y = top - gap - height;
    else
        return;
    // Keeps the dialog's x position, size and stacking order, and does not activate it.
    SetWindowPos(FindAllWords->Handle(), nullptr, dialog.left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::HighlightSearchHits(std::string& article) {
    // The character table is read on first need. A missing or empty file leaves the count at 0, so
    // the read is tried again on the next highlight.
    if (FUnicodeChars.Count() == 0) {
        bool opened = false;
        std::string table = ReadWholeFile(kUnicodeFile, opened);
        if (opened) FUnicodeChars.Load(table);
    }
    FSearchHits.clear();
    // ScanArticleWords works on a copy, so MarkSearchHits receives the article exactly as it was
    // read.
    std::string copy = article;
    ScanArticleWords(copy, FUnicodeChars, [this](std::string_view word, int32_t start, int32_t end) {
        AddSearchHit(word, start, end);
    });
    // The mark colour is SelectColor under custom colours, otherwise palette entry 12.
    const TColor color = HandColor ? SelectColor : SchemePalette[12];
    article = MarkSearchHits(article, FSearchHits, ColorToHtmlHex(color));
}

void TForm1::AddSearchHit(std::string_view word, int32_t start, int32_t end) {
    // With no word search dialog made yet, or kMaxSearchHits hits already, the word is not marked.
    if (!FoundWordTest || FSearchHits.size() >= kMaxSearchHits) return;
    std::string upper(word);
    const TUpperTable& table = PlatformUpperTable();
    // Upper-cased byte by byte with the same table that LoadDictionary gives the term index.
    for (char& c : upper) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    if (FoundWordTest(upper)) FSearchHits.push_back({start, end});
}

std::string TForm1::ColorToHtmlHex(TColor color) const {
    // ColorToRGB turns a system colour into plain RGB before it is written as HTML hex.
    return HtmlHexOfRgb(static_cast<uint32_t>(ColorToRGB(color)));
}

// ---------------------------------------------------------------------------
// Panes

int TForm1::FrameStripHeight() const {
    // The height of the introduction pane's two frame strips, used as the least height for both
    // the introduction and article panes.
    return Panel13->Height() + Panel14->Height();
}

void TForm1::GradientFormResize(TObject*) {
    int h = Panel7->Height();
    // A minimised window has no room to split: keep the panes as they are.
    if (h <= 0) return;
    // Computed in 64 bits, then clamped so that each pane keeps at least the strip height. With h
    // = 400 and m = 20: Prc 30 gives 120; Prc 98 gives 392, which leaves 8, so v becomes 380.
    int v = static_cast<int>(static_cast<int64_t>(h) * Prc / 100);
    int m = FrameStripHeight();
    if (v < m) v = m;
    if (h - v < m) v = h - m;
    // The pane follows the window, so the window's minimum counts it at its
    // least height, not at what a maximised window gave it (and a minimum of
    // 0 would be none: frame strips without pictures still declare one).
    Panel5->Constraints.MinHeight = std::max(m, 1);
    Panel5->SetHeight(v);
}

void TForm1::Splitter2CanResize(TObject*, int& NewSize, bool& Accept) {
    int h = Panel7->Height();
    int m = FrameStripHeight();
    // A drag that would leave either pane lower than the strip height is refused.
    if (h <= 0 || NewSize < m || h - NewSize < m) {
        Accept = false;
        return;
    }
    Accept = true;
    // Stores the share in whole percent, truncated: 150 of 400 gives 37.
    Prc = static_cast<int>(static_cast<int64_t>(NewSize) * 100 / h);
}

void TForm1::VvedHotSpotClick(TObject*, const std::string& SRC, bool& Handled) {
    // Links in the introduction pane open through the shell with "." as the working folder.
    // Handled is set true even without the seam, so the pane never follows the link itself.
    if (seams::ShellExecute) seams::ShellExecute(Handle(), "open", SRC, "", ".", SW_SHOW);
    Handled = true;
}

// ---------------------------------------------------------------------------
// Menu commands

void TForm1::N13Click(TObject*) {
    Viewer->SelectAll();
}

void TForm1::N14Click(TObject*) {
    Viewer->CopyToClipboard();
}

void TForm1::N16Click(TObject*) {
    // No second print dialog while a job runs. Pages 1 to 9999 are requested, so every page is
    // printed.
    if (PrintJobRunning()) return;
    if (PrintDlg1->Execute()) Viewer->Print(1, 9999);
}

void TForm1::N3Click(TObject*) {
    if (!FindAllWords) {
        // Made once, owned by this form, bound to the term grid and to HighlightRequest, with no
        // history file.
        FindAllWords = new TFindAllWords(this, List, HighlightRequest, ".", "");
        // Reads the global on each call, so the test answers false once FindAllWords is cleared.
        FoundWordTest = [](std::string_view upperWord) {
            return FindAllWords && FindAllWords->IsFoundWord(upperWord);
        };
    }
    FindAllWords->Open();
}

void TForm1::N8Click(TObject*) {
    owned_ptr<TFParam> appearance(new TFParam(this));
    appearance->ShowModal();
}

void TForm1::N23Click(TObject*) {
    // Goes through OnCloseQuery, so a running print job delays the exit.
    Close();
}

void TForm1::N25Click(TObject*) {
    owned_ptr<TAbout> about(new TAbout(this));
    about->ShowModal();
}

void TForm1::N24Click(TObject*) {
    Application->HelpCommand(HELP_CONTENTS, 0);
}

void TForm1::FormDestroy(TObject*) {
    CloseHelpWindow();
    FreeTerms();
    FHead.clear();
    // Settings are saved last, after the help window is closed and the term table freed.
    SaveSettings();
}

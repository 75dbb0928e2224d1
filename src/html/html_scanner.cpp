/*
 * Turns page bytes into the symbols the reader consumes. StartLent (or Start, which keeps its own
 * copy) loads the first character into LCh and LCUpper, and each NextToken call then sets Sy
 * through either ScanTag, which fills Attributes, or ScanText, which fills LCToken. All reading
 * goes through NextChar: it folds line ends to a single CR, turns tabs into spaces, skips '<!'
 * constructs, and places text returned for '<!--#' includes ahead of the rest of the page.
 * Character references are decoded either into the token's text or into 8-bit attribute strings.
 * Hash tables built at compile time map tag and attribute names to symbols, and the charset
 * helpers map charset names and convert Japanese encodings to Shift_JIS.
 */
#include "html/html_scanner.h"

#include <array>
#include <cstring>
#include <utility>

#include "framework/sysutils.h"
#include "html/code_pages.h"
#include "html/entities.h"
#include "html/html_numbers.h"

// Two tables of seven entries each, index 0 to 6, both filled by InitializeFontSizes.
double FontConv[7];
double PreFontConv[7];

namespace {

// Error texts for Fail; ErrorMessage keeps only the first failure of a run.
const char kOpenComment[] = "Open Comment at End of HTML File";
const char kNotHtml[] = "Not an HTML or Text document";

struct TagRow {
    std::string_view Name;
    Symb Start;
    Symb End;  // CommandSy when the tag has no end tag
};

// Looked up only through kTagIndex by exact upper-case name, as ScanTag builds it. "H" covers H1
// to H6, and ScanTag reads the digit into HeadingLevel.
constexpr TagRow kTags[] = {
    {"HTML", HtmlSy, HtmlEndSy}, {"TITLE", TitleSy, TitleEndSy}, {"BODY", BodySy, BodyEndSy},
    {"HEAD", HeadSy, HeadEndSy}, {"B", BSy, BEndSy}, {"I", ISy, IEndSy},
    {"H", HeadingSy, HeadingEndSy}, {"EM", EmSy, EmEndSy}, {"STRONG", StrongSy, StrongEndSy},
    {"U", USy, UEndSy}, {"CITE", CiteSy, CiteEndSy}, {"VAR", VarSy, VarEndSy},
    {"TT", TTSy, TTEndSy}, {"CODE", CodeSy, CodeEndSy}, {"KBD", KbdSy, KbdEndSy},
    {"SAMP", SampSy, SampEndSy}, {"OL", OLSy, OLEndSy}, {"UL", ULSy, ULEndSy},
    {"DIR", DirSy, DirEndSy}, {"MENU", MenuSy, MenuEndSy}, {"DL", DLSy, DLEndSy},
    {"A", ASy, AEndSy}, {"ADDRESS", AddressSy, AddressEndSy}, {"BLOCKQUOTE", BlockQuoteSy, BlockQuoteEndSy},
    {"PRE", PreSy, PreEndSy}, {"CENTER", Centersy, CenterEndSy}, {"TABLE", TableSy, TableEndSy},
    {"TD", TDSy, TDEndSy}, {"TH", THSy, THEndSy}, {"CAPTION", CaptionSy, CaptionEndSy},
    {"FORM", FormSy, FormEndSy}, {"TEXTAREA", TextAreaSy, TextAreaEndSy}, {"SELECT", SelectSy, SelectEndSy},
    {"OPTION", OptionSy, OptionEndSy}, {"FONT", FontSy, FontEndSy}, {"SUB", SubSy, SubEndSy},
    {"SUP", SupSy, SupEndSy}, {"BIG", BigSy, BigEndSy}, {"SMALL", SmallSy, SmallEndSy},
    {"P", PSy, PEndSy}, {"MAP", MapSy, MapEndSy}, {"FRAMESET", FrameSetSy, FrameSetEndSy},
    {"NOFRAMES", NoFramesSy, NoFramesEndSy}, {"SCRIPT", ScriptSy, ScriptEndSy}, {"DIV", DivSy, DivEndSy},
    {"S", SSy, SEndSy}, {"STRIKE", StrikeSy, StrikeEndSy}, {"TR", TRSy, TREndSy},
    {"NOBR", NoBrSy, NoBrEndSy}, {"STYLE", StyleSy, StyleEndSy}, {"SPAN", SpanSy, SpanEndSy},
    {"COLGROUP", ColGroupSy, ColGroupEndSy}, {"LABEL", LabelSy, LabelEndSy},
    {"LI", LISy, CommandSy}, {"BR", BRSy, CommandSy}, {"HR", HRSy, CommandSy},
    {"DD", DDSy, CommandSy}, {"DT", DTSy, CommandSy}, {"IMG", ImageSy, CommandSy},
    {"BASE", BaseSy, CommandSy}, {"BUTTON", ButtonSy, CommandSy}, {"INPUT", InputSy, CommandSy},
    {"SELECTED", SelectedSy, CommandSy}, {"BASEFONT", BaseFontSy, CommandSy}, {"AREA", AreaSy, CommandSy},
    {"FRAME", FrameSy, CommandSy}, {"PAGE", PageSy, CommandSy}, {"BGSOUND", BgSoundSy, CommandSy},
    {"WRAP", WrapSy, CommandSy}, {"META", MetaSy, CommandSy}, {"PANEL", PanelSy, CommandSy},
    {"WBR", WbrSy, CommandSy}, {"LINK", LinkSy, CommandSy}, {"COL", ColSy, CommandSy},
};
// Keeps the row count in step with the table; IndexByName also needs it to stay at or under half
// of the 256 slots.
static_assert(sizeof(kTags) / sizeof(kTags[0]) == 74);

struct AttrRow {
    std::string_view Name;
    Symb Sym;
};

// Searched in order, the first equal name winning ("VALUE" stands twice).
constexpr AttrRow kAttributes[] = {
    {"HREF", HrefSy}, {"NAME", NameSy}, {"SRC", SrcSy}, {"ALT", AltSy}, {"ALIGN", AlignSy},
    {"TEXT", TextSy}, {"BGCOLOR", BGColorSy}, {"LINK", LinkSy}, {"BACKGROUND", BackgroundSy},
    {"COLSPAN", ColSpanSy}, {"ROWSPAN", RowSpanSy}, {"BORDER", BorderSy}, {"CELLPADDING", CellPaddingSy},
    {"CELLSPACING", CellSpacingSy}, {"VALIGN", VAlignSy}, {"WIDTH", WidthSy}, {"START", StartSy},
    {"VALUE", ValueSy}, {"TYPE", TypeSy}, {"CHECKBOX", CheckBoxSy}, {"RADIO", RadioSy},
    {"METHOD", MethodSy}, {"ACTION", ActionSy}, {"CHECKED", CheckedSy}, {"SIZE", SizeSy},
    {"MAXLENGTH", MaxLengthSy}, {"COLS", ColsSy}, {"ROWS", RowsSy}, {"MULTIPLE", MultipleSy},
    {"VALUE", ValueSy}, {"SELECTED", SelectedSy}, {"FACE", FaceSy}, {"COLOR", ColorSy},
    {"TRANSP", TranspSy}, {"CLEAR", ClearSy}, {"ISMAP", IsMapSy}, {"BORDERCOLOR", BorderColorSy},
    {"USEMAP", UseMapSy}, {"SHAPE", ShapeSy}, {"COORDS", CoordsSy}, {"NOHREF", NoHrefSy},
    {"HEIGHT", HeightSy}, {"PLAIN", PlainSy}, {"TARGET", TargetSy}, {"NORESIZE", NoResizeSy},
    {"SCROLLING", ScrollingSy}, {"HSPACE", HSpaceSy}, {"LANGUAGE", LanguageSy},
    {"FRAMEBORDER", FrameBorderSy}, {"MARGINWIDTH", MarginWidthSy}, {"MARGINHEIGHT", MarginHeightSy},
    {"LOOP", LoopSy}, {"ONCLICK", OnClickSy}, {"WRAP", WrapSy}, {"NOSHADE", NoShadeSy},
    {"HTTP-EQUIV", HttpEqSy}, {"CONTENT", ContentSy}, {"ENCTYPE", EncTypeSy}, {"VLINK", VLinkSy},
    {"OLINK", OLinkSy}, {"ACTIVE", ActiveSy}, {"VSPACE", VSpaceSy}, {"CLASS", ClassSy},
    {"ID", IDSy}, {"STYLE", StyleSy}, {"REL", RelSy}, {"REV", RevSy}, {"NOWRAP", NoWrapSy},
    {"BORDERCOLORLIGHT", BorderColorLightSy}, {"BORDERCOLORDARK", BorderColorDarkSy},
    {"CHARSET", CharSetSy}, {"RATIO", RatioSy}, {"TITLE", TitleSy}, {"ONFOCUS", OnFocusSy},
    {"ONBLUR", OnBlurSy}, {"ONCHANGE", OnChangeSy}, {"SPAN", SpanSy}, {"TABINDEX", TabIndexSy},
    {"BGPROPERTIES", BGPropertiesSy}, {"DISABLED", DisabledSy}, {"TOPMARGIN", TopMarginSy},
    {"LEFTMARGIN", LeftMarginSy}, {"LABEL", LabelSy},
};
static_assert(sizeof(kAttributes) / sizeof(kAttributes[0]) == 83);

// A fragment searched for anywhere in a lower-cased charset name, with the byte
// TranslateCharsetName reports for it.
struct CharsetRow {
    const char* Fragment;
    uint8_t Charset;
};

// In search order; 30 and 31 are signals, not character sets.
const CharsetRow kCharsets[] = {
    {"1252", 0}, {"8859-1", 0}, {"1253", 161}, {"8859-7", 161}, {"1250", 238}, {"8859-2", 31},
    {"1251", 204}, {"8859-5", 204}, {"koi", 204}, {"866", 204}, {"1254", 162}, {"8859-3", 162},
    {"8859-9", 162}, {"1257", 186}, {"8859-4", 186},
    {"932", 128}, {"949", 129}, {"936", 134}, {"950", 136}, {"1255", 177}, {"1256", 178},
    {"1258", 163}, {"874", 222}, {"ansi", 0}, {"default", 1}, {"symbol", 2}, {"shiftjis", 128},
    {"shift_jis", 128}, {"x-sjis", 128}, {"hangeul", 129}, {"gb2312", 134},
    {"big5", 136}, {"oem", 255}, {"johab", 130}, {"hebrew", 177}, {"arabic", 178}, {"greek", 161},
    {"turkish", 162}, {"vietnamese", 163}, {"thai", 222}, {"easteurope", 238}, {"russian", 204},
    {"euc-kr", 129}, {"5601", 129}, {"euc-jp", 30}, {"8859-15", 0},
};
static_assert(sizeof(kCharsets) / sizeof(kCharsets[0]) == 46);

// The row value that makes TranslateCharset convert the page from EUC-JP to Shift_JIS; callers are
// given 128 instead.
constexpr uint8_t kEucJpSignal = 30;

// FNV-1a over a name as the scanner spells it (upper case).
constexpr uint32_t NameHash(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

// The rows of a table by name, open addressing, made by the compiler: a
// table built at the first tag cost every process a few tens of thousands of
// instructions. A slot holds a row's number plus one, 0 when empty; of rows
// of one name the first is kept, as a search in table order finds it.
template <size_t Slots, class Row, size_t N>
constexpr std::array<uint8_t, Slots> IndexByName(const Row (&rows)[N]) {
    // Slots must be a power of two so that masking replaces modulo. They must be at least twice
    // the row count so that an empty slot always ends a probe. Rows must number under 255 so that
    // a row number plus one fits a byte.
    static_assert((Slots & (Slots - 1)) == 0 && N * 2 <= Slots && N < 255);
    std::array<uint8_t, Slots> index{};
    for (size_t r = 0; r < N; ++r) {
        size_t i = NameHash(rows[r].Name) & (Slots - 1);
        while (index[i] != 0 && rows[index[i] - 1].Name != rows[r].Name) i = (i + 1) & (Slots - 1);
        if (index[i] == 0) index[i] = static_cast<uint8_t>(r + 1);
    }
    return index;
}

template <size_t Slots, class Row, size_t N>
const Row* FindByName(const std::array<uint8_t, Slots>& index, const Row (&rows)[N], std::string_view name) {
    // Probes from the name's hash slot until a match or an empty slot. Because the table is at
    // most half full, the loop also ends for unknown names.
    for (size_t i = NameHash(name) & (Slots - 1); index[i] != 0; i = (i + 1) & (Slots - 1))
        if (rows[index[i] - 1].Name == name) return &rows[index[i] - 1];
    return nullptr;
}

constexpr auto kTagIndex = IndexByName<256>(kTags);
constexpr auto kAttributeIndex = IndexByName<256>(kAttributes);

const TagRow* FindTag(std::string_view name) { return FindByName(kTagIndex, kTags, name); }

// Names not in the table give OtherAttribute, and ScanAttribute still keeps their text.
Symb FindAttribute(std::string_view name) {
    const AttrRow* row = FindByName(kAttributeIndex, kAttributes, name);
    return row ? row->Sym : OtherAttribute;
}

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Gives a correct value only for a decimal or hex digit, which callers check first; the "| 0x20"
// folds 'A' to 'F' to lower case.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
// ASCII only: bytes of 128 and above stay as they are, whatever the code page.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Saturates well above the last code point, so any overlong number is out of range.
constexpr uint32_t kCodeCap = 0x7FFFFFFF;

// Code points above 0x10FFFF and surrogate values become U+FFFD. Above 0xFFFF a pair is written:
// 0x1F600 less 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::wstring& out, uint32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x10000) {
        code -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (code >> 10));
        out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
        out += static_cast<wchar_t>(code);
    }
}

}  // namespace

// Scales both tables in proportion to defaultSize against 12. With defaultSize 9, the third normal
// entry (12) becomes 9 and the third pre entry (10) becomes 7.5.
void InitializeFontSizes(int defaultSize) {
    static const double normal[7] = {8, 10, 12, 14, 18, 24, 36};
    static const double pre[7] = {7, 8, 10, 12, 15, 20, 30};
    for (int i = 0; i < 7; ++i) {
        FontConv[i] = defaultSize * normal[i] / 12.0;
        PreFontConv[i] = defaultSize * pre[i] / 12.0;
    }
}

// Lower-cases the name and returns the first row whose fragment occurs anywhere in it, so table
// order decides: "windows-1252" matches "1252" and "koi8-r" matches "koi". When nothing matches it
// returns false and leaves charset unchanged. A match may report one of the signal values.
bool TranslateCharsetName(const std::string& name, uint8_t& charset) {
    const std::string lower = LowerCase(name);
    for (const CharsetRow& row : kCharsets) {
        if (lower.find(row.Fragment) != std::string::npos) {
            charset = row.Charset;
            return true;
        }
    }
    return false;
}

// Writes one byte per input byte, so the output is exactly as long as the input. Bytes up to 160
// pass unchanged and restart pairing. Higher bytes pair up: the first is mapped by its 7-bit value
// alone, the second by whether that first value was odd. Example: 0xB0 0xA1 gives b = 48, then 33;
// 48 lies in 33..94, so (49)/2+112 = 136, and because 48 is even the second becomes 33+126 = 159.
std::string EucJpToShiftJis(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool second = false;
    unsigned first = 0;
    for (char ch : text) {
        const unsigned byte = static_cast<unsigned char>(ch);
        if (byte <= 160) {
            out += ch;
            second = false;
            continue;
        }
        const unsigned b = byte & 127;
        if (!second) {
            out += static_cast<char>(b >= 33 && b <= 94 ? (b + 1) / 2 + 112 : (b + 1) / 2 + 176);
            first = b;
        } else if (first & 1) {
            out += static_cast<char>(b >= 96 ? b + 32 : b + 31);
        } else {
            out += static_cast<char>(b + 126);
        }
        second = !second;
    }
    return out;
}

// The escapes ESC ( B and ESC ( J switch to single bytes, and ESC $ @ and ESC $ B switch to pairs;
// all four are dropped from the output. Every other byte is masked to 7 bits, then written alone
// or, in pair mode, mapped as in EucJpToShiftJis. An escape within the last two bytes is not
// recognized and is copied like any other byte.
std::string Iso2022JpToShiftJis(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pairs = false, second = false;
    unsigned first = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(text[i]) & 127;
        if (b == 27 && i + 2 < text.size()) {
            const char c1 = text[i + 1], c2 = text[i + 2];
            if (c1 == '(' && (c2 == 'B' || c2 == 'J')) {
                pairs = false;
                i += 2;
                continue;
            }
            if (c1 == '$' && (c2 == '@' || c2 == 'B')) {
                pairs = true;
                second = false;
                i += 2;
                continue;
            }
        }
        if (!pairs) {
            out += static_cast<char>(b);
        } else if (!second) {
            out += static_cast<char>(b >= 33 && b <= 94 ? (b + 1) / 2 + 112 : (b + 1) / 2 + 176);
            first = b;
            second = true;
        } else {
            out += static_cast<char>((first & 1) ? (b >= 96 ? b + 32 : b + 31) : b + 126);
            second = false;
        }
    }
    return out;
}

// ---- characters ----

THtmlScanner::THtmlScanner() = default;

// Keeps its own copy, so the caller need not keep the text alive; StartLent then reads from that
// copy.
void THtmlScanner::Start(std::string text) {
    FOwned = std::move(text);
    StartLent(FOwned);
}

void THtmlScanner::StartLent(std::string_view text) {
    // A view into the current owned copy keeps that copy alive; any other text frees it. The text
    // read is then cut at its first zero byte.
    if (text.data() != FOwned.data()) FOwned = std::string();
    FText = text.substr(0, FindByte(text, '\0'));
    FPos = 0;
    FInclude.clear();
    FIPos = 0;
    FInInclude = false;
    FIncludeDepth = FIncludeCount = 0;
    FIncludeBytes = 0;
    FLast = LineEnd::None;
    FInComment = false;
    FEucDone = false;
    ErrorMessage.clear();
    // SIndex starts at -1 because RawChar raises it before returning a byte, which makes the first
    // byte's position 0. The final NextChar loads that first character into LCh.
    SIndex = -1;
    Sy = EofSy;
    SymbolFont = false;
    Attributes.Clear();
    LCToken.Clear();
    NextChar();
}

// Makes every loop stop: the read position jumps to the end, pending include text is dropped and
// LCh becomes 0. Only the first message is kept.
void THtmlScanner::Fail(const char* message) {
    if (ErrorMessage.empty()) ErrorMessage = message;
    FPos = FText.size();
    FInInclude = false;
    FInclude.clear();
    LCh = LCUpper = 0;
}

// Pending include text is read first. When it runs out, the include state is cleared and reading
// returns to the page. SIndex counts page bytes only, so include characters carry the position of
// the page byte read before them.
char THtmlScanner::RawChar() {
    if (FInInclude) {
        if (FIPos < FInclude.size()) return FInclude[FIPos++];
        FInInclude = false;
        FInclude.clear();
        FIPos = 0;
        FIncludeDepth = 0;
    }
    if (FPos >= FText.size()) return 0;
    const char c = FText[FPos++];
    ++SIndex;
    // Reports progress every 4096 page bytes as a share of ProgressShare, in 64-bit arithmetic so
    // the product cannot overflow on large pages.
    if (OnProgress && (FPos & 4095) == 0)
        OnProgress(static_cast<int>(static_cast<int64_t>(ProgressShare) * static_cast<int64_t>(FPos) /
                                    static_cast<int64_t>(FText.size())));
    return c;
}

char THtmlScanner::PeekRaw() const {
    // Matches RawChar: an exhausted include falls through to the page without changing any state.
    if (FInInclude && FIPos < FInclude.size()) return FInclude[FIPos];
    return FPos < FText.size() ? FText[FPos] : 0;
}

// Any CR and LF pair in either order, or a lone CR or LF, becomes one CR: "\r\n" and "\n\r" each
// give one, while "\n\n" gives two. At the end LCh is 0, and reaching the end inside a comment
// fails the run.
void THtmlScanner::NextChar() {
    for (;;) {
        char c = RawChar();
        if (c == '\n') {
            if (FLast == LineEnd::AfterCR) {
                // The second half of a CR LF pair; the folding starts afresh after it
                // so that the next line end is kept.
                FLast = LineEnd::None;
                continue;
            }
            FLast = LineEnd::AfterLF;
            c = '\r';
        } else if (c == '\r') {
            if (FLast == LineEnd::AfterLF) {
                FLast = LineEnd::None;
                continue;
            }
            FLast = LineEnd::AfterCR;
        } else {
            FLast = LineEnd::None;
            if (c == '\t') c = ' ';
        }
        LCh = c;
        LCUpper = AsciiUpper(c);
        if (c == 0) {
            if (FInComment) Fail(kOpenComment);
            return;
        }
        // A '<!' is skipped here, so no caller ever sees a comment. PlainText (used for script and
        // style text) and the in-comment flag both turn this off.
        if (c == '<' && !PlainText && !FInComment && PeekRaw() == '!') {
            SkipComment();
            if (Failed()) return;
            continue;
        }
        return;
    }
}

// Reads one character with comment skipping turned off, then restores PlainText. At the end of
// input it returns 26 instead of 0.
char THtmlScanner::NextStyleChar() {
    const bool plain = PlainText;
    PlainText = true;
    NextChar();
    PlainText = plain;
    return LCh == 0 ? static_cast<char>(26) : LCh;
}

// The bytes after LCh equal `lowerText`, ignoring ASCII case.
bool THtmlScanner::RawAheadIs(std::string_view lowerText) const {
    // Looks only at the current source, so text split between the end of an include and the page
    // is not matched. Returns false when fewer bytes remain than are being compared.
    const std::string_view source = FInInclude ? std::string_view(FInclude) : FText;
    const size_t from = FInInclude ? FIPos : FPos;
    if (source.size() - from < lowerText.size()) return false;
    for (size_t i = 0; i < lowerText.size(); ++i) {
        const char c = source[from + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lowerText[i]) return false;
    }
    return true;
}

// Collects raw text from after the tag's '>' up to, but not including, the '<' of "</script" in
// any case. LCh is left on that '<', so the next token is the end tag. Folded line ends are
// written back as CR LF. Past the budget the input ends and the text read so far is returned.
std::string THtmlScanner::ReadScriptText() {
    const bool plain = PlainText;
    PlainText = true;
    std::string text;
    if (LCh == '>') NextChar();
    int chars = 0;
    while (LCh != 0 && !(LCh == '<' && RawAheadIs("/script"))) {
        if (TokenOverBudget(chars)) break;
        if (LCh == '\r')
            text += "\r\n";
        else
            text += LCh;
        NextChar();
    }
    PlainText = plain;
    return text;
}

// Called at a '<' that a '!' follows; ends after the construct's closing '>'.
void THtmlScanner::SkipComment() {
    // FInComment stops NextChar from treating a '<!' inside the construct as a new comment, and
    // makes reaching the end of input here a failure.
    FInComment = true;
    NextChar();  // '!'
    NextChar();
    bool comment = false;
    if (LCh == '-') {
        NextChar();
        comment = LCh == '-';
    }
    // Only "<!--" opens a comment; forms such as "<!DOCTYPE ...>" or "<!-x" are skipped to their
    // first '>'. A '#' right after "<!--" is an include only when the host has a handler.
    if (comment) {
        NextChar();
        if (LCh == '#' && OnInclude)
            DoInclude();
        else
            SkipToCommentEnd();
    } else {
        while (LCh != '>' && LCh != 0) NextChar();
    }
    // LCh is now the closing '>' or 0; the loop in NextChar reads past it.
    FInComment = false;
}

// A comment ends at "--", any further '-', any spaces or CRs, an optional '!'
// and '>'; LCh is then that '>'.
void THtmlScanner::SkipToCommentEnd() {
    // Trace of "--x-->": the first "--" is followed by x rather than '>', so the count restarts at
    // x, and the final "-->" ends the comment.
    int dashes = 0;
    while (LCh != 0) {
        if (LCh == '-') {
            ++dashes;
            NextChar();
            continue;
        }
        if (dashes >= 2) {
            while (LCh == ' ' || LCh == '\r') NextChar();
            if (LCh == '!') NextChar();
            if (LCh == '>') return;
            dashes = 0;
            continue;  // LCh may start the next "--"
        }
        dashes = 0;
        NextChar();
    }
}

// '<!--#command name=value ... -->': LCh is the '#'.
void THtmlScanner::DoInclude() {
    // Parameters are kept as "name=value", or as the bare name when no '=' follows. Quoted values
    // decode references to 8-bit bytes and turn CR into a space. An unquoted value stops at a
    // space, CR, '-' or '>', so it cannot run into the closing "-->".
    NextChar();
    std::string command;
    while (IsLetter(LCh) || IsDigit(LCh) || LCh == '_') {
        command += LCh;
        NextChar();
    }
    std::vector<std::string> params;
    for (;;) {
        while (LCh == ' ' || LCh == '\r') NextChar();
        if (!IsLetter(LCh)) break;
        std::string param;
        while (IsLetter(LCh) || IsDigit(LCh) || LCh == '_') {
            param += LCh;
            NextChar();
        }
        while (LCh == ' ' || LCh == '\r') NextChar();
        if (LCh == '=') {
            param += '=';
            NextChar();
            while (LCh == ' ' || LCh == '\r') NextChar();
            if (LCh == '"' || LCh == '\'') {
                const char quote = LCh;
                NextChar();
                while (LCh != quote && LCh != 0) {
                    if (LCh == '&') {
                        DecodeReferenceTo8Bit(param);
                        continue;
                    }
                    param += LCh == '\r' ? ' ' : LCh;
                    NextChar();
                }
                if (LCh == quote) NextChar();
            } else {
                while (LCh != 0 && LCh != ' ' && LCh != '\r' && LCh != '-' && LCh != '>') {
                    param += LCh;
                    NextChar();
                }
            }
        }
        params.push_back(std::move(param));
    }
    // The comment is skipped before the host is asked, so the included text comes right after its
    // '>'.
    SkipToCommentEnd();
    if (Failed()) return;

    const bool nested = FInInclude;
    // Three limits apply: the number of includes in the run, the nesting depth while inside an
    // include, and the total bytes added. A refused include still has its comment removed.
    if (FIncludeCount >= MaxIncludeCount || (nested && FIncludeDepth >= MaxIncludeDepth)) return;
    ++FIncludeCount;
    // For a nested include, the unread rest of the current include is appended after the new text,
    // so reading continues there afterwards.
    std::string rest = FInInclude ? FInclude.substr(FIPos) : std::string();
    std::string text;
    OnInclude(Viewer, command, std::move(params), text);
    const size_t zero = FindByte(text, '\0');
    if (zero != std::string::npos) text.resize(zero);
    if (text.empty() || FIncludeBytes + text.size() > MaxIncludeBytes) return;
    FIncludeBytes += text.size();
    FInclude = std::move(text) + rest;
    FIPos = 0;
    // Depth grows only for includes found inside include text; RawChar resets it to 0 when the
    // buffer is used up.
    FIncludeDepth = nested ? FIncludeDepth + 1 : 1;
    FInInclude = true;
}

// ---- character references ----

struct THtmlScanner::Reference {
    // Literal means nothing was decoded, and text holds what was consumed so it can be replayed.
    // Decimal and Hex take code from digits; Named takes it from the entity table.
    enum Kind { Literal, Decimal, Hex, Named } kind = Literal;
    uint32_t code = 0;
    bool semicolon = false;
    int pos = 0;            // source position of the '&'
    // At most 16 characters are kept; a name is capped at 11, so '&' plus a full name always fits.
    char text[16];          // the characters read, for a reference that stays text
    int textPos[16];
    int length = 0;
    void Keep(char c, int at) {
        if (length < 16) {
            text[length] = c;
            textPos[length] = at;
            ++length;
        }
    }
};

// LCh is '&'. Reads one reference; on return LCh is the first character after it.
void THtmlScanner::ReadReference(Reference& ref) {
    // Examples: "&#65;" gives Decimal 65 with its semicolon consumed. "&#x;" stays Literal "&#x",
    // with LCh on the ';'. A name that FindEntity does not know stays Literal, with its letters
    // consumed.
    ref = Reference();
    ref.pos = SIndex;
    ref.Keep('&', SIndex);
    NextChar();
    if (LCh == '#') {
        ref.Keep('#', SIndex);
        NextChar();
        bool hex = false;
        if (LCh == 'x' || LCh == 'X') {
            ref.Keep(LCh, SIndex);
            NextChar();
            if (!IsHexDigit(LCh)) return;
            hex = true;
        } else if (!IsDigit(LCh)) {
            return;
        }
        uint32_t code = 0;
        const uint32_t base = hex ? 16 : 10;
        while (hex ? IsHexDigit(LCh) : IsDigit(LCh)) {
            const uint32_t digit = static_cast<uint32_t>(HexValue(LCh));
            // Saturates instead of wrapping: once another digit would pass kCodeCap, the code
            // stays at kCodeCap, which AppendUtf16 turns into U+FFFD.
            code = code > (kCodeCap - digit) / base ? kCodeCap : code * base + digit;
            NextChar();
        }
        if (LCh == ';') {
            ref.semicolon = true;
            NextChar();
        }
        ref.kind = hex ? Reference::Hex : Reference::Decimal;
        ref.code = code;
        return;
    }
    // A name starts with a letter; "AT&<b>" keeps its '&' as text.
    if (!IsLetter(LCh)) return;
    char name[12];
    int n = 0;
    // A name stops after 11 letters or digits; the remainder of a longer run is read afterwards as
    // ordinary text.
    while (n < 11 && (IsLetter(LCh) || IsDigit(LCh))) {
        name[n++] = LCh;
        ref.Keep(LCh, SIndex);
        NextChar();
    }
    int code;
    if (!FindEntity(std::string_view(name, static_cast<size_t>(n)), code)) return;
    if (LCh == ';') {
        ref.semicolon = true;
        NextChar();
    }
    ref.kind = Reference::Named;
    ref.code = static_cast<uint32_t>(code);
}

// Hands the collected 8-bit bytes to the token, converted with CodePage, then empties the
// collection.
void THtmlScanner::FlushChars() {
    if (FChars.GetSize() == 0) return;
    LCToken.AddString(FChars, CodePage);
    FChars.Clear();
}

void THtmlScanner::DecodeReferenceToText() { DecodeReferenceToText(FChars, LCToken); }

// Literal references replay their characters at their own positions. Control codes become '?',
// except tab, which becomes a space. A code under 256 stays a single 8-bit byte only when written
// in hex or under a Symbol font, and only if it is below 128 or the code page is single-byte. So
// "&#x41;" adds byte 0x41, while "&#65;" and every named reference take the Unicode path.
void THtmlScanner::DecodeReferenceToText(TCharCollection& chars, TokenObj& token) {
    Reference ref;
    ReadReference(ref);
    switch (ref.kind) {
    case Reference::Literal:
        for (int i = 0; i < ref.length; ++i) chars.Add(ref.text[i], ref.textPos[i]);
        return;
    case Reference::Decimal:
    case Reference::Hex:
        if (ref.code < 32) {
            chars.Add(ref.code == 9 ? ' ' : '?', ref.pos);
            return;
        }
        // On a page of multi-byte characters a byte of 128 or more is no
        // character: there every code is Unicode.
        if (ref.code < 256 && (ref.kind == Reference::Hex || SymbolFont) &&
            (ref.code < 128 || !IsMultiByteCodePage(CodePage))) {
            chars.Add(static_cast<char>(ref.code), ref.pos);
            return;
        }
        break;
    case Reference::Named: break;
    }
    // Unicode characters follow the 8-bit characters collected so far.
    if (chars.GetSize() > 0) {
        token.AddString(chars, CodePage);
        chars.Clear();
    }
    std::wstring units;
    AppendUtf16(units, ref.code);
    for (wchar_t unit : units) token.AddUnicodeChar(unit, ref.pos);
}

// Used for attribute values and include parameters. Unlike the text path, any code under 128, or
// under 256 on a single-byte code page, stays one byte whatever its form. A named reference
// without ';' whose code is 256 or more stays as literal text. Other codes are converted to
// CodePage bytes, at most 11 of them.
void THtmlScanner::DecodeReferenceTo8Bit(std::string& out) {
    Reference ref;
    ReadReference(ref);
    switch (ref.kind) {
    case Reference::Literal: out.append(ref.text, static_cast<size_t>(ref.length)); return;
    case Reference::Decimal:
    case Reference::Hex:
        if (ref.code < 32) {
            out += ref.code == 9 ? ' ' : '?';
            return;
        }
        if (ref.code < 128 || (ref.code < 256 && !IsMultiByteCodePage(CodePage))) {
            out += static_cast<char>(ref.code);
            return;
        }
        break;
    case Reference::Named:
        if (!ref.semicolon && ref.code >= 256) {
            out.append(ref.text, static_cast<size_t>(ref.length));
            return;
        }
        break;
    }
    std::wstring units;
    AppendUtf16(units, ref.code);
    std::string bytes = WideStringToMultibyte(CodePage, units);
    if (bytes.size() > 11) bytes.resize(11);
    out += bytes;
}

// ---- tokens ----

void THtmlScanner::NextToken() {
    // Clears the previous token first. At the end of input, or after a failure, every call returns
    // EofSy.
    LCToken.Clear();
    FChars.Clear();
    HeadingLevel = 0;
    const unsigned char c = static_cast<unsigned char>(LCh);
    if (Failed() || c == 0) {
        Sy = EofSy;
        return;
    }
    // A byte from 1 to 8 where a token starts marks the input as neither HTML nor text, and ends
    // the run.
    if (c <= 8) {
        Fail(kNotHtml);
        Sy = EofSy;
        return;
    }
    if (c == '<')
        ScanTag();
    else
        ScanText();
}

void THtmlScanner::SkipBlanks() {
    while (LCh == ' ' || LCh == '\r') NextChar();
}

void THtmlScanner::ScanTag() {
    // TagIndex is the source position of the '<'. A '<' followed by neither '/' nor a letter
    // becomes a text token holding just '<'.
    TagIndex = SIndex;
    NextChar();
    bool endTag = false;
    if (LCh == '/') {
        endTag = true;
        NextChar();
    } else if (!IsUpperLetter(LCUpper)) {
        Sy = TextSy;
        FChars.Add('<', TagIndex);
        FlushChars();
        return;
    }
    char name[256];
    size_t length = 0;
    // The name is upper-cased and stored up to 255 characters, though it is read to its end. An
    // 'H' followed by 1 to 6 ends the name, so "H2" looks up "H" and its digit becomes
    // HeadingLevel. "HR" reads on normally, and "H7" stays one unknown name, giving CommandSy.
    while (IsUpperLetter(LCUpper) || IsDigit(LCUpper)) {
        if (length < 255) name[length++] = LCUpper;
        NextChar();
        if (length == 1 && name[0] == 'H' && LCh >= '1' && LCh <= '6') break;
    }
    const TagRow* row = FindTag(std::string_view(name, length));
    Sy = CommandSy;
    // Unknown names give CommandSy, as does the end tag of a tag that has none, such as "</BR>".
    if (row) Sy = endTag ? row->End : row->Start;
    if (Sy == HeadingSy || Sy == HeadingEndSy) {
        if (LCh >= '1' && LCh <= '6') {
            HeadingLevel = LCh - '0';
            NextChar();
        }
    }
    Attributes.Clear();
    // The characters of all the tag's values and one for each attribute are
    // weighed together: a tag of a million short attributes is as costly as
    // one long value.
    int chars = 0;
    while (ScanAttribute(chars) && !TokenOverBudget(chars)) {
    }
    // SymbolFont changes only at FONT or BASEFONT tags: it is set when FACE starts with "Symbol"
    // under CompareText, and it holds until the next such tag. DecodeReferenceToText consults it
    // for numeric references.
    if (Sy == FontSy || Sy == BaseFontSy) {
        TAttribute* face;
        SymbolFont = Attributes.Find(FaceSy, face) && face->Text.size() >= 6 &&
                     CompareText(std::string_view(face->Text).substr(0, 6), "Symbol") == 0;
    }
    while (LCh != '>' && LCh != 0) NextChar();
    // SCRIPT and STYLE content is read raw by the reader from the '>' on.
    if (LCh == '>' && Sy != ScriptSy && Sy != StyleSy) NextChar();
}

// Past the budget the input ends at once (LCh 0), so that every loop over
// the token stops; the reader drops the token it was in.
bool THtmlScanner::TokenOverBudget(int& chars) {
    // The counter rises on every call, but OverBudget is asked only every kBudgetCheckChars calls.
    // With no OverBudget handler the function returns false at once.
    if (!OverBudget || ++chars % kBudgetCheckChars != 0 || !OverBudget()) return false;
    FPos = FText.size();
    FInInclude = false;
    FInclude.clear();
    LCh = LCUpper = 0;
    return true;
}

// Returns false when no attribute starts here. A bare name gets empty text and number 0, or 1 for
// BORDER.
bool THtmlScanner::ScanAttribute(int& chars) {
    SkipBlanks();
    if (!IsUpperLetter(LCUpper)) return false;
    std::string name;
    // Hyphens are allowed so that HTTP-EQUIV reads as one name.
    while (IsUpperLetter(LCUpper) || IsDigit(LCUpper) || LCh == '-') {
        if (name.size() < 255) name += LCUpper;
        NextChar();
    }
    const Symb sym = FindAttribute(name);
    int number = sym == BorderSy ? 1 : 0;
    std::string text;
    SkipBlanks();
    if (LCh == '=') {
        NextChar();
        SkipBlanks();
        if (LCh == '"' || LCh == '\'') {
            const char quote = LCh;
            NextChar();
            while (LCh != quote && LCh != 0 && !TokenOverBudget(chars)) {
                if (LCh == '&') {
                    DecodeReferenceTo8Bit(text);
                    continue;
                }
                if (LCh != '\r') text += LCh;
                NextChar();
            }
            if (LCh == quote) NextChar();
            // Quoted values drop CRs and are trimmed. The number is read only when the text starts
            // with a sign, '.' or digit, after a single trailing '%' is removed: "50%" gives 50,
            // while "5%0" is passed to TextToNumber unchanged.
            text = Trim(text);
            std::string_view digits = text;
            if (!digits.empty() && digits.find('%') == digits.size() - 1) digits.remove_suffix(1);
            double value;
            if (!digits.empty() && (digits[0] == '+' || digits[0] == '-' || digits[0] == '.' || IsDigit(digits[0])) &&
                TextToNumber(digits, value))
                number = RoundToInt(value, MaxAttributeNumber);
        } else if (LCh == '+' || LCh == '-' || IsDigit(LCh)) {
            while (LCh != 0 && LCh != ' ' && LCh != '\r' && LCh != '%' && LCh != '>' && !TokenOverBudget(chars)) {
                if (LCh == '&') {
                    DecodeReferenceTo8Bit(text);
                    continue;
                }
                text += LCh;
                NextChar();
            }
            SkipBlanks();
            double value;
            if (TextToNumber(text, value)) number = RoundToInt(value, MaxAttributeNumber);
            if (LCh == '%') {
                text += '%';
                NextChar();
            }
        } else {
            // Any other unquoted value runs up to a space, CR or '>', and its number stays 0 (1
            // for BORDER).
            while (LCh != 0 && LCh != ' ' && LCh != '\r' && LCh != '>' && !TokenOverBudget(chars)) {
                if (LCh == '&') {
                    DecodeReferenceTo8Bit(text);
                    continue;
                }
                text += LCh;
                NextChar();
            }
        }
    }
    // IDs are recorded with the current read position, which lies past the value.
    if (sym == IDSy && !text.empty() && IDNameList) IDNameList->AddChPosObject(text, SIndex);
    Attributes.Add(new TAttribute(sym, number, std::move(name), std::move(text)));
    return true;
}

// Bytes that NextChar hands on as they are, but for a tab, and that end no
// skipped text.
constexpr auto kPlainBytes = [] {
    // Excluded are bytes 0 to 8, which end text; '<' and '&', which start tags and references; and
    // CR and LF, which NextChar folds.
    std::array<bool, 256> plain{};
    for (int c = 9; c < 256; ++c) plain[static_cast<size_t>(c)] = c != '<' && c != '&' && c != '\r' && c != '\n';
    return plain;
}();

bool THtmlScanner::SkipPlainBytes() {
    // Bulk skipping bypasses RawChar, so it is refused while include text is pending or progress
    // is reported. It skips the page bytes after LCh and leaves the state as NextChar would after
    // the last of them. It returns false when the next byte is not plain.
    if (FInInclude || OnProgress) return false;
    const size_t from = FPos;
    size_t at = from;
    while (at < FText.size() && kPlainBytes[static_cast<unsigned char>(FText[at])]) ++at;
    if (at == from) return false;
    // Where NextChar would stand after the last of them.
    SIndex += static_cast<int>(at - from);
    FPos = at;
    FLast = LineEnd::None;
    LCh = FText[at - 1] == '\t' ? ' ' : FText[at - 1];
    LCUpper = AsciiUpper(LCh);
    return true;
}

// Collects text until a '<', the end of input, or a byte from 1 to 8. Runs of spaces and CRs
// become one space at the run's first position, and references go through DecodeReferenceToText.
void THtmlScanner::ScanText() {
    Sy = TextSy;
    if (TextSkipped) {
        // Where the text ends is all that is wanted: references are read as
        // reading does, so that they end it in the same place.
        for (unsigned char c; (c = static_cast<unsigned char>(LCh)) > 8 && c != '<';) {
            if (c == '&') DecodeReferenceToText();
            else if (!SkipPlainBytes()) NextChar();
        }
        FChars.Clear();
        return;
    }
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(LCh);
        if (c <= 8 || c == '<') break;
        // Text without tags may be the whole page: it comes in tokens of at
        // most kMaxTextTokenChars, so that the reader weighs its budget
        // between them. They end after a folded space or inside a word;
        // the reader joins them. Each is converted alone, so none ends inside
        // a character.
        if (PieceMayEnd(CodePage, FChars.GetAsView(), static_cast<std::size_t>(FChars.GetSize() + LCToken.Count()),
                        kMaxTextTokenChars))
            break;
        if (c == ' ' || c == '\r') {
            FChars.Add(' ', SIndex);
            do NextChar();
            while (LCh == ' ' || LCh == '\r');
            continue;
        }
        if (c == '&') {
            DecodeReferenceToText();
            continue;
        }
        FChars.Add(LCh, SIndex);
        NextChar();
    }
    FlushChars();
}

// An EUC-JP page is converted to Shift_JIS in place, once per run. The whole page is replaced,
// including bytes already read, and the scanner owns the text from then on. Callers are given 128
// instead of the signal.
bool THtmlScanner::TranslateCharset(const std::string& name, uint8_t& charset) {
    if (!TranslateCharsetName(name, charset)) return false;
    if (charset == kEucJpSignal) {
        if (!FEucDone) {
            // The conversion keeps every byte in its place, so the read position stays valid.
            FOwned = EucJpToShiftJis(FText);
            FText = FOwned;
            FEucDone = true;
        }
        charset = 128;
    }
    return true;
}

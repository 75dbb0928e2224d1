/*
 * Starts the reading of a page: HTML or plain text into a section list, a frame-set document into
 * a frame viewer, and a check of whether a text is a frame set. Each entry point first takes a
 * TRunGuard, so a call made while another run is active returns false at once. The text is cut at
 * its first zero byte and loses a UTF-8 signature before it is read. The frame paths scan tokens
 * with a TFrameReader until a tag that starts a body, handing frame sets, scripts, meta tags and
 * sounds to the viewer's callbacks. An exception ends a run quietly and leaves what was built.
 */
#include "html/parser_entry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "framework/cp1251.h"
#include "framework/sysutils.h"
#include "html/html_scanner.h"
#include "html/section_list.h"
#include "html/style_props.h"

namespace {

// One run at a time for the process: a callback that starts another parse
// is refused instead of corrupting the run it was called from.
bool gRunning = false;

class TRunGuard {
public:
    // Only the outermost guard enters; a nested guard sets the flag that is already set and, not
    // having entered, leaves it set when it goes.
    TRunGuard() : FEntered(!gRunning) { gRunning = true; }
    ~TRunGuard() {
        if (FEntered) {
            gRunning = false;
            // When the outermost run ends, the property stack it filled is emptied.
            PropStack.Clear();
        }
    }
    bool Entered() const { return FEntered; }

private:
    bool FEntered;
};

constexpr int MaxFrameSetDepth = 16;
// A frame file larger than this (1048576 bytes) is read as empty text, not cut short.
constexpr std::uintmax_t MaxFrameFileBytes = 1u << 20;

// The text up to its first zero byte; a UTF-8 signature is taken off. The
// run reads the caller's text where it lies: a page is never held twice.
std::string_view Prepare(std::string_view s, bool& utf8) {
    std::string_view text = s.substr(0, FindByte(s, '\0'));
    // The size test needs more than the signature itself: a text of just those three bytes is not
    // taken as UTF-8 and keeps them.
    utf8 = text.size() > 3 && text.starts_with("\xEF\xBB\xBF");
    if (utf8) text.remove_prefix(3);
    return text;
}

// True when `c` occurs more than `limit` times in the text; the count stops
// there.
bool MoreThan(std::string_view text, char c, int limit) {
    int count = 0;
    // The search resumes one byte past each hit; with a limit of 2 the third hit returns true
    // without scanning the rest.
    for (size_t at = FindByte(text, c); at != std::string_view::npos; at = FindByte(text, c, at + 1))
        if (++count > limit) return true;
    return false;
}

std::string ReadFrameFile(const std::string& name) {
    std::error_code ec;
    // File names are code page 1251 text, whatever the system's code page.
    const std::filesystem::path path(AnsiToWide(name));
    // A missing path, a directory or any error reading its kind gives empty text.
    if (!std::filesystem::is_regular_file(path, ec) || ec) return {};
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > MaxFrameFileBytes) return {};
    std::ifstream in(path, std::ios::binary);
    std::string raw(static_cast<size_t>(size), '\0');
    in.read(raw.data(), static_cast<std::streamsize>(size));
    // Trimmed to the bytes actually read, in case the file gave fewer than its size.
    raw.resize(static_cast<size_t>(in.gcount()));
    // Line breaks as CR LF, whatever the file used.
    std::string text;
    // Room for a few line breaks that grow from one byte to two.
    text.reserve(raw.size() + raw.size() / 16);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') {
            text += "\r\n";
            // A CR LF pair counts once: "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n".
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            text += c;
        }
    }
    return text;
}

// Tags that end the frame-set header: from the first of them on, the text is a body, not frames.
bool IsBodyStart(Symb sy) {
    switch (sy) {
        case BodySy: case PSy: case HeadingSy: case HRSy: case OLSy: case ULSy: case DirSy: case MenuSy:
        case DLSy: case AddressSy: case BlockQuoteSy: case PreSy: case ImageSy: case TableSy: case FormSy:
            return true;
        default: return false;
    }
}

// The frame-set reader: the scanner and the callbacks of one run.
struct TFrameReader {
    THtmlScanner Sc;
    TFrameViewerBase* Viewer = nullptr;
    TMetaEvent OnMeta;
    std::string FileName;

    void Start(const std::string& text) {
        std::string t = text;
        // The escape sequences that open ISO-2022-JP text; such text is turned into Shift JIS
        // before it is scanned.
        if (t.find("\x1b$@") != std::string::npos || t.find("\x1b$B") != std::string::npos)
            t = Iso2022JpToShiftJis(t);
        Sc.Start(std::move(t));
        // The first token is read so that Sy holds it before any reading starts.
        Sc.NextToken();
    }

    void SkipTo(Symb end) {
        while (Sc.Sy != end && Sc.Sy != EofSy) Sc.NextToken();
        // The end tag is consumed; at the end of the text nothing is.
        if (Sc.Sy == end) Sc.NextToken();
    }

    void ReadScript() {
        TAttribute* a;
        std::string name, language;
        // The attributes are read before ReadScriptText moves the scanner past the tag that holds
        // them.
        if (Sc.Attributes.Find(NameSy, a)) name = a->Text;
        if (Sc.Attributes.Find(LanguageSy, a)) language = a->Text;
        const std::string script = Sc.ReadScriptText();
        Sc.NextToken();
        if (Viewer && Viewer->OnScript) Viewer->OnScript(Viewer->FrameViewerObject, name, language, script);
        if (Sc.Sy == ScriptEndSy) Sc.NextToken();
    }

    // Frame sets deeper than MaxFrameSetDepth are read as plain frame lists
    // of the set that holds them.
    void ReadFrameSet(TObject* frameSet, int depth) {
        // The set's own attributes reach the viewer before any of its frames.
        Viewer->DoAttributes(frameSet, &Sc.Attributes);
        Sc.NextToken();
        while (Sc.Sy != FrameSetEndSy && Sc.Sy != EofSy) {
            switch (Sc.Sy) {
                case FrameSetSy:
                    if (depth + 1 < MaxFrameSetDepth) {
                        ReadFrameSet(Viewer->CreateSubFrameSet(frameSet), depth + 1);
                        // The nested read has already consumed its end tag, so the token after it
                        // is not skipped.
                        continue;
                    }
                    Sc.NextToken();
                    break;
                case FrameSy:
                    Viewer->AddFrame(frameSet, &Sc.Attributes, FileName);
                    Sc.NextToken();
                    break;
                case NoFramesSy: SkipTo(NoFramesEndSy); break;
                case ScriptSy: ReadScript(); break;
                default: Sc.NextToken(); break;
            }
        }
        // The set is ended even when the text runs out before its end tag.
        Viewer->EndFrameSet(frameSet);
        if (Sc.Sy == FrameSetEndSy) Sc.NextToken();
    }

    void ReadMeta(TObject* sender) {
        TAttribute* a;
        std::string httpEq, name, content;
        if (Sc.Attributes.Find(HttpEqSy, a)) httpEq = a->Text;
        if (Sc.Attributes.Find(NameSy, a)) name = a->Text;
        if (Sc.Attributes.Find(ContentSy, a)) content = a->Text;
        // A missing attribute is passed as an empty string; the caller moves the scanner on.
        if (OnMeta) OnMeta(sender, httpEq, name, content);
    }
};

}  // namespace

bool ParseHTMLString(const std::string& S, TSectionList* doc, const TReaderCallbacks& callbacks, TObject* viewer) {
    TRunGuard guard;
    // False only when another run is active or there is no document; any run that starts returns
    // true, even one cut short by an exception.
    if (!guard.Entered() || !doc) return false;
    FontServices().PageBegins();
    try {
        bool utf8;
        const std::string_view text = Prepare(S, utf8);
        int links = 0;
        try {
            // Every link starts at a '<': a page with few of them needs no look.
            if (MoreThan(text, '<', ManyLinksThreshold)) links = CountLinks(text, ManyLinksThreshold + 1);
        } catch (...) {
        }
        doc->LinksNotTabbed = links > ManyLinksThreshold;
        ReadHtmlDocument(doc, viewer, text, utf8, callbacks);
    } catch (...) {
        // What was built stays; the run ends here.
    }
    return true;
}

bool ParseTextString(const std::string& S, TSectionList* doc) {
    TRunGuard guard;
    if (!guard.Entered() || !doc) return false;
    FontServices().PageBegins();
    try {
        bool utf8;
        const std::string_view text = Prepare(S, utf8);
        ReadTextDocument(doc, text, utf8);
    } catch (...) {
    }
    return true;
}

bool FrameParseString(TFrameViewerBase* frameViewer, TObject* frameSet, LoadStyleType loadKind,
                      const std::string& fileName, const std::string& S, const TMetaEvent& onMeta) {
    TRunGuard guard;
    if (!guard.Entered() || !frameViewer) return false;
    // Text that is not a file and is empty is not read at all, and the previous results stay.
    if (loadKind != lsFile && S.empty()) return true;
    try {
        // The title and base are this run's alone.
        ReaderResults() = TReaderResults{};
        TFrameReader reader;
        reader.Viewer = frameViewer;
        reader.OnMeta = onMeta;
        reader.FileName = fileName;
        reader.Sc.Viewer = frameViewer->FrameViewerObject;
        reader.Sc.OnInclude = frameViewer->OnInclude;
        bool utf8;
        // Copied into a string: Prepare's view can point into the temporary that ReadFrameFile
        // returns, which ends with this statement.
        const std::string text(Prepare(loadKind == lsFile ? ReadFrameFile(fileName) : S, utf8));
        auto* base = new TProperties;
        // A fresh stack holds one base set; a UTF-8 text marks it so, and the scanner takes its
        // code page from it.
        PropStack.Clear();
        PropStack.Add(base);
        if (utf8) base->AssignUTF8();
        reader.Sc.CodePage = base->FontCodePage;
        reader.Start(text);
        while (reader.Sc.Sy != EofSy && !IsBodyStart(reader.Sc.Sy)) {
            THtmlScanner& sc = reader.Sc;
            TAttribute* a;
            switch (sc.Sy) {
                case TitleSy:
                    sc.NextToken();
                    while (sc.Sy == TextSy) {
                        // A title spread over several text tokens is joined into one.
                        ReaderResults().Title += sc.LCToken.GetString();
                        sc.NextToken();
                    }
                    break;
                case BaseSy:
                    // An over-long base address is dropped rather than kept.
                    if (sc.Attributes.Find(HrefSy, a) && !FileNameTooLong(a->Text)) ReaderResults().Base = a->Text;
                    if (sc.Attributes.Find(TargetSy, a)) ReaderResults().BaseTarget = a->Text;
                    sc.NextToken();
                    break;
                case FrameSetSy: reader.ReadFrameSet(frameSet, 0); break;
                case NoFramesSy: reader.SkipTo(NoFramesEndSy); break;
                case ScriptSy: reader.ReadScript(); break;
                case BgSoundSy:
                    if (frameViewer->OnSoundRequest && sc.Attributes.Find(SrcSy, a)) {
                        const std::string src = a->Text;
                        int loop = 1;
                        // Without a loop attribute the sound plays once.
                        if (sc.Attributes.Find(LoopSy, a)) loop = a->Number;
                        frameViewer->OnSoundRequest(frameViewer->FrameViewerObject, src, loop, false);
                    }
                    sc.NextToken();
                    break;
                case MetaSy:
                    reader.ReadMeta(frameSet);
                    sc.NextToken();
                    break;
                default: sc.NextToken(); break;
            }
        }
    } catch (...) {
    }
    return true;
}

// True when a frame-set tag comes before any tag that starts a body; false at the end of the text,
// on an exception or when another run is active.
bool IsFrameString(LoadStyleType loadKind, const std::string& fileName, const std::string& S, TObject*) {
    TRunGuard guard;
    if (!guard.Entered()) return false;
    try {
        TFrameReader reader;
        bool utf8;
        const std::string text(Prepare(loadKind == lsFile ? ReadFrameFile(fileName) : S, utf8));
        reader.Start(text);
        while (reader.Sc.Sy != EofSy) {
            if (reader.Sc.Sy == FrameSetSy) return true;
            if (IsBodyStart(reader.Sc.Sy)) return false;
            // A script is passed over whole, so tags inside it are not taken for the page's; with
            // no viewer no callback runs.
            if (reader.Sc.Sy == ScriptSy) reader.ReadScript();
            else reader.Sc.NextToken();
        }
    } catch (...) {
    }
    return false;
}

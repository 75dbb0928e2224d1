// The viewer's settings that reach the document, its picture requests, META
// handling, the loads over memory streams, and the palette.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/forms.h"
#include "framework/streams.h"
#include "framework/sysutils.h"
#include "framework/win.h"
#include "html/image_cache.h"
#include "html/image_obj.h"
#include "html/parser_entry.h"
#include "images/engine_palette.h"
#include "viewer/document_printing.h"
#include "viewer/page_viewer.h"

namespace {

// The preformatted face name the document keeps is at most this long.
constexpr size_t kMaxFaceName = 33;

// The screen cursor as the hourglass for the life of the object.
class TBusyCursor {
public:
    // Keeps the current cursor before showing the hourglass, so the destructor can put back
    // whatever was showing rather than a fixed cursor; with no Screen, nothing is changed.
    TBusyCursor() {
        if (Screen) {
            FOld = Screen->Cursor();
            Screen->SetCursor(crHourGlass);
        }
    }
    ~TBusyCursor() {
        if (Screen) Screen->SetCursor(FOld);
    }
    // Copying is deleted so that only one object restores the cursor, and it does so once.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    // Only read when Screen exists, and then the constructor has already set it.
    TCursor FOld = crDefault;
};

// Processing on for the life of the object, off on every path out.
class TProcessingScope {
public:
    // The viewer must outlive the scope, since the destructor calls back into it.
    explicit TProcessingScope(TPageViewer* viewer) : FViewer(viewer) { FViewer->SetProcessing(true); }
    ~TProcessingScope() { FViewer->SetProcessing(false); }
    TProcessingScope(const TProcessingScope&) = delete;
    TProcessingScope& operator=(const TProcessingScope&) = delete;

private:
    TPageViewer* FViewer;
};

// The first occurrence of `what` in `text`, ASCII letters compared without case.
size_t FindNoCase(const std::string& text, const std::string& what) {
    // Only A to Z are folded, so "URL=" matches "url=" but non-ASCII bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    auto it = std::search(text.begin(), text.end(), what.begin(), what.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it == text.end() ? std::string::npos : static_cast<size_t>(it - text.begin());
}

// The document's form callback for a viewer event: the viewer is the sender.
std::function<void(TObject*, const std::string&)> ScriptRelay(TPageViewer* viewer,
                                                              TPageViewer::TObjectScriptEvent handler) {
    // An empty handler gives an empty callback, so the document sees no handler at all instead of
    // one that calls nothing.
    if (!handler) return nullptr;
    return [viewer, handler](TObject* control, const std::string& script) { handler(viewer, control, script); };
}

}  // namespace

// ---- settings copied into the document

void TPageViewer::SetPreFontName(const std::string& name) {
    // The comparison is against the truncated name the document holds, so a name longer than
    // kMaxFaceName is stored again on each call.
    if (SameText(name, FDocument->FixedPitchFontName)) return;
    DefPreFontName = name;
    FDocument->FixedPitchFontName = name.substr(0, kMaxFaceName);
}

void TPageViewer::SetHotSpotColor(TColor color) {
    DefHotSpotColor = color;
    FDocument->ColorOfLinks = color;
}

void TPageViewer::SetVisitedColor(TColor color) {
    DefVisitedLinkColor = color;
    FDocument->ColorOfVisited = color;
}

void TPageViewer::SetActiveColor(TColor color) {
    DefOverLinkColor = color;
    FDocument->ColorOfHover = color;
}

// Out-of-range scales are pinned rather than refused: 10 becomes 4.0 and 0.1 becomes 0.25.
void TPageViewer::SetPrintScale(double scale) { PrintScale = std::clamp(scale, 0.25, 4.0); }

void TPageViewer::SetServerRoot(const std::string& root) {
    std::string value = Trim(root);
    if (!value.empty() && value.back() == '\\') value.pop_back();
    FServerRoot = value;
}

void TPageViewer::SetBase(const std::string& base) {
    FBase = base;
    FBase2 = base;
}

void TPageViewer::SetOnBitmapRequest(TGetBitmapEvent handler) {
    FOnBitmapRequest = std::move(handler);
    if (!FOnBitmapRequest) {
        FDocument->GetBitmapHook = nullptr;
        return;
    }
    // The outputs are reset before the handler runs, so a handler that supplies nothing leaves no
    // stale bitmap, and the hook reports success only when a bitmap was set.
    FDocument->GetBitmapHook = [this](const std::string& name, TBitmap*& bitmap, TColor& color) {
        bitmap = nullptr;
        color = -1;
        FOnBitmapRequest(this, name, bitmap, color);
        return bitmap != nullptr;
    };
}

void TPageViewer::SetOnImageRequest(TGetImageEvent handler) {
    FOnImageRequest = std::move(handler);
    if (!FOnImageRequest) {
        FDocument->GetImageHook = nullptr;
        return;
    }
    // The stream starts null, so a handler that leaves it alone makes the hook return null.
    FDocument->GetImageHook = [this](const std::string& name) {
        TMemoryStream* stream = nullptr;
        FOnImageRequest(this, name, stream);
        return stream;
    };
}

void TPageViewer::SetOnExpandName(TExpandNameEvent handler) {
    FOnExpandName = std::move(handler);
    if (!FOnExpandName) {
        FDocument->NameExpander = nullptr;
        return;
    }
    FDocument->NameExpander = [this](const std::string& name) {
        // The result starts as the given name, so a handler that does not touch it leaves the name
        // unchanged.
        std::string result = name;
        FOnExpandName(this, name, result);
        return result;
    };
}

void TPageViewer::SetOnPanelCreate(TPanelCreateEvent handler) {
    if (!handler) {
        FDocument->OnPanelCreate = nullptr;
        return;
    }
    // The handler is captured by value, so the document keeps this callback even though the viewer
    // stores no copy of it.
    FDocument->OnPanelCreate = [this, handler](const std::string& name, const std::string& type,
                                               const std::string& src, TWinControl* panel) {
        handler(this, name, type, src, panel);
    };
}

void TPageViewer::SetOnPanelDestroy(TPanelDestroyEvent handler) {
    if (!handler) {
        FDocument->OnPanelDestroy = nullptr;
        return;
    }
    FDocument->OnPanelDestroy = [this, handler](TWinControl* panel) { handler(this, panel); };
}

void TPageViewer::SetOnPanelPrint(TPanelPrintEvent handler) {
    if (!handler) {
        FDocument->OnPanelPrint = nullptr;
        return;
    }
    FDocument->OnPanelPrint = [this, handler](TWinControl* panel, TBitmap* bitmap) { handler(this, panel, bitmap); };
}

// ---- META

void TPageViewer::HandleMeta(TObject*, const std::string& httpEq, const std::string& name,
                             const std::string& content) {
    if (OnMeta) OnMeta(this, httpEq, name, content);
    // OnMeta sees every META tag, but a refresh is only recorded when OnMetaRefresh is set and
    // http-equiv is "refresh", in any case.
    if (!OnMetaRefresh || !SameText(httpEq, "refresh")) return;
    const size_t semicolon = content.find(';');
    int delay = -1;
    // With no semicolon, npos makes substr take the whole content; a delay that is not a number or
    // is negative drops the refresh.
    if (!TryStrToInt(Trim(content.substr(0, semicolon)), delay) || delay < 0) return;
    // A delay of 0 is raised to 1, so "0;URL=next.htm" gives a delay of 1 and the URL "next.htm".
    FRefreshDelay = std::max(delay, 1);
    const size_t url = FindNoCase(content, "url=");
    // The URL is everything after "url=", taken as written, with no trimming.
    FRefreshURL = url == std::string::npos ? std::string() : content.substr(url + 4);
}

// ---- pictures

void TPageViewer::RelayoutKeepingPosition() {
    // An empty document has nothing to lay out, so its position is not touched.
    if (FDocument->Count() == 0) return;
    // The position is read before DoLogic, because the new layout can change the document's height
    // and where it is scrolled to.
    const int position = GetPosition();
    DoLogic();
    SetPosition(position);
}

void TPageViewer::SetViewImages(bool value) {
    // Setting the same value is ignored, and so is any change while another operation is
    // processing.
    if (value == FDocument->DisplayImages || FProcessing) return;
    TBusyCursor busy;
    TProcessingScope processing(this);
    FDocument->DisplayImages = value;
    if (FDocument->Count() > 0) {
        // The background bitmap is fetched again because it depends on whether images are
        // displayed.
        FDocument->GetBackgroundBitmap();
        RelayoutKeepingPosition();
        InvalidatePanel();
    }
}

bool TPageViewer::InsertImage(const std::string& source, TMemoryStream* stream) {
    // Returns false while processing, so the caller can tell that the image was not taken.
    if (FProcessing) return false;
    TProcessingScope processing(this);
    bool reformat = false;
    // The document sets reformat through its out-parameter, and only then is layout done again.
    FDocument->InsertImage(source, stream, reformat);
    FDocument->GetBackgroundBitmap();
    if (reformat) RelayoutKeepingPosition();
    InvalidatePanel();
    return true;
}

void TPageViewer::ReplaceImage(const std::string& nameOrId, TStream* stream) {
    if (FProcessing || !stream || !FDocument->IDObjects) return;
    // Ids are looked up in upper case, and the cast rejects a named object that is not an image.
    auto* image = dynamic_cast<TImageObj*>(FDocument->IDObjects->FindObject(UpperCase(nameOrId)));
    if (!image) return;
    image->ReplaceImage(stream);
    // A picture with a fixed size keeps its box, so it only needs a repaint, not a new layout.
    if (!image->SizeFixed && FDocument->Count() > 0) {
        TProcessingScope processing(this);
        FDocument->GetBackgroundBitmap();
        RelayoutKeepingPosition();
    }
    InvalidatePanel();
}

void TPageViewer::SetStringBitmapList(TStringBitmapList* list) {
    // While a print job holds the document, the list is parked in FDeferredCache with
    // FCacheDeferred set, and DeferWhilePrinted is called with no action.
    if (PrintJobHolds(*FDocument)) {
        FDeferredCache = list;
        FCacheDeferred = true;
        DeferWhilePrinted(nullptr);
        return;
    }
    // A cache the viewer made goes once the document lets go of it.
    if (FOwnCache && FOwnCache.get() != list) {
        // The document is cleared before the viewer's own cache is freed, so it keeps no images
        // that belong to that cache.
        ClearDocument();
        FOwnCache.reset();
    }
    FDocument->CachedImages = list;
}

void TPageViewer::UpdateImageCache() {
    if (FDocument->CachedImages) FDocument->CachedImages->BumpAndCheck();
}

// ---- loads from memory and the reload

void TPageViewer::LoadStream(const std::string& reference, TMemoryStream* stream, ThtmlFileType type) {
    if (FProcessing || !stream) return;
    if (PrintJobHolds(*FDocument)) {
        // The deferred load works on a copy held by the lambda, so the data lives until the call
        // runs and does not depend on the caller's stream.
        auto copy = std::make_shared<TMemoryStream>();
        copy->LoadFromStream(stream);
        DeferWhilePrinted([this, reference, copy, type] { LoadStream(reference, copy.get(), type); });
        return;
    }
    {
        TProcessingScope processing(this);
        // The destructor ends the progress display and clears FInLogic on every way out, including
        // exceptions.
        struct InLogic {
            TPageViewer* V;
            ~InLogic() {
                V->htProgressEnd();
                V->FInLogic = false;
            }
        } inLogic{this};
        // Clearing the delay means that only a META refresh found while parsing this load is fired
        // afterwards.
        FRefreshDelay = 0;
        FInLogic = true;
        FDocument->ProgressBase = 75;
        htProgressInit();
        InitLoad();
        FCaretPos = 0;
        FSelAnchor = -1;
        // For picture types the stream is not text, so no source is kept.
        if (type >= ImgType) {
            FSource.clear();
        } else {
            // The size is limited to 0 through INT32_MAX before copying, and an empty stream
            // leaves the source empty.
            const int64_t size = std::clamp<int64_t>(stream->Size(), 0, INT32_MAX);
            if (size > 0) FSource.assign(static_cast<const char*>(stream->Memory()), static_cast<size_t>(size));
            else FSource.clear();
        }
        if (OnParseBegin) OnParseBegin(this, FSource);
        if (type == HTMLType) {
            StopSound();
            ParseHTMLString(FSource, FDocument.get(), ReaderCallbacks(), this);
        } else if (type == TextType) {
            ParseTextString(FSource, FDocument.get());
        } else {
            // The picture is the stream itself, whatever its name asks for.
            const TGetImageEvent saved = FOnImageRequest;
            // Holds a reference to the saved handler and puts it back on leaving the block. This
            // happens after SetupAndLogic, so the temporary hook stays in place throughout layout.
            struct Restore {
                TPageViewer* V;
                const TGetImageEvent& Saved;
                ~Restore() { V->SetOnImageRequest(Saved); }
            } restore{this, saved};
            SetOnImageRequest([stream](TObject*, const std::string&, TMemoryStream*& result) {
                // Each request rewinds the stream to the start, so a second request reads the
                // whole picture again.
                stream->SetPosition(0);
                result = stream;
            });
            // The reference is put into the tag unescaped. This path passes empty reader
            // callbacks, while HTML passes ReaderCallbacks().
            ParseHTMLString("<img src=\"" + reference + "\">", FDocument.get(), TReaderCallbacks(), this);
            SetupAndLogic();
        }
        // The picture branch already ran SetupAndLogic, so here only HTML and text do.
        if (type < ImgType) SetupAndLogic();
        ScrollTo(0);
        SetHScrollPos(0);
        InvalidatePanel();
        FCurrentFile = reference;
        FFileType = type;
    }
    // Runs after the processing scope has closed, so the refresh is started with processing off.
    FireMetaRefresh();
}

void TPageViewer::Reload() {
    // When DeferWhilePrinted returns true, the reload is left to it.
    if (FProcessing || FCurrentFile.empty() || DeferWhilePrinted([this] { Reload(); })) return;
    const int position = GetPosition();
    // The name is copied because the load functions set FCurrentFile again.
    const std::string file = FCurrentFile;
    switch (FFileType) {
        case TextType: LoadTextFile(file); break;
        case ImgType: LoadImageFile(file); break;
        default: LoadFromFile(file); break;
    }
    SetPosition(position);
}

// ---- layout helpers

void TPageViewer::Reformat() {
    Layout();
    if (FPaintPanel->HandleAllocated()) FPaintPanel->Update();
    // The cursor goes where it is, so the hover state is worked out again.
    POINT p{};
    // Moving the cursor to where it already is makes the hover state be worked out again for the
    // new layout.
    if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
}

void TPageViewer::Repaint() {
    // Every form control's window goes; the paint places again those it
    // draws, so one in a block hidden since the last paint stays away.
    FDocument->HideControls();
    // The document's offset is matched to its scroll position before anything is drawn.
    FDocument->SetYOffset(FDocument->ScrollY);
    TCustomControl::Repaint();
    FPaintPanel->Repaint();
}

TSize TPageViewer::FullDisplaySize(int width) {
    if (width < 1) return TSize{};
    // Layout runs on a copy, so the shown document keeps its layout and scroll state.
    owned_ptr<TSectionList> copy(new TSectionList(*FDocument));
    // Cleared so that the copy's layout raises no background-change notice.
    copy->BackgroundChangeHandler = nullptr;
    int scrollWidth = 0, positions = 0;
    // Without a window handle there is no canvas, and DoLogic receives null.
    TCanvas* canvas = FPaintPanel->HandleAllocated() ? FPaintPanel->Canvas() : nullptr;
    // The result's width is the scroll width the layout reports, not the requested width.
    const int height = copy->DoLogic(canvas, 0, width, 300, 0, scrollWidth, positions);
    return TSize{scrollWidth, height};
}

// ---- palette

HPALETTE TPageViewer::GetPalette() {
    // Both the control and the panel are invalidated each time the palette is asked for.
    Invalidate();
    InvalidatePanel();
    return ThePalette ? ThePalette : TCustomControl::GetPalette();
}

// The caller gets its own copy, and only in 8-bit colour; otherwise null.
HPALETTE TPageViewer::GetOurPalette() { return ColorBits == 8 ? CopyPalette(ThePalette) : nullptr; }

void TPageViewer::SetOurPalette(HPALETTE palette) {
    if (!palette || ColorBits != 8) return;
    // The copy is made before the old palette is deleted, so a failed copy leaves the current
    // palette in place.
    HPALETTE copy = CopyPalette(palette);
    if (!copy) return;
    if (ThePalette) DeleteObject(ThePalette);
    ThePalette = copy;
    // The global palette follows only while dithering is on.
    if (FDither) SetGlobalPalette(ThePalette);
}

void TPageViewer::SetDither(bool value) {
    // Dithering can only change in 8-bit colour; otherwise the call does nothing.
    if (value == FDither || ColorBits != 8) return;
    FDither = value;
    // Turning dithering off clears the global palette rather than restoring an earlier one.
    SetGlobalPalette(value ? ThePalette : nullptr);
}

// ---- form control events

void TPageViewer::SetOnObjectClick(TObjectScriptEvent handler) {
    FDocument->ObjectClickHandler = ScriptRelay(this, std::move(handler));
}

void TPageViewer::SetOnObjectFocus(TObjectScriptEvent handler) {
    FDocument->ObjectFocusHandler = ScriptRelay(this, std::move(handler));
}

void TPageViewer::SetOnObjectBlur(TObjectScriptEvent handler) {
    FDocument->ObjectBlurHandler = ScriptRelay(this, std::move(handler));
}

void TPageViewer::SetOnObjectChange(TObjectScriptEvent handler) {
    FDocument->ObjectChangeHandler = ScriptRelay(this, std::move(handler));
}

void TPageViewer::SetOnFileBrowse(TFileBrowseEvent handler) {
    if (!handler) {
        FDocument->FileBrowseHandler = nullptr;
        return;
    }
    FDocument->FileBrowseHandler = [this, handler](TObject* control, std::string& fileName) {
        handler(this, control, fileName);
    };
}

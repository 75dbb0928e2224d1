// The frame viewer control: its shared settings, loading, links and targets.
#include "viewer/frame_viewer.h"

#include <algorithm>
#include <climits>

#include "framework/application.h"
#include "framework/forms.h"
#include "framework/streams.h"
#include "framework/strings.h"
#include "framework/sysutils.h"
#include "framework/timer.h"
#include "framework/win.h"
#include "html/html_startup.h"
#include "html/image_cache.h"
#include "html/urls.h"
#include "viewer/document_printing.h"

namespace {

// Posted to the frame viewer: free what was taken out of its frames.
constexpr unsigned kReleaseRetiredMessage = WM_USER + 0x106;

// Drives TRefreshTimer with a window timer created disabled; its tick calls OnTimer only when a
// handler is assigned.
class TWindowRefreshTimer : public TRefreshTimer {
public:
    TWindowRefreshTimer() : FTimer(new TTimer(nullptr)) {
        FTimer->SetEnabled(false);
        FTimer->SetOnTimer([this](TObject* sender) {
            if (OnTimer) OnTimer(sender);
        });
    }
    void Start(unsigned intervalMs) override {
        // Disabling before the new interval is set makes Start restart the count even when the
        // timer is already running.
        FTimer->SetEnabled(false);
        FTimer->SetInterval(intervalMs);
        FTimer->SetEnabled(true);
    }
    void Stop() override { FTimer->SetEnabled(false); }

private:
    owned_ptr<TTimer> FTimer;
};

// Splits at the first `c` only: "a.htm#x#y" gives "a.htm" and "x#y"; with no `c` the whole string
// is the head and the tail is empty.
void SplitAt(const std::string& s, char c, std::string& head, std::string& tail) {
    const size_t at = s.find(c);
    head = s.substr(0, at);
    tail = at == std::string::npos ? std::string() : s.substr(at + 1);
}

// A drive name such as "C:..." or a "\\server" name counts as absolute; "/docs" or "docs\a.htm"
// does not.
bool IsAbsoluteName(const std::string& name) {
    return (name.size() > 1 && name[1] == ':') || (name.size() > 1 && name[0] == '\\' && name[1] == '\\');
}

int gFrameHistorySequence = 0;

}  // namespace

int NextFrameHistorySequence() {
    // Returns the current value and then increments it, going back to 0 when INT_MAX - 1 is
    // reached, so values run from 0 to INT_MAX - 2 and the increment stays in range.
    if (gFrameHistorySequence == INT_MAX - 1) gFrameHistorySequence = 0;
    return gFrameHistorySequence++;
}

// A negative value becomes 0.
void SetFrameHistorySequence(int next) { gFrameHistorySequence = std::max(0, next); }

unsigned RefreshIntervalMs(long long delaySeconds) {
    // The largest interval a window timer takes.
    constexpr long long kMaxTimerMs = 0x7FFFFFFF;
    // Zero or a negative delay gives 1000 ms; 5 seconds gives 5000.
    if (delaySeconds <= 0) return 1000;
    // 2147483 seconds or more is capped at 0x7FFFFFFF ms instead of overflowing the product.
    if (delaySeconds >= kMaxTimerMs / 1000) return static_cast<unsigned>(kMaxTimerMs);
    return static_cast<unsigned>(delaySeconds * 1000);
}

// ---- TFVBase

TFVBase::TFVBase(TComponent* AOwner) : TCustomControl(AOwner) {}

void TFVBase::WndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND) {
        // The frame sets cover the whole client area.
        message.Result = 1;
        return;
    }
    TCustomControl::WndProc(message);
}

void TFVBase::ForEachViewer(const std::function<void(TPageViewer*)>& apply) {
    // The count is taken once; indexes the getter cannot serve return null and are skipped.
    const int count = GetCurViewerCount();
    for (int i = 0; i < count; ++i)
        if (TPageViewer* viewer = GetCurViewer(i)) apply(viewer);
}

// Pushes every stored setting and handler onto one viewer, so a viewer made after a setter call
// still gets the value; the setters below update both the stored field and the current viewers.
void TFVBase::CopySettingsTo(TPageViewer* v) {
    v->SetColor(FDefBackground);
    v->CharSet = FCharSet;
    v->SetViewImages(FViewImages);
    v->SetImageCacheCount(FImageCacheCount);
    v->SetNoSelect(FNoSelect);
    v->DefFontName = FDefFontName;
    v->SetPreFontName(FDefPreFontName);
    v->SetFontSize(FDefFontSize);
    v->DefFontColor = FDefFontColor;
    v->SetHotSpotColor(FDefHotSpotColor);
    v->SetVisitedColor(FDefVisitedLinkColor);
    v->SetActiveColor(FDefOverLinkColor);
    v->SetVisitedMaxCount(FVisitedMaxCount);
    v->SetHistoryMaxCount(FHistoryMaxCount);
    v->SetCursor(FViewerCursor);
    v->PrintMarginLeft = FPrintMarginLeft;
    v->PrintMarginRight = FPrintMarginRight;
    v->PrintMarginTop = FPrintMarginTop;
    v->PrintMarginBottom = FPrintMarginBottom;
    v->SetPrintScale(FPrintScale);
    v->MarginWidth = FMarginWidth;
    v->MarginHeight = FMarginHeight;
    v->OnInclude = OnInclude;
    v->OnSoundRequest = OnSoundRequest;
    v->OnScript = OnScript;
    v->OnLink = OnLink;
    v->OnMeta = FOnMeta;
    v->OnParseBegin = FOnParseBegin;
    v->OnParseEnd = FOnParseEnd;
    v->OnPrintHeader = FOnPrintHeader;
    v->OnPrintFooter = FOnPrintFooter;
    v->OnPrintHTMLHeader = FOnPrintHTMLHeader;
    v->OnPrintHTMLFooter = FOnPrintHTMLFooter;
    v->OnMouseDown = FOnViewerMouseDown;
    v->OnMouseMove = FOnViewerMouseMove;
    v->OnMouseUp = FOnViewerMouseUp;
    v->OnKeyDown = FOnViewerKeyDown;
    v->OnKeyUp = FOnViewerKeyUp;
    v->OnKeyPress = FOnViewerKeyPress;
    v->OnImageClick = FOnImageClick;
    v->OnImageOver = FOnImageOver;
    v->SetOnFileBrowse(FOnFileBrowse);
    v->SetOnObjectClick(FOnObjectClick);
    v->SetOnObjectFocus(FOnObjectFocus);
    v->SetOnObjectBlur(FOnObjectBlur);
    v->SetOnObjectChange(FOnObjectChange);
    v->OnRightClick = FOnRightClick;
    v->OnMouseDouble = FOnMouseDouble;
    v->SetOnPanelCreate(FOnPanelCreate);
    v->SetOnPanelDestroy(FOnPanelDestroy);
    v->SetOnPanelPrint(FOnPanelPrint);
}

void TFVBase::SetOnImageClick(TPageViewer::TImageClickEvent handler) {
    // Hands StoreEvent the field that keeps the handler and a lambda that puts it on one viewer;
    // the other setters that use StoreEvent follow this form.
    StoreEvent(FOnImageClick, std::move(handler), [](TPageViewer* v, const auto& h) { v->OnImageClick = h; });
}

void TFVBase::SetOnImageOver(TPageViewer::TImageOverEvent handler) {
    StoreEvent(FOnImageOver, std::move(handler), [](TPageViewer* v, const auto& h) { v->OnImageOver = h; });
}

void TFVBase::SetOnFileBrowse(TPageViewer::TFileBrowseEvent handler) {
    StoreEvent(FOnFileBrowse, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnFileBrowse(h); });
}

void TFVBase::SetOnObjectClick(TPageViewer::TObjectScriptEvent handler) {
    StoreEvent(FOnObjectClick, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnObjectClick(h); });
}

void TFVBase::SetOnObjectFocus(TPageViewer::TObjectScriptEvent handler) {
    StoreEvent(FOnObjectFocus, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnObjectFocus(h); });
}

void TFVBase::SetOnObjectBlur(TPageViewer::TObjectScriptEvent handler) {
    StoreEvent(FOnObjectBlur, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnObjectBlur(h); });
}

void TFVBase::SetOnObjectChange(TPageViewer::TObjectScriptEvent handler) {
    StoreEvent(FOnObjectChange, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnObjectChange(h); });
}

void TFVBase::SetOnRightClick(TPageViewer::TRightClickEvent handler) {
    StoreEvent(FOnRightClick, std::move(handler), [](TPageViewer* v, const auto& h) { v->OnRightClick = h; });
}

void TFVBase::SetOnMouseDouble(TMouseEvent handler) {
    StoreEvent(FOnMouseDouble, std::move(handler), [](TPageViewer* v, const auto& h) { v->OnMouseDouble = h; });
}

void TFVBase::SetOnPanelCreate(TPageViewer::TPanelCreateEvent handler) {
    StoreEvent(FOnPanelCreate, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnPanelCreate(h); });
}

void TFVBase::SetOnPanelDestroy(TPageViewer::TPanelDestroyEvent handler) {
    StoreEvent(FOnPanelDestroy, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnPanelDestroy(h); });
}

void TFVBase::SetOnPanelPrint(TPageViewer::TPanelPrintEvent handler) {
    StoreEvent(FOnPanelPrint, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnPanelPrint(h); });
}

void TFVBase::SetViewImages(bool value) {
    // Hands Spread the stored field, the new value and how to apply it to one viewer; the setters
    // below that use Spread follow this form.
    Spread(FViewImages, value, [&](TPageViewer* v) { v->SetViewImages(value); });
}

void TFVBase::SetImageCacheCount(int value) {
    // Held to 0..20: 35 becomes 20 and -3 becomes 0; an unchanged value returns before touching
    // the shared cache or the viewers.
    value = std::clamp(value, 0, 20);
    if (value == FImageCacheCount) return;
    FImageCacheCount = value;
    if (TStringBitmapList* cache = SharedImageCache()) cache->SetCacheCount(value);
    ForEachViewer([&](TPageViewer* v) { v->SetImageCacheCount(value); });
}

void TFVBase::SetNoSelect(bool value) {
    Spread(FNoSelect, value, [&](TPageViewer* v) { v->SetNoSelect(value); });
}

void TFVBase::SetPrintMarginLeft(double value) {
    Spread(FPrintMarginLeft, value, [&](TPageViewer* v) { v->PrintMarginLeft = value; });
}

void TFVBase::SetPrintMarginRight(double value) {
    Spread(FPrintMarginRight, value, [&](TPageViewer* v) { v->PrintMarginRight = value; });
}

void TFVBase::SetPrintMarginTop(double value) {
    Spread(FPrintMarginTop, value, [&](TPageViewer* v) { v->PrintMarginTop = value; });
}

void TFVBase::SetPrintMarginBottom(double value) {
    Spread(FPrintMarginBottom, value, [&](TPageViewer* v) { v->PrintMarginBottom = value; });
}

void TFVBase::SetPrintScale(double value) {
    Spread(FPrintScale, value, [&](TPageViewer* v) { v->SetPrintScale(value); });
}

void TFVBase::SetMarginWidth(int value) {
    Spread(FMarginWidth, value, [&](TPageViewer* v) { v->MarginWidth = value; });
}

void TFVBase::SetMarginHeight(int value) {
    Spread(FMarginHeight, value, [&](TPageViewer* v) { v->MarginHeight = value; });
}

void TFVBase::SetDefBackground(TColor value) {
    Spread(FDefBackground, value, [&](TPageViewer* v) { v->SetColor(value); });
}

void TFVBase::SetDefFontName(const std::string& value) {
    Spread(FDefFontName, value, [&](TPageViewer* v) { v->DefFontName = value; });
}

void TFVBase::SetDefPreFontName(const std::string& value) {
    Spread(FDefPreFontName, value, [&](TPageViewer* v) { v->SetPreFontName(value); });
}

void TFVBase::SetDefFontSize(int value) {
    Spread(FDefFontSize, value, [&](TPageViewer* v) { v->SetFontSize(value); });
}

void TFVBase::SetDefFontColor(TColor value) {
    Spread(FDefFontColor, value, [&](TPageViewer* v) { v->DefFontColor = value; });
}

void TFVBase::SetDefHotSpotColor(TColor value) {
    Spread(FDefHotSpotColor, value, [&](TPageViewer* v) { v->SetHotSpotColor(value); });
}

void TFVBase::SetDefVisitedLinkColor(TColor value) {
    Spread(FDefVisitedLinkColor, value, [&](TPageViewer* v) { v->SetVisitedColor(value); });
}

void TFVBase::SetDefOverLinkColor(TColor value) {
    Spread(FDefOverLinkColor, value, [&](TPageViewer* v) { v->SetActiveColor(value); });
}

void TFVBase::SetVisitedMaxCount(int value) {
    // A negative count becomes 0, which the frame viewer's override treats as no visited list at
    // all.
    value = std::max(0, value);
    if (value == FVisitedMaxCount) return;
    FVisitedMaxCount = value;
    ForEachViewer([&](TPageViewer* v) { v->SetVisitedMaxCount(value); });
}

void TFVBase::SetHistoryMaxCount(int value) {
    // A negative count is ignored instead of clamped; each viewer's history is emptied before its
    // new limit is set.
    if (value < 0 || value == FHistoryMaxCount) return;
    FHistoryMaxCount = value;
    ForEachViewer([&](TPageViewer* v) {
        v->ClearHistory();
        v->SetHistoryMaxCount(value);
    });
}

void TFVBase::SetViewerCursor(TCursor value) {
    Spread(FViewerCursor, value, [&](TPageViewer* v) { v->SetCursor(value); });
}

void TFVBase::SetCharSet(uint8_t value) {
    Spread(FCharSet, value, [&](TPageViewer* v) { v->CharSet = value; });
}

void TFVBase::SetOnParseBegin(TParseEvent handler) {
    // These setters assign the field and copy it onto every current viewer directly, so viewers
    // set up earlier by CopySettingsTo see the new handler.
    FOnParseBegin = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnParseBegin = FOnParseBegin; });
}

void TFVBase::SetOnParseEnd(TNotifyEvent handler) {
    FOnParseEnd = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnParseEnd = FOnParseEnd; });
}

void TFVBase::SetOnInclude(TIncludeEvent handler) {
    OnInclude = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnInclude = OnInclude; });
}

void TFVBase::SetOnSoundRequest(TSoundEvent handler) {
    OnSoundRequest = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnSoundRequest = OnSoundRequest; });
}

void TFVBase::SetOnScript(TScriptEvent handler) {
    OnScript = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnScript = OnScript; });
}

void TFVBase::SetOnLink(TLinkEvent handler) {
    OnLink = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnLink = OnLink; });
}

void TFVBase::SetOnPrintHeader(TEvent<TCanvas*, int, int, int, bool&> handler) {
    FOnPrintHeader = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnPrintHeader = FOnPrintHeader; });
}

void TFVBase::SetOnPrintFooter(TEvent<TCanvas*, int, int, int, bool&> handler) {
    FOnPrintFooter = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnPrintFooter = FOnPrintFooter; });
}

void TFVBase::SetOnPrintHTMLHeader(TEvent<TPageViewer*, int, bool, int&, int&, bool&> handler) {
    FOnPrintHTMLHeader = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnPrintHTMLHeader = FOnPrintHTMLHeader; });
}

void TFVBase::SetOnPrintHTMLFooter(TEvent<TPageViewer*, int, bool, int&, int&, bool&> handler) {
    FOnPrintHTMLFooter = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnPrintHTMLFooter = FOnPrintHTMLFooter; });
}

void TFVBase::SetOnViewerMouseDown(TMouseEvent handler) {
    FOnViewerMouseDown = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnMouseDown = FOnViewerMouseDown; });
}

void TFVBase::SetOnViewerMouseMove(TMouseMoveEvent handler) {
    FOnViewerMouseMove = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnMouseMove = FOnViewerMouseMove; });
}

void TFVBase::SetOnViewerMouseUp(TMouseEvent handler) {
    FOnViewerMouseUp = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnMouseUp = FOnViewerMouseUp; });
}

void TFVBase::SetOnViewerKeyDown(TKeyEvent handler) {
    FOnViewerKeyDown = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnKeyDown = FOnViewerKeyDown; });
}

void TFVBase::SetOnViewerKeyUp(TKeyEvent handler) {
    FOnViewerKeyUp = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnKeyUp = FOnViewerKeyUp; });
}

void TFVBase::SetOnViewerKeyPress(TKeyPressEvent handler) {
    FOnViewerKeyPress = std::move(handler);
    ForEachViewer([&](TPageViewer* v) { v->OnKeyPress = FOnViewerKeyPress; });
}

void TFVBase::Print(int fromPage, int toPage) {
    // The commands from here on go to the active viewer only; with none, they do nothing or return
    // 0, false or an empty string.
    if (TPageViewer* v = GetActiveViewer()) v->Print(fromPage, toPage);
}

int TFVBase::NumPrinterPages() {
    TPageViewer* v = GetActiveViewer();
    return v ? v->NumPrinterPages() : 0;
}

void TFVBase::CopyToClipboard() {
    TPageViewer* v = GetActiveViewer();
    // Copies only when something is selected.
    if (v && v->GetSelLength() != 0) v->CopyToClipboard();
}

void TFVBase::SelectAll() {
    if (TPageViewer* v = GetActiveViewer()) v->SelectAll();
}

bool TFVBase::Find(const std::wstring& S, bool caseSensitive) {
    TPageViewer* v = GetActiveViewer();
    return v ? v->Find(S, caseSensitive) : false;
}

bool TFVBase::FindEx(const std::wstring& S, bool caseSensitive, bool reverse) {
    TPageViewer* v = GetActiveViewer();
    return v ? v->FindEx(S, caseSensitive, reverse) : false;
}

std::wstring TFVBase::GetSelText() {
    TPageViewer* v = GetActiveViewer();
    return v ? v->GetSelText() : std::wstring();
}

int TFVBase::GetSelTextBuf(wchar_t* buffer, int bufferSize) {
    TPageViewer* v = GetActiveViewer();
    return v ? v->GetSelTextBuf(buffer, bufferSize) : 0;
}

int TFVBase::GetSelLength() {
    TPageViewer* v = GetActiveViewer();
    return v ? v->GetSelLength() : 0;
}

void TFVBase::SetSelLength(int value) {
    if (TPageViewer* v = GetActiveViewer()) v->SetSelLength(value);
}

int TFVBase::GetSelStart() {
    TPageViewer* v = GetActiveViewer();
    return v ? v->SelStart() : 0;
}

void TFVBase::SetSelStart(int value) {
    if (TPageViewer* v = GetActiveViewer()) v->SetSelStart(value);
}

int TFVBase::GetCaretPos() {
    TPageViewer* v = GetActiveViewer();
    return v ? v->CaretPos() : 0;
}

void TFVBase::SetCaretPos(int value) {
    if (TPageViewer* v = GetActiveViewer()) v->SetCaretPos(value);
}

bool TFVBase::InsertImage(const std::string& source, TMemoryStream* stream) {
    TPageViewer* v = GetActiveViewer();
    return v ? v->InsertImage(source, stream) : false;
}

void TFVBase::SetFocus() {
    TPageViewer* v = GetActiveViewer();
    // Falls back to focusing the control itself when there is no active viewer or it cannot take
    // focus.
    if (v && v->CanFocus()) v->SetFocus();
    else TCustomControl::SetFocus();
}

// ---- TFrameViewer

TFrameViewer::TFrameViewer(TComponent* AOwner) : TFVBase(AOwner) {
    SetBounds(0, 0, 150, 150);
    TabStop = false;
    FrameViewerObject = this;
    FViewerCursor = ThickIBeamCursor;
    // The image cache is made and given its count before the first frame set is created.
    FImageCache = std::make_unique<TStringBitmapList>();
    FImageCache->SetCacheCount(FImageCacheCount);
    FCurFrameSet = NewFrameSet();
}

TFrameViewer::~TFrameViewer() = default;

void TFrameViewer::BeforeDestruction() {
    // The sets and their viewers go before the image cache they share.
    FHistory.clear();
    FCurFrameSet.reset();
    FRetiredSets.clear();
    FRetired.clear();
    TFVBase::BeforeDestruction();
}

std::shared_ptr<TFrameSet> TFrameViewer::NewFrameSet() {
    // Created with no owner and freed by TObjectDeleter when the last shared pointer drops, so the
    // history, FCurFrameSet and FRetiredSets together decide its lifetime.
    std::shared_ptr<TFrameSet> set(new TFrameSet(nullptr, this), TObjectDeleter{});
    set->SetParent(this);
    set->SetAlign(alClient);
    // Drags over the borders between the frames go to the host's handlers too.
    set->OnDragOver = [this](TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept) {
        // Accepts only when the host has a handler, and that handler may still refuse by clearing
        // `accept`.
        accept = static_cast<bool>(FOnDragOver);
        if (accept) FOnDragOver(sender, source, x, y, state, accept);
    };
    set->OnDragDrop = [this](TObject* sender, TObject* source, int x, int y) {
        if (FOnDragDrop) FOnDragDrop(sender, source, x, y);
    };
    return set;
}

std::unique_ptr<TRefreshTimer> TFrameViewer::MakeRefreshTimer() {
    // A factory, when set, replaces the window timer.
    if (RefreshTimerFactory) return RefreshTimerFactory();
    return std::make_unique<TWindowRefreshTimer>();
}

void TFrameViewer::CopySettingsTo(TPageViewer* v) {
    // The base settings come first, then those only the frame viewer keeps.
    TFVBase::CopySettingsTo(v);
    v->SetOptions(PageViewerOptions());
    v->SetServerRoot(FServerRoot);
    v->SetOnImageRequest(FOnImageRequest);
    v->SetOnBitmapRequest(FOnBitmapRequest);
    v->SetOnFormSubmit(FOnFormSubmit);
    v->SetDragDrop(FOnDragDrop);
    v->SetDragOver(FOnDragOver);
    v->OnProgress = FOnProgress;
}

void TFrameViewer::SetOnImageRequest(TPageViewer::TGetImageEvent handler) {
    StoreEvent(FOnImageRequest, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnImageRequest(h); });
}

void TFrameViewer::SetOnBitmapRequest(TPageViewer::TGetBitmapEvent handler) {
    StoreEvent(FOnBitmapRequest, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnBitmapRequest(h); });
}

void TFrameViewer::SetOnFormSubmit(TPageViewer::TFormSubmitEvent handler) {
    StoreEvent(FOnFormSubmit, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetOnFormSubmit(h); });
}

void TFrameViewer::SetOnDragDrop(TPageViewer::TDragDropEvent handler) {
    StoreEvent(FOnDragDrop, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetDragDrop(h); });
}

void TFrameViewer::SetOnDragOver(TPageViewer::TDragOverEvent handler) {
    StoreEvent(FOnDragOver, std::move(handler), [](TPageViewer* v, const auto& h) { v->SetDragOver(h); });
}

void TFrameViewer::SetOnProgress(TPageViewer::ThtProgressEvent handler) {
    StoreEvent(FOnProgress, std::move(handler), [](TPageViewer* v, const auto& h) { v->OnProgress = h; });
}

void TFrameViewer::WndProc(TMessage& message) {
    if (message.Msg == kReleaseRetiredMessage) {
        // The flag is cleared before the release, so a control retired while releasing posts a
        // fresh message.
        FReleasePosted = false;
        ReleaseRetired();
        return;
    }
    TFVBase::WndProc(message);
}

void ReleaseFromFrame(TPageViewer* viewer) {
    if (!viewer) return;
    // Link clicks are swallowed and the other hooks cleared; with no frame owner, FrameOfViewer
    // gives null for this viewer and HotSpotClick ignores it.
    viewer->OnHotSpotClick = [](TObject*, const std::string&, bool& handled) { handled = true; };
    viewer->OnHotSpotCovered = nullptr;
    viewer->OnProcessing = nullptr;
    viewer->OnEnter = nullptr;
    viewer->OnMetaRefresh = nullptr;
    viewer->SetFrameOwner(nullptr);
}

void TFrameViewer::Retire(TControl* control) {
    if (!control) return;
    if (auto* base = dynamic_cast<TFrameBase*>(control)) base->DetachFromMaster();
    if (auto* viewer = dynamic_cast<TPageViewer*>(control)) ReleaseFromFrame(viewer);
    control->SetVisible(false);
    // Taken from its owner so that owner no longer frees it; FRetired holds it until the posted
    // message.
    if (TComponent* owner = control->Owner()) owner->RemoveComponent(control);
    FRetired.emplace_back(control);
    PostRelease();
}

void TFrameViewer::PostRelease() {
    // Keeps at most one message pending; without a window handle nothing is posted, and the flag
    // is set only if posting succeeded.
    if (!FReleasePosted && HandleAllocated())
        FReleasePosted = PostMessageW(Handle(), kReleaseRetiredMessage, 0, 0) != 0;
}

void TFrameViewer::ReleaseRetired() {
    if (PrintJobRunning()) {
        // The job ends inside the printed viewer's call: the release waits
        // for the message after it.
        if (!FReleaseAfterJob)
            AfterPrintJob([this, alive = FLife.Alive] {
                if (!*alive) return;
                FReleaseAfterJob = false;
                PostRelease();
            });
        FReleaseAfterJob = true;
        return;
    }
    std::vector<owned_ptr<TControl>> controls;
    // Moved into locals before freeing, so controls retired while these are destroyed land in the
    // emptied members and wait for the next message; controls go before sets.
    controls.swap(FRetired);
    std::vector<std::shared_ptr<TFrameSet>> sets;
    sets.swap(FRetiredSets);
    controls.clear();
    sets.clear();
}

// ---- the parser's calls

void TFrameViewer::AddFrame(TObject* frameSet, TAttributeList* attributes, const std::string& fileName) {
    // Objects that are not a TSubFrameSet are ignored here and in the three calls below;
    // CreateSubFrameSet then returns null.
    if (auto* set = dynamic_cast<TSubFrameSet*>(frameSet)) set->AddFrameTag(attributes, fileName);
}

TObject* TFrameViewer::CreateSubFrameSet(TObject* frameSet) {
    auto* set = dynamic_cast<TSubFrameSet*>(frameSet);
    return set ? set->CreateSubSet() : nullptr;
}

void TFrameViewer::DoAttributes(TObject* frameSet, TAttributeList* attributes) {
    if (auto* set = dynamic_cast<TSubFrameSet*>(frameSet)) set->DoAttributes(attributes);
}

void TFrameViewer::EndFrameSet(TObject* frameSet) {
    if (auto* set = dynamic_cast<TSubFrameSet*>(frameSet)) set->EndFrameSet();
}

// ---- requests

bool TFrameViewer::RequestEventAssigned() const {
    return OnStringsRequest || OnStreamRequest || OnBufferRequest || OnFileRequest;
}

bool TFrameViewer::TriggerEvent(const std::string& SRC, EventRec& rec) {
    // Within one operation the same SRC, compared exactly, is answered from the kept result, so
    // the request events are asked only once; SetProcessing drops the kept result when an
    // operation starts.
    if (FRequestKept && SRC == FRequestSrc) {
        rec = FRequest;
        return FRequestResult;
    }
    FRequestResult = AskRequestEvents(SRC, FRequest);
    FRequestSrc = SRC;
    FRequestKept = true;
    rec = FRequest;
    return FRequestResult;
}

void TFrameViewer::DoURLRequest(TObject*, const std::string& SRC, TStream*& stream) {
    EventRec rec;
    if (!TriggerEvent(SRC, rec)) return;
    // One stream is reused: each call rewrites it from position 0, and a failed request leaves
    // `stream` as it was.
    if (!FURLStream) FURLStream = std::make_unique<TMemoryStream>();
    FURLStream->Clear();
    if (!rec.AString.empty()) FURLStream->Write(rec.AString.data(), static_cast<int32_t>(rec.AString.size()));
    FURLStream->SetPosition(0);
    stream = FURLStream.get();
}

bool TFrameViewer::AskRequestEvents(const std::string& SRC, EventRec& rec) {
    // Only the first assigned event, in the order strings, stream, buffer, file, is asked; if it
    // yields nothing the result is false even when later events are assigned.
    rec = EventRec{};
    if (OnStringsRequest) {
        TStrings* strings = nullptr;
        OnStringsRequest(this, SRC, strings);
        if (!strings) return false;
        rec.LStyle = 1;
        rec.AString = strings->Text();
        return true;
    }
    if (OnStreamRequest) {
        TStream* stream = nullptr;
        OnStreamRequest(this, SRC, stream);
        if (!stream) return false;
        // The whole stream is read from position 0, whatever position the handler left it at.
        const int64_t size = std::max<int64_t>(0, stream->Size());
        std::string text(static_cast<size_t>(size), '\0');
        stream->SetPosition(0);
        if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
        rec.LStyle = 1;
        rec.AString = std::move(text);
        return true;
    }
    if (OnBufferRequest) {
        const char* buffer = nullptr;
        int size = 0;
        OnBufferRequest(this, SRC, buffer, size);
        // A null buffer or a size below 1 counts as no answer.
        if (!buffer || size < 1) return false;
        rec.LStyle = 1;
        rec.AString.assign(buffer, static_cast<size_t>(size));
        return true;
    }
    if (OnFileRequest) {
        std::string name;
        OnFileRequest(this, SRC, name);
        if (name.empty()) return false;
        // A file answer sets LStyle 0 and NewName; the text answers above set LStyle 1.
        rec.LStyle = 0;
        rec.NewName = name;
        TFileStream stream(name, fmOpenRead | fmShareDenyWrite);
        std::string text(static_cast<size_t>(std::max<int64_t>(0, stream.Size())), '\0');
        if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
        rec.AString = std::move(text);
        return true;
    }
    return false;
}

// ---- loading

void TFrameViewer::SetProcessing(bool value) {
    // Each operation asks the request events afresh.
    if (value && !FProcessing) FRequestKept = false;
    FProcessing = value;
    // Recomputes the combined busy state now that the own flag changed.
    CheckProcessing(this, value);
}

void TFrameViewer::CheckProcessing(TObject*, bool) {
    // Busy when this control or any viewer of the current set is processing; OnProcessing fires
    // only when that combined state changes.
    bool any = FProcessing;
    if (!any && FCurFrameSet)
        for (TPageViewer* v : FCurFrameSet->Viewers)
            if (v->Processing()) {
                any = true;
                break;
            }
    if (any == FAnyProcessing) return;
    FAnyProcessing = any;
    if (OnProcessing) OnProcessing(this, any);
}

void TFrameViewer::RunLoad(const std::function<void()>& body) {
    TProcessingScope processing(this);
    // The processing scope ends whether or not the body throws, and any exception stops here.
    try {
        body();
    } catch (...) {
    }
}

void TFrameViewer::StopSound() {
    if (OnSoundRequest) OnSoundRequest(this, std::string(), 0, true);
}

int TFrameViewer::SingleViewerPosition() const {
    // 0 unless the current set has exactly one viewer.
    if (!FCurFrameSet || FCurFrameSet->Viewers.size() != 1) return 0;
    return FCurFrameSet->Viewers.front()->GetPosition();
}

void TFrameViewer::LoadFromFile(const std::string& name) {
    if (Processing()) return;
    std::string file, anchor;
    SplitAt(name, '#', file, anchor);
    // Only the part before '#' must exist, but the full name with its anchor is loaded:
    // "help.htm#top" checks "help.htm".
    if (!FileExists(file)) throw EfvLoadError(MissingFileMessage(file));
    LoadFromFileInternal(name);
}

void TFrameViewer::Load(const std::string& SRC) {
    // Without any request event assigned, the call does nothing and raises nothing.
    if (Processing() || !RequestEventAssigned()) return;
    LoadFromFileInternal(SRC);
}

void TFrameViewer::ShowFrameSet(const std::shared_ptr<TFrameSet>& set) {
    if (!set || set == FCurFrameSet) return;
    std::shared_ptr<TFrameSet> old = FCurFrameSet;
    const bool redraw = HandleAllocated();
    // Redraw is off while one set replaces the other, then the whole window and its children
    // repaint at once.
    if (redraw) SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    set->SetVisible(true);
    set->BringToFront();
    if (old) {
        old->CancelDrag();
        old->SetVisible(false);
        // Only a set the history keeps is worth emptying; others just go.
        const bool kept = std::any_of(FHistory.begin(), FHistory.end(),
                                      [&](const HistoryItem& item) { return item.Set == old; });
        // A set no history item holds is emptied only while a history limit above 0 is set.
        if (kept || FHistoryMaxCount > 0) old->UnloadFiles();
        // Freed after the current message at the earliest: a link of its
        // viewers may be what brought the new set.
        FRetiredSets.push_back(old);
        PostRelease();
    }
    FCurFrameSet = set;
    if (redraw) {
        SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
        RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

void TFrameViewer::LoadFromFileInternal(const std::string& name) {
    TProcessingScope processing(this);
    std::string file, anchor;
    SplitAt(name, '#', file, anchor);
    StopSound();
    const std::string current = FCurFrameSet ? FCurFrameSet->FCurrentFile : std::string();
    // The same-file test ignores case; a set with no current file never matches.
    const bool sameFile = !current.empty() && SameText(file, current) && FCurFrameSet;
    // Taken before loading, for the history entry of the page being left.
    const int oldPos = SingleViewerPosition();
    if (!sameFile) {
        std::shared_ptr<TFrameSet> old = FCurFrameSet;
        std::shared_ptr<TFrameSet> set = NewFrameSet();
        set->SetVisible(false);
        try {
            set->LoadFromFile(file, anchor);
        } catch (...) {
            // On failure the new set stays hidden and is dropped with `set`, the shown set is
            // kept, and the error goes on to the caller.
            set->SetVisible(false);
            throw;
        }
        ShowFrameSet(set);
        BumpHistory(old, oldPos);
    } else {
        FCurFrameSet->LoadFromFile(file, anchor);
        BumpHistory2(oldPos);
    }
    // Recorded with its anchor, as given.
    AddVisitedLink(name);
    CheckVisitedLinks();
}

void TFrameViewer::LoadTargetFromFile(const std::string& target, const std::string& name) {
    if (Processing()) return;
    if (!FCurFrameSet) return;
    // Targets match frame names regardless of case; an unknown target loads the name into the
    // whole viewer.
    auto found = FCurFrameSet->FrameNames.find(UpperCase(target));
    if (found == FCurFrameSet->FrameNames.end()) {
        LoadFromFile(name);
        return;
    }
    std::string file, anchor;
    SplitAt(name, '#', file, anchor);
    if (!RequestEventAssigned() && !FileExists(file)) throw EfvLoadError(MissingFileMessage(file));
    TProcessingScope processing(this);
    // With request events the file name goes unchanged to them; otherwise it is expanded to a full
    // path.
    found->second->frLoadFromFile(RequestEventAssigned() ? file : ExpandFileName(file), anchor, true, false);
    AddVisitedLink(name);
    CheckVisitedLinks();
}

void TFrameViewer::LoadImageFile(const std::string& name) {
    if (Processing()) return;
    if (!FileExists(name)) throw EfvLoadError(MissingFileMessage(name));
    LoadFromFileInternal(name);
}

void TFrameViewer::Reload() {
    if (Processing() || !FCurFrameSet) return;
    TProcessingScope processing(this);
    // Loops over a copy, so changes to the set's frame list during a reload do not disturb the
    // loop.
    for (TfvFrame* frame : std::vector<TfvFrame*>(FCurFrameSet->AllFrames))
        if (frame->Viewer()) frame->Reload();
    CheckVisitedLinks();
}

void TFrameViewer::Clear() {
    if (Processing()) return;
    // The history is emptied before the blank set is shown, so the old set is not kept for it.
    ClearHistory();
    ShowFrameSet(NewFrameSet());
    FSecondBase.clear();
}

// ---- viewers and targets

int TFrameViewer::GetCurViewerCount() { return FCurFrameSet ? static_cast<int>(FCurFrameSet->Viewers.size()) : 0; }

TPageViewer* TFrameViewer::GetCurViewer(int index) {
    if (!FCurFrameSet || index < 0 || index >= static_cast<int>(FCurFrameSet->Viewers.size())) return nullptr;
    return FCurFrameSet->Viewers[static_cast<size_t>(index)];
}

TPageViewer* TFrameViewer::GetActiveViewer() {
    if (!FCurFrameSet) return nullptr;
    // An explicit active viewer wins; otherwise only a set with a single viewer has one, and
    // several viewers with none chosen give null.
    if (FCurFrameSet->ActiveViewer) return FCurFrameSet->ActiveViewer;
    return FCurFrameSet->Viewers.size() == 1 ? FCurFrameSet->Viewers.front() : nullptr;
}

std::vector<TPageViewer*> TFrameViewer::GetViewers() {
    return FCurFrameSet ? FCurFrameSet->Viewers : std::vector<TPageViewer*>();
}

TPageViewer* TFrameViewer::ViewerFromTarget(const std::string& target) {
    if (!FCurFrameSet) return nullptr;
    auto found = FCurFrameSet->FrameNames.find(UpperCase(target));
    return found == FCurFrameSet->FrameNames.end() ? nullptr : found->second->Viewer();
}

std::string TFrameViewer::GetBase() {
    const std::string base = FCurFrameSet ? FCurFrameSet->Base() : std::string();
    // The set's base wins; the one given to SetBase is used only when the set has none.
    return base.empty() ? FSecondBase : base;
}

void TFrameViewer::SetBase(const std::string& base) { FSecondBase = base; }

std::string TFrameViewer::GetBaseTarget() { return FCurFrameSet ? FCurFrameSet->BaseTarget() : std::string(); }

std::wstring TFrameViewer::GetTitle() { return FCurFrameSet ? FCurFrameSet->FTitle : std::wstring(); }

std::string TFrameViewer::GetCurrentFile() { return FCurFrameSet ? FCurFrameSet->FCurrentFile : std::string(); }

TfvFrame* TFrameViewer::FrameOfViewer(TObject* viewer) const {
    auto* v = dynamic_cast<TPageViewer*>(viewer);
    // Null for anything that is not a page viewer or for a viewer already released from its frame.
    return v ? v->FrameOwner() : nullptr;
}

std::string TFrameViewer::GetActiveTarget() {
    TPageViewer* v = GetActiveViewer();
    if (!v) return std::string();
    // The hovered link's target comes first, then the viewer's base target, then the nearest
    // enclosing set that has one.
    if (!v->HoverTarget().empty()) return v->HoverTarget();
    if (!v->BaseTarget().empty()) return v->BaseTarget();
    TfvFrame* frame = v->FrameOwner();
    for (TSubFrameSet* set = frame ? frame->ParentSet() : nullptr; set; set = set->ParentSet())
        if (!set->BaseTarget().empty()) return set->BaseTarget();
    return std::string();
}

std::string TFrameViewer::GetActiveBase() {
    TPageViewer* v = GetActiveViewer();
    if (!v) return std::string();
    // The viewer's base first, then the nearest enclosing set's.
    if (!v->Base().empty()) return v->Base();
    TfvFrame* frame = v->FrameOwner();
    for (TSubFrameSet* set = frame ? frame->ParentSet() : nullptr; set; set = set->ParentSet())
        if (!set->Base().empty()) return set->Base();
    return std::string();
}

std::string TFrameViewer::HTMLExpandFilename(const std::string& name) {
    std::string result = HTMLServerToDos(Trim(name), FServerRoot);
    // Drive and UNC names are returned after server-root conversion; a base other than "DosPath",
    // in any case, is combined with the name as given.
    if (IsAbsoluteName(result)) return result;
    const std::string base = GetActiveBase();
    if (!base.empty() && !SameText(base, "DosPath")) return HTMLToDos(Combine(::GetBase(base), name));
    if (TPageViewer* v = GetActiveViewer()) return v->HTMLExpandFilename(result);
    // With no viewer, the name is taken relative to the current file's folder.
    return ExtractFilePath(GetCurrentFile()) + result;
}

void TFrameViewer::HotSpotCovered(TObject*, const std::string& url) {
    if (FOnHotSpotTargetCovered) FOnHotSpotTargetCovered(this, GetActiveTarget(), url);
}

void TFrameViewer::HotSpotClick(TObject* sender, const std::string& url, bool& handled) {
    // Every link of a frame is followed here, never by the page viewer itself.
    handled = true;
    if (Processing()) return;
    TfvFrame* frame = FrameOfViewer(sender);
    // Clicks from viewers outside the current set, such as retired ones, are dropped.
    if (!frame || !FCurFrameSet || frame->MasterSet() != FCurFrameSet.get()) return;
    FCurFrameSet->ActiveViewer = frame->Viewer();
    FURL = url;
    FTarget = GetActiveTarget();
    if (FOnHotSpotTargetClick) {
        bool done = false;
        FOnHotSpotTargetClick(this, FTarget, FURL, done);
        // The host may take the click and stop here by setting `done`.
        if (done) return;
    }
    std::string file, anchor, query;
    SplitAt(url, '#', file, anchor);
    std::string plain;
    // "page.htm?q=1#sec" gives file "page.htm?q=1", anchor "sec", plain "page.htm" and query
    // "q=1"; request events get the file with its query, while expansion uses the plain name.
    SplitAt(file, '?', plain, query);
    const bool hasQuery = file.find('?') != std::string::npos;
    const std::string target = UpperCase(Trim(FTarget));
    std::string name;
    if (plain.empty()) name = frame->Source;  // "#anchor" stays in the page
    else name = RequestEventAssigned() ? file : HTMLExpandFilename(plain);
    const std::string visited = anchor.empty() ? name : name + "#" + anchor;
    // A link with a query is also recorded exactly as clicked.
    if (hasQuery) AddVisitedLink(url);

    auto named = FCurFrameSet->FrameNames.find(target);
    const bool known = named != FCurFrameSet->FrameNames.end();
    // A named target no frame carries asks the host for a new window, records the link and loads
    // nothing.
    if (!known && !target.empty() && target != "_TOP" && target != "_PARENT" && target != "_SELF") {
        AddVisitedLink(visited);
        CheckVisitedLinks();
        if (FOnBlankWindowRequest) FOnBlankWindowRequest(this, FTarget, url);
        return;
    }
    TProcessingScope processing(this);
    try {
        if (known) {
            named->second->frLoadFromFile(name, anchor, true, false);
        } else if (target == "_TOP") {
            LoadFromFileInternal(visited);
        } else if (target == "_PARENT") {
            TSubFrameSet* parent = frame->ParentSet();
            TfvFrame* enclosing = parent ? parent->OwnerFrame() : nullptr;
            if (enclosing) enclosing->frLoadFromFile(name, anchor, true, false);
            else LoadFromFileInternal(visited);
        } else if (FCurFrameSet->AllFrames.size() == 1 && !SameText(name, GetCurrentFile())) {
            LoadFromFileInternal(visited);
        } else {
            frame->frLoadFromFile(name, anchor, true, false);
        }
    } catch (...) {
        // A link's failure shows in its frame; nothing leaves the click.
    }
    AddVisitedLink(visited);
    CheckVisitedLinks();
}

// ---- visited links

void TFrameViewer::AddVisitedLink(const std::string& link) {
    if (FVisitedMaxCount <= 0 || link.empty()) return;
    // Kept most recent first; a link already present in any case moves to the front under its new
    // spelling: with [a, b, c], adding "B" gives [B, a, c].
    const std::string key = AnsiUpperCase(link);
    auto found = std::find_if(FVisited.begin(), FVisited.end(),
                              [&](const std::string& entry) { return AnsiUpperCase(entry) == key; });
    if (found != FVisited.end()) {
        // Already first: nothing changes.
        if (found == FVisited.begin()) return;
        FVisited.erase(found);
    }
    FVisited.insert(FVisited.begin(), link);
    // The oldest entries beyond the limit are dropped.
    if (FVisited.size() > static_cast<size_t>(FVisitedMaxCount)) FVisited.resize(static_cast<size_t>(FVisitedMaxCount));
}

void TFrameViewer::CheckVisitedLinks() {
    if (FVisitedMaxCount <= 0 || FVisited.empty() || !FCurFrameSet) return;
    // Every viewer of the current set marks its links against the whole list.
    for (TPageViewer* v : FCurFrameSet->Viewers) v->MarkVisitedLinks(FVisited);
}

void TFrameViewer::SetVisitedMaxCount(int value) {
    value = std::max(0, value);
    if (value == FVisitedMaxCount) return;
    // The base updates the viewers; this list is then emptied at 0 or cut to the newest `value`
    // entries.
    TFVBase::SetVisitedMaxCount(value);
    if (value == 0) FVisited.clear();
    else if (FVisited.size() > static_cast<size_t>(value)) FVisited.resize(static_cast<size_t>(value));
}

// ---- options

TPageViewerOptions TFrameViewer::PageViewerOptions() const {
    TPageViewerOptions options = 0;
    // Only these six options pass to the page viewers; fvNoBorder and fvNoFocusRect act on borders
    // through SetOptions and FrameBorderStyle instead.
    const std::pair<fvOptionEnum, htOptionEnum> map[] = {
        {fvOverLinksActive, htOverLinksActive},          {fvNoLinkUnderline, htNoLinkUnderline},
        {fvPrintTableBackground, htPrintTableBackground}, {fvPrintBackground, htPrintBackground},
        {fvPrintMonochromeBlack, htPrintMonochromeBlack}, {fvShowVScroll, htShowVScroll},
    };
    for (const auto& [fv, ht] : map)
        if (FOptions & FvOption(fv)) options |= HtOption(ht);
    return options;
}

void TFrameViewer::SetOptions(TFrameViewerOptions options) {
    if (options == FOptions) return;
    FOptions = options;
    if (FCurFrameSet) {
        const bool border = !(options & FvOption(fvNoBorder));
        // The bevel is lowered unless fvNoBorder is set.
        FCurFrameSet->SetBevelOuter(border ? bvLowered : bvNone);
    }
    const THTMLBorderStyle border = FrameBorderStyle(FCurFrameSet ? FCurFrameSet->BorderSize() : 0);
    ForEachViewer([&](TPageViewer* v) {
        v->SetOptions(PageViewerOptions());
        v->SetBorderStyle(border);
    });
}

THTMLBorderStyle TFrameViewer::FrameBorderStyle(int setBorderSize) const {
    // A set border size of 0, or either fvNoBorder or fvNoFocusRect, gives no border; otherwise
    // focused.
    if (setBorderSize == 0 || (FOptions & (FvOption(fvNoBorder) | FvOption(fvNoFocusRect)))) return htNone;
    return htFocused;
}

void TFrameViewer::SetServerRoot(const std::string& value) {
    FServerRoot = Trim(value);
    while (!FServerRoot.empty() && (FServerRoot.back() == '\\' || FServerRoot.back() == '/')) FServerRoot.pop_back();
    ForEachViewer([&](TPageViewer* v) { v->SetServerRoot(FServerRoot); });
}

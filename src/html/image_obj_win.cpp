// The pictures and windows of images and panels: fetching through the
// document, GIF animation and hover frames, drawing on screen and on print
// copies, and the host's panel windows.
#include "html/image_obj.h"

#include <algorithm>
#include <cctype>

#include "framework/bitmap.h"
#include "framework/cp1251.h"
#include "framework/streams.h"
#include "framework/sysutils.h"
#include "html/font_obj.h"
#include "html/text_measure.h"

#ifdef _WIN32

#include "framework/extctrls.h"
#include "framework/gdi_handles.h"
#include "framework/win.h"
#include "html/draw_helpers.h"
#include "html/html_startup.h"
#include "html/text_measure_gdi.h"
#include "images/engine_palette.h"
#include "images/gif_image.h"

namespace {

// The key under which pending sources are listed: the name upper-cased, then trimmed, so "a.gif "
// and "A.GIF" give the same key.
std::string CacheKey(const std::string& name) { return Trim(UpperCase(name)); }

TGIFImage* AsGif(TPersistent* p) { return dynamic_cast<TGIFImage*>(p); }

// Removes every occurrence of the item, so an object listed twice still leaves the list
// completely.
void Erase(std::vector<TAnimatedImage*>& list, TAnimatedImage* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Adds the item only when it is not already listed, so repeated fetches, inserts or hovers never
// list one image twice.
void Join(std::vector<TAnimatedImage*>& list, TAnimatedImage* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The placeholder font from the shared cache; null when the canvas's measurer has none.
TPlatformFont PlaceholderHandle(TCanvas* canvas) {
    // Only a table measurer can give a cached font handle; for any other measurer the result is
    // empty, and Draw then leaves the context's current font in place for the ALT text.
    auto* table = dynamic_cast<TTableMeasurer*>(&MeasurerFor(canvas));
    return table ? PlatformFont(*table, table->Font(PlaceholderFont())) : TPlatformFont();
}

}  // namespace

TGIFImage* TImageObj::Gif() const { return AsGif(Picture); }

// Placeholder means no picture, the error picture or the default (waiting) picture; Draw then
// frames the box and shows the ALT text instead of a real image.
bool TImageObj::IsPlaceholderPicture() const {
    return !Picture || Picture == ErrorBitMap || Picture == DefBitMap;
}

bool TImageObj::IsErrorPicture() const { return Picture && Picture == ErrorBitMap; }

// A null Picture is measured as the default picture; a picture that is neither a GIF nor a
// TGraphic reports 0 x 0.
void TImageObj::PictureSize(int& width, int& height) const {
    width = height = 0;
    TPersistent* p = Picture ? Picture : DefBitMap;
    if (auto* gif = AsGif(p)) {
        width = gif->Width();
        height = gif->Height();
    } else if (auto* graphic = dynamic_cast<TGraphic*>(p)) {
        width = graphic->Width();
        height = graphic->Height();
    }
}

void TImageObj::FetchPicture() {
    // Without a document there is nowhere to fetch from, and Picture stays as it was.
    if (!Document) return;
    // The name is expanded at most once; Expanded keeps a later fetch from expanding an already
    // full name again. Without either hook the host expands it as a file name; with a hook, the
    // document's NameExpander is used if it has one.
    if (!Expanded && !SrcName.empty()) {
        if (!Document->GetBitmapHook && !Document->GetImageHook) {
            if (Document->Host) SrcName = Document->Host->ExpandFileName(SrcName);
        } else if (Document->NameExpander) {
            SrcName = Document->NameExpander(SrcName);
        }
        Expanded = true;
    }
    const std::string key = CacheKey(SrcName);
    bool pending = false;
    // If another object already waits for the same source, the document is not asked again; this
    // object simply waits as well.
    for (auto& [name, object] : Document->PendingImages) pending |= name == key;
    TPersistent* image = nullptr;
    if (!pending) {
        bool fromCache = false, delay = false;
        TBitmap* mask = nullptr;
        // GetTheBitmap fills the mask and says whether the picture came from the cache and whether
        // it will arrive later (delay).
        image = Document->GetTheBitmap(SrcName, TranspKind, mask, fromCache, delay);
        Waiting = delay;
        if (image) {
            PictureMask = mask;
            if (auto* gif = AsGif(image)) {
                // A GIF taken from the cache is copied, and PrivateGif records that the copy
                // belongs to this object.
                if (fromCache) {
                    image = new TGIFImage(*gif);
                    PrivateGif = true;
                }
                Picture = CachedPicture = image;
                // Hover GIFs stay still and their frame is chosen by SetHover; other GIFs join the
                // document's animation list.
                if (HoverImages) static_cast<TGIFImage*>(image)->SetAnimate(false);
                else Join(Document->AnimatedImages, this);
            } else {
                Picture = CachedPicture = image;
            }
            // A picture that came neither from nor into a cache is owned here, and CachedPicture
            // is cleared so it is not treated as a cache entry.
            if (!fromCache && !Document->CachedImages) {
                // Without a cache the object is the picture's only holder.
                OwnsPicture = true;
                CachedPicture = nullptr;
            }
        }
    } else {
        Waiting = true;
    }
    int w = 0, h = 0;
    // A 0 x 0 result means the picture has no usable pixels, so it is dropped below.
    if (Picture) PictureSize(w, h);
    if (Picture && (w <= 0 || h <= 0)) {
        // A picture without pixels shows the error picture; the cache keeps it.
        ForgetImageLists();
        Picture = nullptr;
    }
    // A delayed source shows the default picture until InsertImage replaces it. The (key, object)
    // pair is added once, so refetching does not duplicate the entry.
    if (!Picture && Waiting) {
        Picture = DefBitMap;
        // Every object waiting for the source is listed, not only the first.
        const std::pair<std::string, TObject*> entry{key, this};
        auto& waiting = Document->PendingImages;
        if (std::find(waiting.begin(), waiting.end(), entry) == waiting.end()) waiting.push_back(entry);
    } else if (!Picture) {
        // Otherwise the fetch failed: the error picture is drawn with its own mask, transparent by
        // its lower-left corner colour.
        Picture = ErrorBitMap;
        PictureMask = ErrorBitmapMask;
        TranspKind = LLCorner;
    }
}

void TImageObj::ForgetImageLists() {
    if (Document) Erase(Document->AnimatedImages, this);
}

void TImageObj::HoldPictureOf(const TImageObj& source) {
    // The clone shares the cached picture. A private GIF is copied once more, so that each object
    // frees its own copy; Picture follows the copy when the source's Picture was the cached one.
    CachedPicture = source.CachedPicture;
    if (source.PrivateGif && source.CachedPicture) {
        CachedPicture = new TGIFImage(*AsGif(source.CachedPicture));
        PrivateGif = true;
        if (source.Picture == source.CachedPicture) Picture = CachedPicture;
    }
    // One more use is counted in the cache so that freeing the source first does not free the
    // picture this clone still shows.
    if (!SrcName.empty() && CachedPicture && Document->CachedImages)
        Document->CachedImages->IncUsage(UpperCase(Trim(SrcName)));
    // A picture the source owns apart from the cache is deep-copied, GIF or bitmap, together with
    // its mask. The owned_ptr holders free a half-made copy if copying throws.
    if (source.OwnsPicture && source.Picture && source.Picture != source.CachedPicture) {
        owned_ptr<TPersistent> picture;
        if (TGIFImage* gif = AsGif(source.Picture)) {
            picture.reset(new TGIFImage(*gif));
        } else if (auto* bitmap = dynamic_cast<TBitmap*>(source.Picture)) {
            picture.reset(new TBitmap);
            picture->Assign(bitmap);
        }
        owned_ptr<TBitmap> mask;
        if (picture && source.PictureMask) {
            mask.reset(new TBitmap);
            mask->Assign(source.PictureMask);
        }
        if (picture) {
            Picture = picture.release();
            PictureMask = mask.release();
            OwnsPicture = true;
        } else {
            // A picture of another kind cannot be copied: the copy shows the
            // error picture rather than point at what is not its own.
            Picture = ErrorBitMap;
            PictureMask = ErrorBitmapMask;
            TranspKind = LLCorner;
        }
    }
}

bool TImageObj::InsertImage(const std::string& upperName, bool error, bool& reformat) {
    reformat = false;
    // Only an object still showing the default (waiting) picture takes the arrival; any other
    // object returns false and is left untouched.
    if (Picture != DefBitMap) return false;
    if (error) {
        Picture = ErrorBitMap;
        PictureMask = ErrorBitmapMask;
        TranspKind = LLCorner;
    } else {
        bool fromCache = false, delay = false;
        TBitmap* mask = nullptr;
        TPersistent* image = Document->GetTheBitmap(upperName, TranspKind, mask, fromCache, delay);
        // When the document gives no picture, the call still counts as taken, but the default
        // picture stays.
        if (!image) return true;
        PictureMask = mask;
        if (auto* gif = AsGif(image)) {
            // As in FetchPicture, a cached GIF is copied for this object alone and marked
            // PrivateGif.
            if (fromCache) {
                image = gif = new TGIFImage(*gif);
                PrivateGif = true;
            }
            if (HoverImages) {
                gif->SetAnimate(false);
            } else {
                Join(Document->AnimatedImages, this);
                gif->SetAnimate(true);
                // Starts the host's animation timer with a 40 ms interval so that the new GIF
                // advances.
                if (Document->Host) Document->Host->SetAnimationTimer(true, 40);
            }
        }
        Picture = image;
        CachedPicture = Picture;
    }
    Waiting = false;
    // A size given in the markup keeps the box as it is, so only an unfixed size asks for a new
    // layout.
    reformat = !SizeFixed;
    return true;
}

void TImageObj::ReplaceImage(TStream* newImage) {
    if (!newImage) return;
    TMemoryStream copy;
    try {
        // The whole stream is copied first (a count of 0 copies from the start); if copying
        // throws, the old picture is kept.
        copy.CopyFrom(newImage, 0);
    } catch (...) {
        return;
    }
    TranspKind = NotTransp;
    TBitmap* mask = nullptr;
    TPersistent* image = DecodeStream(&copy, TranspKind, mask, false);
    // A stream that does not decode leaves the old picture and its state unchanged.
    if (!image) return;
    // The old picture leaves the animation list before it is freed.
    ForgetImageLists();
    // Only a picture this object owns apart from the cache is freed; a cached picture belongs to
    // the cache.
    if (OwnsPicture && Picture != CachedPicture) {
        delete Picture;
        delete PictureMask;
    }
    OwnsPicture = true;
    // The scaled copy was made from the old picture; clearing it makes GetBitmap build one from
    // the new picture.
    ScaledCopy.reset();
    Picture = image;
    PictureMask = mask;
    if (auto* gif = AsGif(image)) {
        if (HoverImages) {
            gif->SetAnimate(false);
            // A hover GIF stops and returns to the off state, so the next SetHover call picks the
            // frame again.
            HoverState = hvOff;
        } else {
            gif->SetAnimate(true);
            Join(Document->AnimatedImages, this);
        }
    }
    // Every pending entry of this object is removed, since the picture it waited for has been
    // replaced.
    if (Waiting) {
        auto& pending = Document->PendingImages;
        pending.erase(std::remove_if(pending.begin(), pending.end(), [&](auto& e) { return e.second == this; }),
                      pending.end());
        Waiting = false;
    }
    if (Document->Host) Document->Host->InvalidatePanel();
}

void TImageObj::SetHover(HoverType value) {
    TGIFImage* gif = Gif();
    // Ignored unless the image has hover pictures, its picture is a GIF, and the state actually
    // changes.
    if (!HoverImages || !gif || value == HoverState) return;
    if (value != hvOff) {
        // Frames are numbered from 1. With two frames, both over states show frame 2. With three,
        // hvOverDown shows frame 3 and hvOverUp frame 2. With any other count, the GIF animates
        // while the pointer is over it.
        if (gif->NumFrames() == 2) {
            gif->SetCurrentFrame(2);
        } else if (gif->NumFrames() == 3) {
            gif->SetCurrentFrame(value == hvOverDown ? 3 : 2);
        } else {
            gif->SetAnimate(true);
            Join(Document->AnimatedImages, this);
        }
    } else {
        // Leaving the image stops the animation. A GIF of up to three frames returns to frame 1; a
        // longer one stays at its current frame.
        gif->SetAnimate(false);
        if (gif->NumFrames() <= 3) gif->SetCurrentFrame(1);
        ForgetImageLists();
    }
    HoverState = value;
    if (Document->Host) Document->Host->InvalidatePanel();
}

TBitmap* TImageObj::GetBitmap() {
    // The error picture yields no bitmap; a GIF gives the masked bitmap of its current frame.
    if (Picture == ErrorBitMap) return nullptr;
    if (TGIFImage* gif = Gif()) return gif->GetMaskedBitmap();
    if (auto* bitmap = dynamic_cast<TBitmap*>(Picture)) {
        // The copy is made once and kept until ReplaceImage clears it. On an 8-bit display it is
        // given a copy of the shared palette.
        if (!ScaledCopy) {
            ScaledCopy = std::make_unique<TBitmap>();
            ScaledCopy->Assign(bitmap);
            if (ColorBits == 8 && ThePalette) ScaledCopy->SetPalette(CopyPalette(ThePalette));
        }
        return ScaledCopy.get();
    }
    return nullptr;
}

void TImageObj::SetAnimate(bool animate) {
    if (TGIFImage* gif = Gif()) gif->SetAnimate(animate);
}

void TImageObj::CheckTime() {
    TGIFImage* gif = Gif();
    if (!gif) return;
    // The GIF is handed the paint panel so it can repaint itself there. Without a panel, a frame
    // change makes the host invalidate its panel so the new frame gets drawn.
    TWinControl* panel = Document && Document->Host ? Document->Host->PaintPanel() : nullptr;
    const int frame = gif->CurrentFrame();
    gif->CheckTime(panel);
    if (gif->CurrentFrame() != frame && !panel && Document && Document->Host) Document->Host->InvalidatePanel();
}

void TImageObj::Draw(TCanvas* Canvas, int X, int TopY, int YBaseline, TFontObj* FO) {
    if (!Canvas) return;
    // TopY and YBaseline are document coordinates; subtracting the scroll offset gives window
    // coordinates for drawing.
    const int scrollY = Document ? Document->ScrollY : 0;
    TopY -= scrollY;
    YBaseline -= scrollY;
    const bool placeholder = (Document && !Document->DisplayImages) || IsPlaceholderPicture();
    HDC dc = Canvas->Handle();
    // Kept until the context is restored.
    const TPlatformFont font = PlaceholderHandle(Canvas);
    // Saving the context lets RestoreDC at the end undo the font, background mode, text alignment
    // and colours set here, all in one step.
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    if (font) SelectObject(dc, font.get());
    PaintX = X;
    PaintY = BoxTop(TopY, YBaseline, FO);
    // With a border, the picture moves one pixel right and down, and the border rectangle below is
    // drawn from the original corner.
    if (HasBorder) {
        ++PaintX;
        ++PaintY;
    }
    Painted = true;
    try {
        // A placeholder box with a side of 23 pixels or less gets no icon, only its frame and
        // text. A larger one gets the icon inset by 4 pixels, and its ALT text starts 24 pixels
        // in, to the right of the icon.
        if (!(placeholder && (BoxWidth <= 23 || BoxHeight <= 23))) {
            if (placeholder)
                DoDraw(Canvas, PaintX + 4, PictureMask, Picture ? Picture : DefBitMap, PaintY + 4);
            else
                DoDraw(Canvas, PaintX, PictureMask, Picture, PaintY);
        }
    } catch (...) {
    }
    const int y = PaintY;
    // PaintY goes back to document coordinates for hit testing, while y keeps the window
    // coordinate for the rest of the drawing.
    PaintY += scrollY;
    // The link frame and the ALT text take the font's colour as RGB; without a font they are
    // black.
    const COLORREF linkColor = FO ? static_cast<COLORREF>(ColorToRGB(FO->FontColor)) & 0xFFFFFF : 0;
    if (placeholder && !AltText.empty()) {
        SetTextColor(dc, linkColor);
        // The text section leaves baseline alignment on the context, and the
        // caption would then sit above its box, clipped away.
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        RECT r{PaintX + 24, y + 2, PaintX + PicWidth - 2, y + PicHeight - 2};
        const std::wstring text = AnsiToWide(AltText);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
    }
    if (placeholder && !HasBorder) {
        RaisedRect(FrameLookOf(Document), Canvas, PaintX, y, PaintX + PicWidth - 1, y + PicHeight - 1, false, 1);
    }
    if (HasBorder) {
        TPenHandle pen(CreatePen(PS_SOLID, 1, linkColor));
        HGDIOBJ oldPen = SelectObject(dc, pen.get());
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // Rectangle excludes its right and bottom edges, so the border covers exactly BoxWidth x
        // BoxHeight pixels from the corner before the one-pixel shift.
        Rectangle(dc, PaintX - 1, y - 1, PaintX - 1 + BoxWidth, y - 1 + BoxHeight);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
    if (ControlFocused || (FO && FO->Focused)) {
        SetTextColor(dc, 0);
        SetBkColor(dc, RGB(255, 255, 255));
        // The focus frame lies 2 pixels outside the picture on every side.
        RECT r{PaintX - 2, y - 2, PaintX + PicWidth + 2, y + PicHeight + 2};
        DrawFocusRect(dc, &r);
    }
    RestoreDC(dc, saved);
}

void TImageObj::DoDraw(TCanvas* Canvas, int X, TBitmap* mask, TPersistent* picture, int Y) {
    const bool printCopy = Document && Document->PrintCopyFlag;
    // The error and default pictures are drawn at their own size, never stretched to PicWidth x
    // PicHeight.
    const bool special = picture == ErrorBitMap || picture == DefBitMap;
    if (auto* gif = AsGif(picture)) {
        // On screen a GIF draws its current frame itself. A print copy instead prints that frame
        // as a bitmap, with the GIF's own mask when the GIF is transparent.
        if (!printCopy) {
            gif->Visible = true;
            gif->Draw(Canvas, CellRef, this, X, Y, PicWidth, PicHeight);
            return;
        }
        picture = gif->GetMaskedBitmap();
        if (gif->IsTransparent()) {
            mask = gif->GetMask();
            TranspKind = TGif;
        }
    }
    auto* bitmap = dynamic_cast<TBitmap*>(picture);
    if (!bitmap || bitmap->Empty()) return;
    const int w = special ? bitmap->Width() : PicWidth;
    const int h = special ? bitmap->Height() : PicHeight;
    // A mask is used when the picture is transparent, or always for the error picture.
    const bool masked = mask && (TranspKind != NotTransp || picture == ErrorBitMap);
    if (printCopy) {
        if (masked)
            PrintTransparentBitmap3(Canvas, X, Y, w, h, bitmap, mask, 0, bitmap->Height());
        else
            PrintBitmap(Canvas, X, Y, w, h, bitmap->Handle());
        return;
    }
    HDC dc = Canvas->Handle();
    if (masked) {
        FinishTransparentBitmap(dc, bitmap, mask, X, Y, w, h);
    } else if (special) {
        BitBlt(dc, X, Y, w, h, bitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, X, Y, w, h, bitmap->Canvas()->Handle(), 0, 0, bitmap->Width(), bitmap->Height(), SRCCOPY);
    }
}

// ---- panels

void ThvPanel::CreateParams(TCreateParams& params) {
    TPanel::CreateParams(params);
    // Adds the single window border and removes the sunken client edge, giving a flat frame.
    params.Style |= WS_BORDER;
    params.ExStyle &= ~static_cast<uint32_t>(WS_EX_CLIENTEDGE);
}

namespace {

// A component name: a letter or underscore, then letters, digits and underscores.
bool IsComponentName(const std::string& name) {
    // For example, "my_panel1" passes, while "1panel" and "my-panel" fail; a failing name leaves
    // the window unnamed.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

void ThvPanel::SetVisible(bool value) {
    // Returns early only when both the recorded value and the window's visibility already match
    // the request.
    if (value == PanelShown && value == Visible()) return;
    PanelShown = value;
    TPanel::SetVisible(value);
}

TPanelObj::TPanelObj(TSectionList* document, TObject*, int position, TAttributeList* L) : Document(document) {
    Placement = ABottom;
    Pos = position;
    // A value of -1 marks HSPACE as not given. HSPACE and VSPACE take the absolute value, capped
    // at 40, so "-7" gives 7 and "100" gives 40.
    int hSpace = -1;
    bool pixelWidth = false;
    for (int i = 0; L && i < L->Count(); ++i) {
        TAttribute* a = L->Attribute(i);
        switch (a->Sym) {
            case NameSy: PanelName = a->Text; break;
            case SrcSy: Src = a->Text; break;
            case AltSy: AltText = a->Text; break;
            case AlignSy: {
                const std::string v = UpperCase(Trim(a->Text));
                // Alignments other than these four keep the default ABottom.
                if (v == "TOP") Placement = ATop;
                else if (v == "MIDDLE" || v == "ABSMIDDLE") Placement = AMiddle;
                else if (v == "LEFT") Placement = ALeft;
                else if (v == "RIGHT") Placement = ARight;
                break;
            }
            case WidthSy:
                if (a->Text.find('%') != std::string::npos) {
                    // A percentage is clamped to 1..100, so "150%" becomes 100. A pixel width is
                    // clamped to 0..32767.
                    GivenWidth = std::clamp(a->Number, 1, 100);
                    WidthInPercent = true;
                } else {
                    GivenWidth = std::clamp(a->Number, 0, kMaxImageBoxSide);
                    pixelWidth = true;
                }
                break;
            case HeightSy:
                if (a->Text.find('%') != std::string::npos) {
                    GivenHeight = std::clamp(a->Number, 1, 100);
                    HeightInPercent = true;
                } else {
                    GivenHeight = std::clamp(a->Number, 1, kMaxImageBoxSide);
                }
                break;
            case TypeSy: TypeName = a->Text; break;
            case HSpaceSy: hSpace = std::min(std::abs(a->Number), 40); break;
            case VSpaceSy: SpaceTop = SpaceBottom = std::min(std::abs(a->Number), 40); break;
            default: break;
        }
    }
    // Without HSPACE, a floating panel gets 3 pixels on each side and an inline panel gets none.
    SpaceLeft = SpaceRight = hSpace >= 0 ? hSpace : IsFloating() ? 3 : 0;
    // A window is made only when the host has a paint panel to parent it.
    TWinControl* parent = Document && Document->Host ? Document->Host->PaintPanel() : nullptr;
    if (parent) {
        try {
            PanelWindow = new ThvPanel(nullptr);
            // The window starts far off-screen until the first Draw moves it into place. It is the
            // given pixel width, or 30, wide and 20 high.
            PanelWindow->SetBounds(-4000, -4000, pixelWidth ? GivenWidth : 30, 20);
            PanelWindow->SetBevelOuter(bvNone);
            PanelWindow->SetColor(clWhite);
            // The host fills the panel; the page's font is not the panel's.
            PanelWindow->SetParentFont(false);
            if (IsComponentName(PanelName)) PanelWindow->SetName(PanelName);
            PanelWindow->SetCaption("");
            PanelWindow->SetParent(parent);
        } catch (...) {
            // If any step throws, the half-made window is freed and the panel goes on without one.
            TObject::Free(PanelWindow);
            PanelWindow = nullptr;
        }
    }
    // The host fills a window; without one (no paint panel) it is not asked.
    if (PanelWindow && Document && Document->OnPanelCreate)
        Document->OnPanelCreate(PanelName, TypeName, Src, PanelWindow);
    if (PanelWindow) {
        // The natural size is read after the host's create handler, which may have resized the
        // window.
        NaturalWidth = PanelWindow->Width();
        NaturalHeight = PanelWindow->Height();
    } else if (pixelWidth) {
        NaturalWidth = GivenWidth;
    }
    // Every panel, with or without a window, is registered in the document's PanelItems.
    if (Document) Document->PanelItems.push_back(this);
}

// A print copy has no window. It records the source's window, and takes the colour and shown state
// from that window as they are when the copy is made.
TPanelObj::TPanelObj(TSectionList* document, const TPanelObj& source)
    : TFloatingObj(source),
      Document(document),
      NaturalWidth(source.NaturalWidth),
      NaturalHeight(source.NaturalHeight),
      PanelOfSource(source.PanelWindow),
      IsPrintCopy(true),
      Src(source.Src),
      TypeName(source.TypeName),
      PanelName(source.PanelName),
      PanelColor(source.PanelWindow ? source.PanelWindow->Color() : source.PanelColor),
      PanelVisible(source.PanelWindow ? source.PanelWindow->PanelShown : source.PanelVisible) {
    GivenWidth = source.GivenWidth;
    GivenHeight = source.GivenHeight;
    WidthInPercent = source.WidthInPercent;
    HeightInPercent = source.HeightInPercent;
    AltText = source.AltText;
    // The print handler comes from the source document, since the copy prints the source's panel.
    if (source.Document) PrintHandler = source.Document->OnPanelPrint;
}

TPanelObj::~TPanelObj() {
    // The panel leaves the document first. Only a panel with its own window tells the host, and a
    // throwing handler is swallowed so that the window is still freed.
    if (Document) Document->ForgetImage(this);
    if (!IsPrintCopy && Document && Document->OnPanelDestroy) {
        try {
            Document->OnPanelDestroy(PanelWindow);
        } catch (...) {
        }
    }
    TObject::Free(PanelWindow);
}

TFloatingObj* TPanelObj::Clone(TSectionList* document) const { return new TPanelObj(document, *this); }

void TPanelObj::DrawLogic(TSectionList*, TCanvas*, TFontObj*, int AvailableWidth, int AvailableHeight) {
    // Computes a * b / c in 64 bits and clamps the result to 0..32767. A zero divisor gives 0.
    auto mulDiv = [](int64_t a, int64_t b, int64_t c) {
        return c == 0 ? 0 : static_cast<int>(std::clamp<int64_t>(a * b / c, 0, kMaxImageBoxSide));
    };
    const int64_t w = NaturalWidth, h = NaturalHeight;
    int pw, ph;
    // Percentages are taken of the available space, and a missing side keeps the natural aspect
    // ratio. With a natural size of 30 x 20, WIDTH=50% in 600 pixels gives 300 x 200, and WIDTH=60
    // alone gives 60 x 40.
    if (WidthInPercent) {
        pw = mulDiv(std::max(AvailableWidth, 0), GivenWidth, 100);
        ph = GivenHeight == 0 ? mulDiv(pw, h, w)
             : HeightInPercent ? mulDiv(std::max(AvailableHeight, 0), GivenHeight, 100)
                               : GivenHeight;
    } else if (HeightInPercent) {
        ph = mulDiv(std::max(AvailableHeight, 0), GivenHeight, 100);
        pw = GivenWidth > 0 ? GivenWidth : mulDiv(ph, w, h);
    } else if (GivenHeight > 0 && GivenWidth > 0) {
        ph = GivenHeight;
        pw = GivenWidth;
    } else if (GivenHeight > 0) {
        ph = GivenHeight;
        pw = mulDiv(GivenHeight, w, h);
    } else if (GivenWidth > 0) {
        pw = GivenWidth;
        ph = mulDiv(GivenWidth, h, w);
    } else {
        pw = static_cast<int>(w);
        ph = static_cast<int>(h);
    }
    BoxWidth = pw;
    BoxHeight = ph;
    // The window is resized only when its size differs; a print copy never touches the source's
    // window.
    if (PanelWindow && !IsPrintCopy && (PanelWindow->Width() != pw || PanelWindow->Height() != ph))
        PanelWindow->SetBounds(PanelWindow->Left(), PanelWindow->Top(), pw, ph);
}

void TPanelObj::Draw(TCanvas* Canvas, int X, int TopY, int YBaseline, TFontObj*) {
    const int scrollY = Document ? Document->ScrollY : 0;
    // Top-aligned and floating panels sit SpaceTop below the line top. Every other placement,
    // middle included, puts the panel's bottom SpaceBottom above the baseline.
    const int y = (Placement == ATop || IsFloating() ? TopY + SpaceTop : YBaseline - BoxHeight - SpaceBottom) - scrollY;
    PaintX = X;
    PaintY = y + scrollY;
    Painted = true;
    if (!IsPrintCopy) {
        // On screen the window shows itself; it moves only when it must.
        if (PanelWindow) {
            // The window moves to window coordinates (y already has the scroll removed), and only
            // when it is not already there.
            if (PanelWindow->Left() != X || PanelWindow->Top() != y) PanelWindow->SetBounds(X, y, BoxWidth, BoxHeight);
            PanelWindow->SetVisible(true);
        }
        return;
    }
    if (!PanelVisible || !Canvas) return;
    HDC dc = Canvas->Handle();
    if (PrintHandler && PanelOfSource) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        // The bitmap is at least 1 x 1. The source window is resized to the printed box so the
        // handler renders it at print size, and its old size is restored afterwards even if the
        // handler throws.
        bitmap.SetSize(std::max(BoxWidth, 1), std::max(BoxHeight, 1));
        const int oldW = PanelOfSource->Width(), oldH = PanelOfSource->Height();
        try {
            PanelOfSource->SetBounds(PanelOfSource->Left(), PanelOfSource->Top(), BoxWidth, BoxHeight);
            PrintHandler(PanelOfSource, &bitmap);
            PrintBitmap(Canvas, X, y, BoxWidth, BoxHeight, bitmap.Handle());
        } catch (...) {
        }
        PanelOfSource->SetBounds(PanelOfSource->Left(), PanelOfSource->Top(), oldW, oldH);
        return;
    }
    // Without a handler or a source window, the print shows a black-edged box in the panel's
    // colour, with the ALT text wrapped 15 pixels inside it.
    TBrushHandle brush(CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(PanelColor)) & 0xFFFFFF));
    HGDIOBJ oldBrush = SelectObject(dc, brush.get());
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, X, y, X + BoxWidth, y + BoxHeight);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    WrapText(Canvas, X + 15, y + 15, X + BoxWidth - 15, y + BoxHeight - 15, AnsiToWide(AltText));
}

void TPanelObj::HideWindow() {
    if (PanelWindow) PanelWindow->SetVisible(false);
}

#else

// Natively there are no pictures and no windows: images are placeholders.
TGIFImage* TImageObj::Gif() const { return nullptr; }
// Without platform pictures, every image counts as a placeholder and never as an error picture.
bool TImageObj::IsPlaceholderPicture() const { return true; }
bool TImageObj::IsErrorPicture() const { return false; }
void TImageObj::PictureSize(int& width, int& height) const { width = height = 0; }
void TImageObj::FetchPicture() {}
void TImageObj::ForgetImageLists() {}
void TImageObj::HoldPictureOf(const TImageObj&) {}
bool TImageObj::InsertImage(const std::string&, bool, bool& reformat) {
    reformat = false;
    return false;
}
void TImageObj::ReplaceImage(TStream*) {}
void TImageObj::SetHover(HoverType) {}
TBitmap* TImageObj::GetBitmap() { return nullptr; }
void TImageObj::SetAnimate(bool) {}
void TImageObj::CheckTime() {}
// Only the position is recorded, the box's top at TopY plus SpaceTop, so that hit testing works.
void TImageObj::Draw(TCanvas*, int X, int TopY, int, TFontObj*) {
    PaintX = X;
    PaintY = TopY + SpaceTop;
    Painted = true;
}
void TImageObj::DoDraw(TCanvas*, int, TBitmap*, TPersistent*, int) {}

TPanelObj::TPanelObj(TSectionList* document, TObject*, int position, TAttributeList*) : Document(document) {
    Pos = position;
    if (Document) Document->PanelItems.push_back(this);
}
TPanelObj::TPanelObj(TSectionList* document, const TPanelObj& source)
    : TFloatingObj(source), Document(document), IsPrintCopy(true) {}
TPanelObj::~TPanelObj() {
    if (Document) Document->ForgetImage(this);
}
TFloatingObj* TPanelObj::Clone(TSectionList* document) const { return new TPanelObj(document, *this); }
// Without windows the panel keeps its natural size and ignores any given sizes.
void TPanelObj::DrawLogic(TSectionList*, TCanvas*, TFontObj*, int, int) {
    BoxWidth = NaturalWidth;
    BoxHeight = NaturalHeight;
}
void TPanelObj::Draw(TCanvas*, int X, int TopY, int, TFontObj*) {
    PaintX = X;
    PaintY = TopY + SpaceTop;
}
void TPanelObj::HideWindow() {}

#endif

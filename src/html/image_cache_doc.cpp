// The document's side of the image cache: looking pictures up by name,
// decoding misses (host hooks, files, streams), delayed pictures and the
// background image.
#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/bitmap.h"
#include "framework/streams.h"
#include "framework/sysutils.h"
#include "html/image_cache.h"
#include "html/image_obj.h"
#include "html/section_list.h"

// Drops every reference the section list keeps to an object that is going away: its place in the
// animation list, every pending-load entry it waits on (whatever the name), its panel entry and
// the mouse-over pointer, then ForgetObject. A null object is ignored.
void TSectionList::ForgetImage(TObject* object) {
    if (!object) return;
    if (auto* animated = dynamic_cast<TAnimatedImage*>(object))
        AnimatedImages.erase(std::remove(AnimatedImages.begin(), AnimatedImages.end(), animated),
                             AnimatedImages.end());
    PendingImages.erase(std::remove_if(PendingImages.begin(), PendingImages.end(),
                                       [&](const auto& e) { return e.second == object; }),
                        PendingImages.end());
    PanelItems.erase(std::remove(PanelItems.begin(), PanelItems.end(), object), PanelItems.end());
    if (ImageUnderMouse == object) ImageUnderMouse = nullptr;
    ForgetObject(object);
}

#ifdef _WIN32

#include "html/html_startup.h"
#include "images/gif_image.h"

namespace {

// Every lookup, failure note and pending entry uses this key: the name is upper-cased and then
// trimmed, so " logo.gif" and "LOGO.GIF " meet in one entry.
std::string CacheKey(const std::string& name) { return Trim(UpperCase(name)); }

bool HasExtension(const std::string& name, const char* ext) {
    // Case-insensitive suffix test: "pic.GIF" matches ".gif", and a name shorter than the
    // extension never matches.
    const size_t n = std::strlen(ext);
    return name.size() >= n && CompareText(std::string_view(name).substr(name.size() - n), ext) == 0;
}

// A GIF of one frame becomes a plain bitmap (with the GIF's mask when it is
// transparent); an animated one stays the GIF.
TPersistent* FlattenGif(TGIFImage* gif, bool nonAnimated, Transparency& transparent, TBitmap*& mask,
                        bool llCornerAsked) {
    if (!gif) return nullptr;
    // An animated GIF is handed back as it is, and the caller owns it.
    if (!nonAnimated) return gif;
    // From here the GIF is only a source. Owning it frees it on every return and on any exception,
    // after its frame and mask have been copied out.
    std::unique_ptr<TGIFImage> owned(gif);
    TBitmap* frame = gif->GetMaskedBitmap();
    // An empty frame makes the whole decode fail rather than yield an empty bitmap.
    if (!frame || frame->Empty()) return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(frame);
    // The GIF's own mask wins over a lower-left guess. transparent becomes TGif only here, so with
    // llCornerAsked and no GIF mask the caller's LLCorner stays as it came.
    if (gif->IsTransparent() && gif->GetMask()) {
        mask = new TBitmap;
        mask->Assign(gif->GetMask());
        transparent = TGif;
    } else if (llCornerAsked) {
        mask = GetImageMask(bitmap.get(), false, 0);
    }
    return bitmap.release();
}

// Nonzero only when both sides are positive. w and h stay zero for anything that is neither a
// TGIFImage nor a TGraphic.
int PictureArea(TPersistent* image, int64_t& w, int64_t& h) {
    w = h = 0;
    if (auto* gif = dynamic_cast<TGIFImage*>(image)) {
        w = gif->Width();
        h = gif->Height();
    } else if (auto* g = dynamic_cast<TGraphic*>(image)) {
        w = g->Width();
        h = g->Height();
    }
    return w > 0 && h > 0;
}

// A picture whose claim could not fit beside the cached ones is not decoded
// at all: decoding it first would take what the claim says, or more, only to
// give it up. Nor is one that claims no size, which could take anything.
bool RoomForClaim(TStringBitmapList* cache, TMemoryStream* stream) {
    // With no cache there is nothing to weigh against, so decoding goes ahead. Otherwise the claim
    // must be readable, and MakeRoomFor may already evict unused pictures to fit it before any
    // pixel is made.
    TPictureClaim claim;
    return !cache ||
           (ClaimToDecode(static_cast<const uint8_t*>(stream->Memory()), static_cast<size_t>(stream->Size()), claim) &&
            cache->MakeRoomFor(ClaimedPictureBytes(claim)));
}

}  // namespace

TPersistent* DecodeStream(TMemoryStream* stream, Transparency& transparent, TBitmap*& mask, bool llCornerAsked) {
    mask = nullptr;
    if (!stream || stream->Size() <= 0) return nullptr;
    const ImageType kind = KindOfImage(stream->Memory(), static_cast<size_t>(stream->Size()));
    // GIFs go through the GIF decoder. When it throws or yields nothing, a half-made mask is freed
    // and the bytes fall through to GetImageAndMaskFromStream, which takes only BMP, PNG and JPEG
    // and so gives null for them.
    if (kind == Gif || kind == Gif89) {
        bool nonAnimated = true;
        stream->SetPosition(0);
        try {
            TGIFImage* gif = CreateAGifFromStream(nonAnimated, stream);
            if (TPersistent* image = FlattenGif(gif, nonAnimated, transparent, mask, llCornerAsked)) return image;
        } catch (...) {
        }
        delete mask;
        mask = nullptr;
    }
    // The position goes back to 0 because the GIF attempt or the caller may have moved it.
    stream->SetPosition(0);
    return GetImageAndMaskFromStream(stream, transparent, mask);
}

TPersistent* TSectionList::GetTheBitmap(const std::string& name, Transparency& transparent, TBitmap*& mask,
                                        bool& fromCache, bool& delay) {
    mask = nullptr;
    fromCache = false;
    delay = false;
    if (name.empty()) return nullptr;
    const std::string key = CacheKey(name);
    // transparent is an input as well: LLCorner asks for a mask taken from the lower-left pixel.
    const bool llCornerAsked = transparent == LLCorner;
    if (CachedImages) {
        const int i = CachedImages->IndexOf(key);
        if (i >= 0) {
            TBitmapItem* item = CachedImages->Item(i);
            // GetImage counts this as one more use and as just handed out, so the item does not
            // age out while the document holds it.
            TPersistent* image = CachedImages->GetImage(i);
            fromCache = true;
            // Only a bitmap carries transparency on a hit. An animated TGIFImage comes back with
            // no mask and with transparent untouched.
            if (item && dynamic_cast<TBitmap*>(image)) {
                if (item->Transp == TGif || item->Transp == TPng) {
                    transparent = item->Transp;
                } else if (llCornerAsked && !item->Mask) {
                    CachedImages->SetMask(i, GetImageMask(static_cast<TBitmap*>(image), false, 0));
                    if (item->Mask) item->Transp = LLCorner;
                }
                mask = item->Mask;
            }
            return image;
        }
    }
    // A name that failed earlier in this load gives null at once instead of being read and decoded
    // again.
    if (CachedImages && CachedImages->Failed(key)) return nullptr;
    auto decode = [&](TMemoryStream* stream) -> TPersistent* {
        return RoomForClaim(CachedImages, stream) ? DecodeStream(stream, transparent, mask, llCornerAsked) : nullptr;
    };
    TPersistent* image = nullptr;
    try {
        if (GetBitmapHook || GetImageHook) {
            if (GetBitmapHook) {
                TBitmap* bitmap = nullptr;
                // -1 means the hook gives no transparent colour. Any other value makes a mask of
                // that colour and reports TGif.
                TColor color = -1;
                if (GetBitmapHook(name, bitmap, color) && bitmap) {
                    if (color != -1) {
                        mask = GetImageMask(bitmap, true, color);
                        transparent = TGif;
                    } else if (llCornerAsked) {
                        mask = GetImageMask(bitmap, false, 0);
                    }
                    image = bitmap;
                }
            }
            if (!image && GetImageHook) {
                TMemoryStream* stream = GetImageHook(name);
                // WaitStream means the host delivers the bytes later through InsertImage: delay is
                // set, and the name is neither cached nor noted as failed.
                if (stream && stream == WaitStream) {
                    delay = true;
                } else if (!stream) {
                    // A null stream means the host has no bytes, so the name is read from disk,
                    // expanded by the host when there is one.
                    const std::string file = Host ? Host->ExpandFileName(name) : name;
                    TMemoryStream data;
                    if (ReadImageFile(file, data)) image = decode(&data);
                } else if (stream->Size() > 0) {
                    image = decode(stream);
                }
            }
        } else if (HasExtension(name, ".gif")) {
            TMemoryStream data;
            if (ReadImageFile(name, data)) image = decode(&data);
        } else {
            // Names not ending in .gif skip DecodeStream's GIF attempt and go straight to the
            // BMP/PNG/JPEG loader, still after the claim check.
            TMemoryStream data;
            if (ReadImageFile(name, data) && RoomForClaim(CachedImages, &data))
                image = GetImageAndMaskFromStream(&data, transparent, mask);
        }
    } catch (...) {
        // Any exception drops the picture. A mask made by then is freed below, together with the
        // other failures.
        delete image;
        image = nullptr;
    }
    int64_t w, h;
    if (image && !PictureArea(image, w, h)) {
        delete image;
        delete mask;
        image = nullptr;
        mask = nullptr;
    }
    // The claim was checked before decoding, but the decoded size can differ (pixel format, a
    // GIF's strip), so the real bytes of picture and mask are weighed again.
    if (image && CachedImages && !CachedImages->MakeRoomFor(PictureBytes(image) + PictureBytes(mask))) {
        // Past the cache's budget the picture shows as one that cannot be had.
        delete image;
        image = nullptr;
    }
    if (!image) {
        delete mask;
        mask = nullptr;
        // Failures are remembered for the rest of the load, except a delayed name, whose bytes are
        // still to come.
        if (CachedImages && !delay) CachedImages->NoteFailure(key);
        return nullptr;
    }
    if (CachedImages) {
        // The item owns picture and mask from here. With no mask it is recorded as NotTransp,
        // whatever transparent says.
        auto* item = new TBitmapItem(image, mask, mask ? transparent : NotTransp);
        try {
            CachedImages->AddObject(key, item);
        } catch (...) {
            // Nothing would free a picture the cache could not take.
            delete item;
            // Deleting the item also freed the mask it owned, so the caller's pointer is cleared.
            mask = nullptr;
            return nullptr;
        }
    }
    return image;
}

// Called when the bytes for a name arrive. It decodes them into the cache once, then tells every
// object waiting on that name, setting reformat when any of them asks for new layout.
void TSectionList::InsertImage(const std::string& sourceName, TMemoryStream* stream, bool& reformat) {
    reformat = false;
    const std::string key = CacheKey(sourceName);
    const int cached = CachedImages ? CachedImages->IndexOf(key) : -1;
    auto pendingAt = [&](size_t from) {
        for (size_t j = from; j < PendingImages.size(); ++j)
            if (PendingImages[j].first == key) return static_cast<int>(j);
        return -1;
    };
    int j = pendingAt(0);
    bool error = false, decoded = false;
    // Decoding happens only when the name is not cached yet and someone waits for it.
    // llCornerAsked is false here, so a lower-left mask is left for a later GetTheBitmap hit to
    // make.
    if (cached < 0 && j >= 0) {
        Transparency transparent = NotTransp;
        TBitmap* mask = nullptr;
        TPersistent* image = stream && stream->Size() > 0 && RoomForClaim(CachedImages, stream)
                                 ? DecodeStream(stream, transparent, mask, false)
                                 : nullptr;
        if (image && CachedImages && !CachedImages->MakeRoomFor(PictureBytes(image) + PictureBytes(mask))) {
            delete image;
            delete mask;
            image = nullptr;
        }
        if (image && CachedImages) {
            auto* item = new TBitmapItem(image, mask, mask ? transparent : NotTransp);
            CachedImages->AddObject(key, item);
            // AddObject counted one use. DecUsage takes it back because no document object holds
            // the picture yet.
            CachedImages->DecUsage(key);
            decoded = true;
        } else if (image) {
            // Without a cache nothing could hold the picture.
            delete image;
            delete mask;
            error = true;
        } else {
            error = true;
        }
        if (error && CachedImages) CachedImages->NoteFailure(key);
    }
    // Not cached, not decoded and no error means no entry waits, so nobody is told. A name already
    // cached tells its waiters with error false.
    if (cached < 0 && !decoded && !error) return;
    while (j >= 0) {
        TObject* waiting = PendingImages[static_cast<size_t>(j)].second;
        // The entry goes before its waiter is called, and the search resumes at j, since the
        // following entries have moved down into that slot.
        PendingImages.erase(PendingImages.begin() + j);
        if (waiting == this) {
            // The section list itself waits for its backdrop. Clearing BackdropLoaded lets the
            // next GetBackgroundBitmap fetch it from the cache; this is skipped for a print copy
            // and after an error.
            if (!PrintCopyFlag && !error) BackdropLoaded = false;
        } else if (auto* image = dynamic_cast<TImageObj*>(waiting)) {
            bool again = false;
            image->InsertImage(key, error, again);
            reformat = reformat || again;
        }
        j = pendingAt(static_cast<size_t>(j));
    }
}

TBitmap* TSectionList::GetBackgroundBitmap() {
    if (!DisplayImages || BackdropLoaded || BackdropName.empty() || BackdropBitmap) return BackdropBitmap;
    // Without hooks the host expands the name to a file path; with hooks, NameExpander rewrites it
    // when set. The expanded name is what becomes the cache key.
    if (!GetBitmapHook && !GetImageHook) {
        if (Host) BackdropName = Host->ExpandFileName(BackdropName);
    } else if (NameExpander) {
        BackdropName = NameExpander(BackdropName);
    }
    Transparency transparent = NotTransp;
    TBitmap* mask = nullptr;
    bool fromCache = false, delay = false;
    TPersistent* image = GetTheBitmap(BackdropName, transparent, mask, fromCache, delay);
    if (auto* bitmap = dynamic_cast<TBitmap*>(image)) {
        BackdropBitmap = bitmap;
        BackdropMask = mask;
    } else if (auto* gif = dynamic_cast<TGIFImage*>(image)) {
        // For an animated GIF the backdrop is its masked frame and mask, which the GIF still owns.
        BackdropBitmap = gif->GetMaskedBitmap();
        BackdropMask = gif->GetMask();
    } else if (delay) {
        // Delayed: the list waits under the same key that InsertImage computes, and InsertImage
        // clears BackdropLoaded when the bytes come.
        PendingImages.emplace_back(CacheKey(BackdropName), this);
    }
    // Set on every path, failure included, so a missing backdrop is not fetched again on each
    // call.
    BackdropLoaded = true;
    return BackdropBitmap;
}

#else

// Natively no picture is decoded: every look-up misses.
TPersistent* TSectionList::GetTheBitmap(const std::string&, Transparency&, TBitmap*& mask, bool& fromCache,
                                        bool& delay) {
    mask = nullptr;
    fromCache = delay = false;
    return nullptr;
}
void TSectionList::InsertImage(const std::string&, TMemoryStream*, bool& reformat) { reformat = false; }
TBitmap* TSectionList::GetBackgroundBitmap() { return BackdropBitmap; }

#endif

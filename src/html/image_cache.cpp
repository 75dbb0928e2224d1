/*
 * Keeps loaded pictures by name in a vector sorted without regard to ASCII case, and reads image
 * headers without decoding them. Each TBitmapItem's byte count is charged to the cache total and
 * to gOutsideHeapBytes when it is added, and discharged when it is removed or changed. UsageCount
 * marks items still in use, and AccessCount ages the others. BumpAndCheck, SetCacheCount and
 * PurgeCache drop only items whose UsageCount is below 1. The reader functions identify the format
 * and take the claimed size, frame count and transparent colour straight from the bytes.
 */
#include "html/image_cache.h"

#include <algorithm>
#include <cstring>

#include "framework/bitmap.h"
#include "framework/small_heap.h"
#include "framework/picture_budget.h"
#include "html/html_parser.h"
#include "images/gif_decoder.h"

// ---- cache items

TBitmapItem::TBitmapItem(TPersistent* image, TBitmap* mask, Transparency transp)
    : Transp(transp), MImage(image), Mask(mask), Bytes(PictureBytes(image) + PictureBytes(mask)) {}

// The item owns both the image and the mask.
TBitmapItem::~TBitmapItem() {
    delete MImage;
    delete Mask;
}

// ---- the cache

TStringBitmapList::TStringBitmapList() = default;

TStringBitmapList::~TStringBitmapList() { Clear(); }

namespace {

// Only a-z change; bytes from 128 up compare as unsigned values.
unsigned char UpperAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

// Names are upper-cased by the callers; ASCII case is ignored besides.
int CompareNames(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return UpperAscii(a[i]) < UpperAscii(b[i]) ? -1 : 1;
    // With an equal prefix the shorter name sorts first: "AB" comes before "ABC".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

// The cache may hold a third of the document budget: a 300 MB budget gives 100 MB.
std::size_t ImageCacheByteLimit() { return gDocumentMemoryBudget / 3; }

bool TStringBitmapList::TNameLess::operator()(const std::string& a, const std::string& b) const {
    return CompareNames(a, b) < 0;
}

// Only TBitmapItem objects carry a byte cost. Charge and Discharge must see the same Bytes, or the
// two totals drift apart.
void TStringBitmapList::Charge(TObject* item) {
    if (auto* bitmapItem = dynamic_cast<TBitmapItem*>(item)) {
        FBytes += bitmapItem->Bytes;
        gOutsideHeapBytes += bitmapItem->Bytes;
    }
}

void TStringBitmapList::Discharge(TObject* item) {
    if (auto* bitmapItem = dynamic_cast<TBitmapItem*>(item)) {
        FBytes -= bitmapItem->Bytes;
        gOutsideHeapBytes -= bitmapItem->Bytes;
    }
}

void TStringBitmapList::Clear() {
    // The items leave FItems before any is freed, so the list is already empty while the deletions
    // run.
    std::vector<TEntry> items;
    items.swap(FItems);
    FFailures.clear();
    for (TEntry& e : items) {
        Discharge(e.Object);
        delete e.Object;
    }
}

int TStringBitmapList::IndexOf(const std::string& name) const {
    // lower_bound lands on the first of equal names, so a duplicate is found at its earliest
    // entry.
    auto it = std::lower_bound(FItems.begin(), FItems.end(), name,
                               [](const TEntry& e, const std::string& n) { return CompareNames(e.Name, n) < 0; });
    if (it == FItems.end() || CompareNames(it->Name, name) != 0) return -1;
    return static_cast<int>(it - FItems.begin());
}

int TStringBitmapList::AddObject(const std::string& name, TObject* item) {
    // upper_bound places a duplicate name after the existing ones. Adding a bitmap item counts as
    // one use.
    auto it = std::upper_bound(FItems.begin(), FItems.end(), name,
                               [](const std::string& n, const TEntry& e) { return CompareNames(n, e.Name) < 0; });
    it = FItems.insert(it, TEntry{name, item});
    if (auto* bitmapItem = dynamic_cast<TBitmapItem*>(item)) ++bitmapItem->UsageCount;
    Charge(item);
    return static_cast<int>(it - FItems.begin());
}

bool TStringBitmapList::MakeRoomFor(std::size_t bytes) {
    const std::size_t limit = ImageCacheByteLimit();
    // Checking this first keeps `limit - bytes` from wrapping. With limit 100, FBytes 70 and bytes
    // 40: 70 > 60, so the cache is purged; if 50 bytes remain after the purge, the call succeeds.
    if (bytes > limit) return false;
    if (FBytes > limit - bytes) PurgeCache();
    return FBytes <= limit - bytes;
}

void TStringBitmapList::SetMask(int index, TBitmap* mask) {
    TBitmapItem* item = Item(index);
    // On a bad index the mask is freed, so the call always takes ownership of it.
    if (!item) {
        delete mask;
        return;
    }
    Discharge(item);
    delete item->Mask;
    item->Mask = mask;
    // Bytes is recomputed between Discharge and Charge, so both totals move by the change in size.
    item->Bytes = PictureBytes(item->MImage) + PictureBytes(mask);
    Charge(item);
}

TBitmapItem* TStringBitmapList::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    // Items that are not bitmaps come back null.
    return dynamic_cast<TBitmapItem*>(FItems[static_cast<size_t>(index)].Object);
}

TPersistent* TStringBitmapList::GetImage(int index) {
    TBitmapItem* item = Item(index);
    if (!item) return nullptr;
    // A fetched image counts as fresh again and gains one use.
    item->AccessCount = 0;
    ++item->UsageCount;
    return item->MImage;
}

void TStringBitmapList::IncUsage(const std::string& name) {
    const int i = IndexOf(name);
    if (TBitmapItem* item = i >= 0 ? Item(i) : nullptr) ++item->UsageCount;
}

void TStringBitmapList::DecUsage(const std::string& name) {
    const int i = IndexOf(name);
    if (TBitmapItem* item = i >= 0 ? Item(i) : nullptr) --item->UsageCount;
}

void TStringBitmapList::DeleteItem(int index) {
    // There is no range check here: the index must be valid.
    TObject* item = FItems[static_cast<size_t>(index)].Object;
    FItems.erase(FItems.begin() + index);
    Discharge(item);
    delete item;
}

void TStringBitmapList::SetCacheCount(int count) {
    // The loop runs backwards, so an erase never shifts an index not yet visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (TBitmapItem* item = Item(i); item && item->AccessCount > count && item->UsageCount <= 0) DeleteItem(i);
    FMaxCache = count;
}

void TStringBitmapList::BumpAndCheck() {
    FFailures.clear();
    for (int i = Count() - 1; i >= 0; --i) {
        TBitmapItem* item = Item(i);
        if (!item) continue;
        ++item->AccessCount;
        // With FMaxCache 4, an unused item that nothing fetches is dropped on its fifth bump, when
        // AccessCount reaches 5.
        if (item->AccessCount > FMaxCache && item->UsageCount < 1) DeleteItem(i);
    }
}

void TStringBitmapList::PurgeCache() {
    // Age does not matter here: every unused item goes.
    for (int i = Count() - 1; i >= 0; --i)
        if (TBitmapItem* item = Item(i); item && item->UsageCount < 1) DeleteItem(i);
}

// ---- byte-level readers

namespace {

// Each reader needs its full width of bytes at p.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t LittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

ImageType KindOfImage(const void* start, size_t length) {
    const auto* p = static_cast<const uint8_t*>(start);
    if (!p) return NoImage;
    // The fifth byte tells GIF89 from the older form. PNG is matched on its first four bytes and
    // JPEG on FF D8.
    if (length >= 4 && std::memcmp(p, "GIF8", 4) == 0) return length >= 5 && p[4] == '9' ? Gif89 : Gif;
    if (length >= 2 && p[0] == 'B' && p[1] == 'M') return Bmp;
    if (length >= 4 && p[0] == 0x89 && std::memcmp(p + 1, "PNG", 3) == 0) return Png;
    if (length >= 2 && p[0] == 0xFF && p[1] == 0xD8) return Jpg;
    return NoImage;
}

// Only palette images (colour type 3) yield a colour: the first entry whose tRNS alpha is 0,
// packed red in the low byte. With tRNS bytes FF 00, entry 1 is chosen. The walk gives up at the
// first IDAT.
bool PngTransparentColor(const uint8_t* data, size_t length, TColor& color) {
    if (!data || length < 8) return false;
    size_t at = 8;
    int colorType = -1;
    std::vector<uint8_t> palette;
    // Every chunk is length (4), type (4), data and a check value (4). The
    // length is unsigned and compared with what is left, so the position only
    // moves forward and stays inside the data.
    while (length - at >= 8) {
        // The size is held in 64 bits, so `size + 4` cannot overflow.
        const uint64_t size = BigEndian32(data + at);
        const uint8_t* type = data + at + 4;
        at += 8;
        if (size > length - at) return false;
        const uint8_t* body = data + at;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (size < 13) return false;
            colorType = body[9];
            if (colorType != 2 && colorType != 3) return false;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette.assign(body, body + size);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            if (colorType != 3) return false;
            const size_t entries = palette.size() / 3;
            for (size_t i = 0; i < size && i < entries; ++i)
                if (body[i] == 0) {
                    color = static_cast<TColor>(palette[i * 3] | palette[i * 3 + 1] << 8 | palette[i * 3 + 2] << 16);
                    return true;
                }
            return false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            return false;
        }
        // The check value must also lie inside the data.
        if (length - at - size < 4) return false;
        at += size + 4;
    }
    return false;
}

// Reads only a graphic control extension that directly follows the global colour table. e[3] bit 0
// marks transparency and e[6] holds the index.
bool GifTransparentColor(const uint8_t* data, size_t length, TColor& color) {
    if (!data || length < 13 || KindOfImage(data, length) != Gif89) return false;
    const uint8_t flags = data[10];
    if (!(flags & 0x80)) return false;  // no global colour table
    // Low bits 0 give 2 entries and 7 give 256. With 256 entries the extension starts at 13 + 768
    // = 781.
    const size_t entries = size_t{2} << (flags & 7);
    const size_t extension = 13 + 3 * entries;
    if (length < extension + 8) return false;
    const uint8_t* e = data + extension;
    if (e[0] != 0x21 || e[1] != 0xF9 || !(e[3] & 1)) return false;
    const size_t index = e[6];
    if (index >= entries) return false;
    const uint8_t* rgb = data + 13 + 3 * index;
    color = static_cast<TColor>(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
    return true;
}

bool BmpClaimedSize(const uint8_t* data, size_t length, int64_t& width, int64_t& height) {
    if (!data || length < 26 || KindOfImage(data, length) != Bmp) return false;
    const uint32_t headerSize = LittleEndian32(data + 14);
    // A 12-byte header stores 16-bit sizes; larger headers store signed 32-bit ones.
    if (headerSize == 12) {
        width = LittleEndian16(data + 18);
        height = LittleEndian16(data + 20);
        return true;
    }
    width = static_cast<int32_t>(LittleEndian32(data + 18));
    height = static_cast<int32_t>(LittleEndian32(data + 22));
    if (height < 0) height = -height;  // top-down rows
    return true;
}

namespace {

// The images of a GIF, counted by walking its blocks (sub-blocks skipped
// unread) up to the trailer or the first damage; at least one. `decoded`:
// the pixels of the images the decoder keeps decoded at once, each at its own
// size (and at least the area its bookkeeping counts as), as many as fit
// the picture budget.

int64_t GifFrames(const uint8_t* data, size_t length, int64_t& decoded) {
    decoded = 0;
    size_t at = 13;
    // 3 << (n + 1) is three bytes for each of the table's 2^(n+1) entries.
    if (data[10] & 0x80) at += size_t{3} << ((data[10] & 7) + 1);  // global colour table
    int64_t frames = 0;
    // Each sub-block is a size byte followed by its data, and a zero size ends the run. The lambda
    // returns false when the data ends first.
    auto skipSubBlocks = [&] {
        while (at < length) {
            const size_t size = data[at];
            at += 1 + size;
            if (size == 0) return true;
        }
        return false;
    };
    while (at < length) {
        if (data[at] == 0x2C) {
            // Left, top, width, height (2 each), flags; a local colour table;
            // the LZW code size; the data.
            if (length - at < 11) break;
            // Every frame counts at least kFrameBookkeepingArea. A frame that does not fit is left
            // out, but a later, smaller one may still be added.
            const int64_t area =
                std::max<int64_t>(int64_t{LittleEndian16(data + at + 5)} * LittleEndian16(data + at + 7), kFrameBookkeepingArea);
            if (PictureAreaFits(decoded + area)) decoded += area;
            const uint8_t flags = data[at + 9];
            at += 10;
            if (flags & 0x80) at += size_t{3} << ((flags & 7) + 1);
            // This skips the LZW code size byte.
            ++at;
            ++frames;
        } else if (data[at] == 0x21) {
            // After the introducer and label, the extension's sub-blocks are skipped below.
            at += 2;  // introducer, label
        } else {
            // The trailer or any unknown byte ends the walk.
            break;
        }
        if (!skipSubBlocks()) break;
    }
    return std::max<int64_t>(frames, 1);
}

}  // namespace

bool ClaimedPicture(const uint8_t* data, size_t length, TPictureClaim& claim) {
    // The claim is reset first, so any field not read keeps its default. JPEG and unknown formats
    // return false.
    claim = TPictureClaim{};
    switch (KindOfImage(data, length)) {
        case Png:
            // The signature (8), then IHDR's length (4), type (4), width and height.
            if (length < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
            // Values are taken as unsigned 32-bit, however large.
            claim.Width = BigEndian32(data + 16);
            claim.Height = BigEndian32(data + 20);
            return true;
        case Gif:
        case Gif89:
            // The logical screen, which every frame lies in.
            if (length < 13) return false;
            claim.Width = LittleEndian16(data + 6);
            claim.Height = LittleEndian16(data + 8);
            claim.Frames = GifFrames(data, length, claim.DecoderBytes);
            return true;
        case Bmp: return BmpClaimedSize(data, length, claim.Width, claim.Height);
        default: return false;
    }
}

/*
 * Parses a colour scheme image field by field with a cursor-based reader whose every read checks
 * the bytes left and raises EReadError naming the file, so a short or corrupt file fails at the
 * first item that does not fit. ParseSchemeFile walks the fixed order of items, keeping those the
 * shell uses and reading past the rest, then checks the pictures' claimed pixel total before
 * returning. Pictures come back as views into the caller's bytes, so that buffer must outlive the
 * result. SchemeButtonRecordFor maps a menu-bar button to its record, stepping over the fifth one.
 */
#include "shell/scheme_file.h"

#include <algorithm>

#include "framework/sysutils.h"

namespace {

const char kReadError[] = "Stream read error";
const char kPicturesTooLarge[] = "Bitmap image is too large";
// The fifth button record of a scheme goes to a scratch button.
constexpr int kScratchButtonRecord = 4;

class SchemeReader {
public:
    SchemeReader(std::string_view bytes, const std::string& fileName) : FBytes(bytes), FFileName(fileName) {}

    // Compares with the bytes left instead of adding to FPos, so a huge count cannot wrap the sum;
    // the view returned points into the caller's buffer.
    std::string_view Take(size_t count) {
        if (count > FBytes.size() - FPos) Fail();
        std::string_view part = FBytes.substr(FPos, count);
        FPos += count;
        return part;
    }
    uint8_t Byte() { return static_cast<uint8_t>(Take(1)[0]); }
    int32_t Int32() {
        std::string_view b = Take(4);
        uint32_t v = 0;
        // Builds the value from the last byte down, little-endian: bytes 01 02 00 00 give 0x0201,
        // that is 513.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
        return static_cast<int32_t>(v);
    }
    // A count or length: negative is as corrupt as one that runs past the end.
    size_t Length() {
        // Read as signed, so a length of 0x80000000 or more arrives negative and is rejected by
        // the check below.
        int32_t n = Int32();
        if (n < 0) Fail();
        return static_cast<size_t>(n);
    }

    TSchemeFontRecord ReadSchemeFont() {
        TSchemeFontRecord font;
        font.Size = Byte();
        font.Color = Int32();
        font.Bold = Byte() != 0;
        // Byte() runs before Take, so the length byte is consumed first and the name follows it; a
        // length of 0 gives an empty name.
        font.Name = std::string(Take(Byte()));
        return font;
    }
    TSchemeBitmapRecord ReadSchemeBitmap() { return Take(Length()); }
    TSchemeButtonRecord ReadSchemeButton() {
        TSchemeButtonRecord button;
        // A count of 0 becomes 1 and a count of 9 becomes kSchemeMaxGlyphs, 5.
        button.NumGlyphs = std::clamp<int>(Byte(), 1, kSchemeMaxGlyphs);
        button.Flat = Byte() != 0;
        button.NoBorder = Byte() != 0;
        button.DisplayMode = Byte();
        if (button.DisplayMode >= kSchemeDisplayModes) button.DisplayMode = 0;
        button.Width = Byte();
        button.Height = Byte();
        button.Glyph = ReadSchemeBitmap();
        return button;
    }
    TSchemeFrame Frame() {
        TSchemeFrame frame;
        for (auto& part : frame) part = ReadSchemeBitmap();
        return frame;
    }

    // The message reads "Stream read error: " followed by the file name.
    [[noreturn]] void Fail() const { throw EReadError(Format("%s: %s", kReadError, FFileName.c_str())); }

private:
    std::string_view FBytes;
    size_t FPos = 0;
    // A reference to the caller's string: the reader must not outlive it, as in ParseSchemeFile,
    // where it lives only for the call.
    const std::string& FFileName;
};

}  // namespace

TSchemeFile ParseSchemeFile(std::string_view bytes, const std::string& fileName) {
    SchemeReader in(bytes, fileName);
    TSchemeFile s;
    s.CaptionFont = in.ReadSchemeFont();
    s.GradientStartColor = in.Int32();
    s.DockPicture = in.ReadSchemeBitmap();
    // Each record takes at least ten bytes, so a count the file cannot hold
    // fails on reading instead of reserving memory first.
    for (size_t n = in.Length(); n > 0; --n) s.Buttons.push_back(in.ReadSchemeButton());
    // This picture, the three int32 values and the second counted list of button records are read
    // only to move the cursor past them.
    in.ReadSchemeBitmap();
    for (int i = 0; i < 3; ++i) in.Int32();
    for (size_t n = in.Length(); n > 0; --n) in.ReadSchemeButton();
    s.UnusedColor7 = in.Int32();
    s.UnusedFont7 = in.ReadSchemeFont();
    s.UnusedColor8 = in.Int32();
    s.UnusedFont8 = in.ReadSchemeFont();
    s.TextBackColor = in.Int32();
    s.TextFont = in.ReadSchemeFont();
    s.TextFrame = in.Frame();
    s.ContentsFont = in.ReadSchemeFont();
    s.ContentsBackColor = in.Int32();
    s.ListFrame = in.Frame();
    // A counted list of pictures, skipped the same way; a negative count raises through Length.
    for (size_t n = in.Length(); n > 0; --n) in.ReadSchemeBitmap();
    s.MenuFont = in.ReadSchemeFont();
    for (int32_t* c : {&s.MenuSelBackColor, &s.MenuSelTextColor, &s.MenuBackColor, &s.MenuTextColor,
                       &s.ListSelTextColor, &s.ListSelBackColor, &s.GradientStopColor,
                       &s.GradientInactiveStartColor, &s.GradientInactiveStopColor, &s.CaptionTextColor,
                       &s.InactiveCaptionTextColor, &s.SeparatorColor1, &s.SeparatorColor2, &s.SeparatorColor3})
        *c = in.Int32();
    in.ReadSchemeBitmap();
    size_t count = in.Length();
    for (size_t i = 0; i < count; ++i) {
        int32_t color = in.Int32();
        // Entries past the room are still read so the cursor stays in step; a count of 25 keeps 20
        // colours and gives PaletteCount 20.
        if (i < s.Palette.size()) s.Palette[i] = color;
    }
    s.PaletteCount = static_cast<int>(std::min<size_t>(count, kSchemePaletteRoom));
    // Runs only once the whole file has been read, so a cut file reports EReadError even when its
    // pictures also claim too much.
    if (SchemePictureArea(s) > kSchemeMaxPictureArea)
        throw EInvalidGraphic(Format("%s: %s", kPicturesTooLarge, fileName.c_str()));
    return s;
}

namespace {

// Width times height as a BMP's core or info header gives them.
int64_t ClaimedArea(TSchemeBitmapRecord picture) {
    const auto* p = reinterpret_cast<const unsigned char*>(picture.data());
    auto get = [p](size_t at, size_t bytes) {
        uint32_t v = 0;
        for (size_t i = bytes; i-- > 0;) v = v << 8 | p[at + i];
        return v;
    };
    if (picture.size() < 18) return 0;
    // A header size of 12 marks the core header with 16-bit width and height, so a 16 by 8 picture
    // claims 128; any other size is read as 32-bit signed fields.
    if (get(14, 4) == 12) return picture.size() < 22 ? 0 : int64_t{get(18, 2)} * get(20, 2);
    if (picture.size() < 26) return 0;
    const int64_t width = static_cast<int32_t>(get(18, 4));
    const int64_t height = static_cast<int32_t>(get(22, 4));
    // A negative height (rows stored top-down) counts by its size; a width of zero or less claims
    // nothing.
    return width <= 0 ? 0 : width * (height < 0 ? -height : height);
}

}  // namespace

int64_t SchemePictureArea(const TSchemeFile& scheme) {
    // Each claim is below 2^62, and the sum stops growing past the bound,
    // so no count of records can wrap it.
    int64_t area = 0;
    auto add = [&area](TSchemeBitmapRecord picture) {
        if (area <= kSchemeMaxPictureArea) area += ClaimedArea(picture);
    };
    add(scheme.DockPicture);
    for (const TSchemeButtonRecord& b : scheme.Buttons) add(b.Glyph);
    for (const auto* frame : {&scheme.TextFrame, &scheme.ListFrame})
        for (TSchemeBitmapRecord part : *frame) add(part);
    return area;
}

const TSchemeButtonRecord* SchemeButtonRecordFor(const TSchemeFile& scheme, int button) {
    if (button < 0) return nullptr;
    // Button 3 takes record 3 and button 4 takes record 5; a negative button, or a record past the
    // end of the list, gives null.
    size_t record = static_cast<size_t>(button < kScratchButtonRecord ? button : button + 1);
    return record < scheme.Buttons.size() ? &scheme.Buttons[record] : nullptr;
}

/*
 * Holds a document's style rules as a case-insensitive multimap from selector key to a TProperties
 * that the list owns and frees in Clear. AddObject files each new entry before the older ones of
 * its key, so Find and VisitFrom meet the newest first. Every change passes through Changed, which
 * gives the list a fresh generation number; TProperties compares it before reusing its cached
 * Descendants index. AddModifyProp takes one declaration read from a sheet and creates the key's
 * entry only once a value converts. Initialize clears the list and rebuilds the viewer's default
 * rules.
 */
#include "html/style_list.h"

#include <algorithm>

#include "framework/sysutils.h"
#include "html/colors.h"

using enum PropIndices;

TStyleList::~TStyleList() { Clear(); }

void TStyleList::Changed() {
    // One counter serves every list in the process, so a generation number is never handed out
    // twice. A TDescendantIndex built for one list state therefore cannot be mistaken for
    // another's.
    static uint64_t lastGeneration = 0;
    FGeneration = ++lastGeneration;
}

// Each entry's TProperties is owned by the list and freed here. Descendants is dropped too,
// because its rules hold pointers to the keys and sets just freed, and DefaultEntry would
// otherwise point at a freed set. FSeqNo goes back to the value the field starts with.
void TStyleList::Clear() {
    Changed();
    for (auto& [folded, entry] : FEntries) TObject::Free(entry.Props);
    FEntries.clear();
    Descendants.reset();
    FSeqNo = 10;
    DefaultEntry = nullptr;
}

// Hands out the current number and then advances it, so after Clear the calls return "10", "11",
// "12" and so on. Digits like these lead the second level of a key, as in "p 11pre" below, and
// ParseKeyLevels strips them again.
std::string TStyleList::GetSeqNo() { return std::to_string(FSeqNo++); }

// Compares a lower-cased key with another key lower-cased as it is read, in
// the order of std::string: every page looks rules up for each element, and
// a folded copy of each key it looks up would be made only to be compared.
int TStyleList::TFoldedLess::Compare(const std::string& folded, const std::string& key) {
    // Only `key` is lowered here; the stored key was lowered once, when AddObject stored it.
    // Comparing "abc" with "ABD" gives -1, because at the third byte 'c' is below 'd'. When one
    // key is a prefix of the other, the shorter sorts first, so "p" comes before "p.x".
    const size_t n = std::min(folded.size(), key.size());
    for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(folded[i]);
        const auto b = static_cast<unsigned char>(AsciiLower(key[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return folded.size() < key.size() ? -1 : folded.size() > key.size() ? 1 : 0;
}

// lower_bound lands on the first entry not before the key. That is the newest entry of the key if
// there is one; otherwise it is the next larger key or the end, hence the equality check before
// returning.
TProperties* TStyleList::Find(const std::string& key) const {
    const auto it = FEntries.lower_bound(TProbe{key});
    return it != FEntries.end() && TFoldedLess::Compare(it->first, key) == 0 ? it->second.Props : nullptr;
}

// The list takes ownership of `props`, which Clear later frees. Its selector tag is set to the key
// as given, not lower-cased. The counting probe adds each comparison to FInsertSteps. The hint is
// the first entry of the key, and emplace_hint inserts as near before the hint as it can.
void TStyleList::AddObject(const std::string& key, TProperties* props) {
    props->EditSel().Tag = key;
    // Before the entries of its key: a lookup finds the newest first.
    FEntries.emplace_hint(FEntries.lower_bound(TCountedProbe{key, &FInsertSteps}), LowerCase(key), Entry{key, props});
    Changed();
}

// Only the property values are copied (Copy), not the selectors or the charset; AddObject then
// sets the tag to the new key. The caller gets the copy, which the list owns.
TProperties* TStyleList::AddDuplicate(const std::string& key, const TProperties& props) {
    auto* copy = new TProperties;
    copy->Copy(props);
    AddObject(key, copy);
    return copy;
}

// Used by AddModifyProp, so a rule repeated for an existing key updates that key's newest entry
// instead of adding another.
TProperties* TStyleList::EntryFor(const std::string& key) {
    if (TProperties* found = Find(key)) return found;
    auto* props = new TProperties;
    AddObject(key, props);
    return props;
}

// Only an existing "::state" entry is changed, and none is created when it is missing. The
// generation still moves on in either case.
void TStyleList::ModifyLinkColor(const std::string& state, TColor color) {
    if (TProperties* props = Find("::" + state)) props->SetValue(Color, color);
    Changed();
}

// Property names not in PropWords are dropped without a trace. A colour that parses on ":link" is
// also written into the "::hover" and "::visited" entries, and one on ":visited" into "::hover",
// before it is stored on the key itself. A colour that does not parse stores nothing.
void TStyleList::AddModifyProp(const std::string& key, const std::string& property, const std::string& value) {
    PropIndices index;
    if (!FindPropIndex(property, index)) return;
    // Only what converts is stored, so find the entry lazily: a failed colour
    // on a new key leaves no empty entry behind.
    auto set = [&](PropIndices p, TPropValue v) {
        EntryFor(key)->SetValue(p, std::move(v));
        Changed();
    };
    if (index == Color) {
        int32_t color;
        if (ColorFromString(value, false, color)) {
            if (key == ":link") {
                ModifyLinkColor("hover", color);
                ModifyLinkColor("visited", color);
            } else if (key == ":visited") {
                ModifyLinkColor("hover", color);
            }
            set(Color, color);
        }
    } else {
        StoreProperty(index, value, set);
    }
    // Any key containing ":hover" raises the document's flag, whether or not its value converted.
    if (key.find(":hover") != std::string::npos && FLinkHoverEnabled) *FLinkHoverEnabled = true;
    // Declarations for "a" are repeated on "::link". The second call has key "::link", so it
    // recurses only once.
    if (key == "a") AddModifyProp("::link", property, value);
}

// Every rule goes through AddObject, so each addition also moves the generation on. DefPointSize
// is set before the sizes below are derived from it.
void TStyleList::Initialize(const std::string& fontName, const std::string& preFontName, int pointSize,
                            TColor textColor, TColor linkColor, TColor visitedColor, TColor hoverColor,
                            bool underlineLinks, uint8_t charset, int marginHeight, int marginWidth) {
    Clear();
    DefPointSize = pointSize;
    const double points = pointSize;
    auto add = [this](const std::string& key, std::initializer_list<std::pair<PropIndices, TPropValue>> values) {
        auto* props = new TProperties;
        for (const auto& [p, v] : values) props->SetValue(p, v);
        AddObject(key, props);
        return props;
    };
    // Each key gets its own copy of the values of `props`. The last copy is returned (or `props`
    // itself when the key list is empty), so the caller can change that one alone, as is done for
    // "textarea".
    auto copies = [this](TProperties* props, std::initializer_list<const char*> keys) {
        TProperties* last = props;
        for (const char* key : keys) last = AddDuplicate(key, *props);
        return last;
    };
    using S = std::string;

    DefaultEntry = add("default", {{FontFamily, fontName}, {FontSize, points}, {FontStyle, S("none")},
                                   {FontWeight, S("normal")}, {TextAlign, S("left")}, {TextDecoration, S("none")},
                                   {TextTransform, 0}, {FontVariant, S("normal")}, {Color, textColor},
                                   {MarginTop, marginHeight}, {MarginBottom, marginHeight},
                                   {MarginLeft, marginWidth}, {MarginRight, marginWidth}, {Visibility, 2},
                                   {LetterSpacing, 0}});
    // FontCharset is written directly rather than through AssignCharSet, so no font services are
    // asked here.
    DefaultEntry->FontCharset = charset;
    add("::link", {{Color, linkColor | PalRelative}, {TextDecoration, S(underlineLinks ? "underline" : "none")}});
    add("::visited", {{Color, visitedColor | PalRelative}});
    add("::hover", {{Color, hoverColor | PalRelative}});
    add("null", {});
    // A pre font is five sixths of the point size: 12 points gives 10.
    add("pre", {{FontFamily, preFontName}, {FontSize, points * 10 / 12}, {FontStyle, S("none")},
                {FontWeight, S("normal")}, {TextDecoration, S("none")}});
    add("p", {{MarginTop, AutoParaValue}, {MarginBottom, AutoParaValue}});
    // The second level of this key has the sequence digits "11" in front of "pre", which
    // ParseKeyLevels drops. MergeDescendants then applies the rule to a p only when an open pre is
    // found below it on PropStack, zeroing the p's top margin.
    add("p 11pre", {{MarginTop, 0}});
    for (const char* key : {"ul", "ol", "menu", "dir"})
        add(key, {{MarginLeft, 35}, {ListStyleType, S("blank")}, {MarginTop, AutoParaValue},
                  {MarginBottom, AutoParaValue}});
    add("dl", {{MarginLeft, 0}, {MarginTop, 0}, {MarginBottom, 0}, {ListStyleType, S("none")}});
    add("dd", {{MarginLeft, 40}, {MarginTop, 0}, {MarginBottom, 0}});
    add("blockquote", {{MarginLeft, 35}, {MarginTop, AutoParaValue}, {MarginBottom, 14}});
    copies(add("code", {{FontFamily, preFontName}, {FontSize, S("0.833em")}}), {"tt", "kbd", "samp"});
    copies(add("b", {{FontWeight, S("bold")}}), {"strong", "th"});
    add("sup", {{FontSize, S("75%")}, {VerticalAlign, S("super")}});
    add("sub", {{FontSize, S("75%")}, {VerticalAlign, S("sub")}});
    add("big", {{FontSize, S("1.25em")}});
    add("small", {{FontSize, S("0.75em")}});
    add("table", {{TextAlign, S("none")}});
    copies(add("i", {{FontStyle, S("italic")}}), {"em", "cite", "var", "address"});
    add("u", {{TextDecoration, S("underline")}});
    copies(add("s", {{TextDecoration, S("line-through")}}), {"strike"});
    copies(add("center", {{TextAlign, S("center")}}), {"caption"});
    // `textarea` is the last copy made, the "textarea" entry, so only its font family changes
    // next. "input" and "select" keep the Arial family.
    TProperties* textarea =
        copies(add("input", {{FontFamily, S("Arial Unicode MS, Arial")}, {FontSize, S("10pt")},
                             {FontStyle, S("none")}, {FontWeight, S("normal")}, {TextAlign, S("left")},
                             {TextDecoration, S("none")}, {Color, textColor}}),
               {"select", "textarea"});
    textarea->SetValue(FontFamily, IsWin32Platform ? S("Arial Unicode MS, Arial") : preFontName);
    add("hr", {{MarginLeft, 0}, {MarginRight, 0}, {MarginTop, 10}, {MarginBottom, 10}});
    // Heading sizes scale with the point size: at 12 points h1 is 24 and h6 is 8; at 10 points h1
    // is 20.
    const int headingSizes[6] = {24, 18, 14, 12, 10, 8};
    for (int h = 0; h < 6; ++h)
        add("h" + std::to_string(h + 1), {{FontSize, points / 12 * headingSizes[h]}, {MarginTop, 19},
                                          {MarginBottom, 19}, {FontWeight, S("bold")}});
}

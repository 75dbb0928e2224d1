/*
 * Converts between byte strings and wide text for a code page. TableFor sorts each code page into
 * a built-in table (1251, also used for 0; 1252; Latin-1; UTF-8) or None. None goes to the
 * TPlatformCodePages services, and when those are absent, fail or give empty output, the 1251
 * table is used instead. EndsInsideCharacter, PieceMayEnd and IsMultiByteCodePage let a caller
 * feed text in chunks without cutting a character in two, and MultibyteToWideWithStarts also maps
 * each UTF-16 unit back to the byte its character starts at.
 */
#include "html/code_pages.h"

#include "framework/cp1251.h"

#ifdef _WIN32
const TPlatformCodePages& WindowsCodePages();  // code_pages_win.cpp
#endif

namespace {

// Code page 1252 differs from Latin-1 only in 0x80-0x9F; unassigned bytes map to
// the C1 control of the same value, as the platform does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Written in place of any byte sequence or code point that cannot be converted.
constexpr wchar_t kReplacement = 0xFFFD;

// gOverridden records that SetPlatformCodePages ran, so an override of null still hides the
// platform's services.
const TPlatformCodePages* gOverride = nullptr;
bool gOverridden = false;

enum class Table { Cp1251, Cp1252, Latin1, Utf8, None };

Table TableFor(int codePage) {
    switch (codePage) {
    case 0:  // the "active" code page of the program is 1251 by rule
    case CP_1251: return Table::Cp1251;
    case CP_1252: return Table::Cp1252;
    case CP_LATIN1: return Table::Latin1;
    case CP_UTF8_PAGE: return Table::Utf8;
    default: return Table::None;
    }
}

void AppendCodePoint(std::wstring& out, uint32_t cp) {
    // Values past U+10FFFF and lone surrogate values become U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    // Code points above the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

// Length of the well-formed UTF-8 sequence at p (1 for a stray byte) and its code
// point (U+FFFD for a stray byte).
int DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
    const unsigned b = p[0];
    int len;
    uint32_t min;
    // The lead byte fixes the length; bytes 80 to C1 and F5 to FF start no valid sequence and are
    // taken as stray.
    if (b < 0x80) { cp = b; return 1; }
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
    else { cp = kReplacement; return 1; }
    // A sequence cut off by the end of the input counts as one stray byte, so decoding resumes at
    // the next byte.
    if (end - p < len) { cp = kReplacement; return 1; }
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) { cp = kReplacement; return 1; }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so only its first byte is
    // consumed, as U+FFFD; surrogates and values past U+10FFFF are refused the same way.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { cp = kReplacement; return 1; }
    return len;
}

void ByTable(Table table, std::string_view s, std::wstring& out, std::vector<int>* starts) {
    // Output is appended after whatever `out` already holds.
    out.reserve(out.size() + s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto* begin = p;
    while (p < end) {
        const size_t before = out.size();
        int len = 1;
        switch (table) {
        case Table::Cp1251: out += static_cast<wchar_t>(kCp1251ToUnicode[*p]); break;
        case Table::Cp1252:
            out += static_cast<wchar_t>(*p >= 0x80 && *p < 0xA0 ? kCp1252High[*p - 0x80] : *p);
            break;
        case Table::Latin1: out += static_cast<wchar_t>(*p); break;
        case Table::Utf8: {
            uint32_t cp;
            len = DecodeUtf8(p, end, cp);
            AppendCodePoint(out, cp);
            break;
        }
        // None adds nothing; the callers in this file swap it for Cp1251 before calling.
        case Table::None: break;
        }
        // Each unit written for this input character records the byte offset of the character's
        // start, so the two units of a four-byte UTF-8 character share one offset.
        if (starts)
            for (size_t i = before; i < out.size(); ++i) starts->push_back(static_cast<int>(p - begin));
        p += len;
    }
}

std::string FromWideByTable(Table table, std::wstring_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const wchar_t c = s[i];
        switch (table) {
        case Table::Cp1251: {
            char b;
            // Characters that 1251 cannot hold become '?'.
            out += WideCharToAnsiChar(c, b) ? b : '?';
            break;
        }
        case Table::Cp1252: {
            // Below 0x80 and from 0xA0 to 0xFF, 1252 matches the character code byte for byte;
            // other characters are looked up among the 32 high entries, and become '?' when
            // absent.
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) { out += static_cast<char>(c); break; }
            char b = '?';
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == c) b = static_cast<char>(0x80 + k);
            out += b;
            break;
        }
        case Table::Latin1: out += c <= 0xFF ? static_cast<char>(c) : '?'; break;
        case Table::Utf8: {
            // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = U+1F600; any other surrogate becomes U+FFFD.
            uint32_t cp = static_cast<uint32_t>(c) & 0xFFFF;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() &&
                (static_cast<uint32_t>(s[i + 1]) & 0xFC00) == 0xDC00) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + ((static_cast<uint32_t>(s[i + 1]) & 0xFFFF) - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = kReplacement;
            }
            AppendUtf8(out, cp);
            break;
        }
        case Table::None: break;
        }
    }
    return out;
}

}  // namespace

const char16_t* SingleByteTable(int codePage) {
    // The Latin-1 and 1252 tables are filled on the first call and shared after; 1251 uses the
    // existing table, and UTF-8 or a table-less page gives null.
    static const char16_t* const latin1 = [] {
        static char16_t table[256];
        for (int i = 0; i < 256; ++i) table[i] = static_cast<char16_t>(i);
        return table;
    }();
    static const char16_t* const cp1252 = [] {
        static char16_t table[256];
        for (int i = 0; i < 256; ++i) table[i] = static_cast<char16_t>(i >= 0x80 && i < 0xA0 ? kCp1252High[i - 0x80] : i);
        return table;
    }();
    switch (TableFor(codePage)) {
    case Table::Cp1251: return kCp1251ToUnicode;
    case Table::Cp1252: return cp1252;
    case Table::Latin1: return latin1;
    default: return nullptr;
    }
}

const TPlatformCodePages* PlatformCodePages() {
    // Once SetPlatformCodePages has run its value wins, even null; otherwise only Windows builds
    // have services.
    if (gOverridden) return gOverride;
#ifdef _WIN32
    return &WindowsCodePages();
#else
    return nullptr;
#endif
}

void SetPlatformCodePages(const TPlatformCodePages* services) {
    gOverride = services;
    gOverridden = true;
}

bool EndsInsideCharacter(int codePage, std::string_view s) {
    // Empty text ends inside no character.
    if (s.empty()) return false;
    const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = begin + s.size();
    switch (TableFor(codePage)) {
    case Table::Utf8: {
        // Back over the continuation bytes a sequence of four could hold.
        const unsigned char* lead = end - 1;
        while (lead > begin && end - lead < 4 && (*lead & 0xC0) == 0x80) --lead;
        const unsigned b = *lead;
        // Example: text ending in C3 has lead C3 needing 2 bytes with one present, so it is cut;
        // ending in C3 A9 it is whole. A stray byte counts as length 1 and is never cut.
        const int len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
        return end - lead < len;
    }
    case Table::None: {
        const TPlatformCodePages* platform = PlatformCodePages();
        // Without platform services a table-less page is never reported as cut.
        if (!platform) return false;
        // A trail byte may look like a lead byte: only a walk from the start
        // tells which the last byte is.
        const char* p = s.data();
        const char* last = p + s.size() - 1;
        while (p < last) {
            const int step = platform->CharLength(codePage, p, last + 1);
            p += step < 1 ? 1 : step;
        }
        // When the walk steps past the last byte, that byte was the trail of the character before
        // it, and the text ends whole.
        if (p != last) return false;
        // Followed by any byte, a lead byte would take it.
        const char pair[2] = {*last, 'x'};
        return platform->CharLength(codePage, pair, pair + 2) > 1;
    }
    // A single-byte table never splits a character.
    default: return false;
    }
}

bool IsMultiByteCodePage(int codePage) {
    switch (TableFor(codePage)) {
    // UTF-8 is multi-byte and the tabled single-byte pages are not; only a table-less page needs
    // the platform.
    case Table::Utf8: return true;
    case Table::None: break;
    default: return false;
    }
    const TPlatformCodePages* platform = PlatformCodePages();
    if (!platform) return false;
    // Asked per character reference: the last answer is kept.
    thread_local const TPlatformCodePages* lastPlatform = nullptr;
    thread_local int lastPage = -1;
    thread_local bool lastAnswer = false;
    // The probe below is cached per thread by page and services, so switching the override forces
    // a new probe.
    if (codePage == lastPage && platform == lastPlatform) return lastAnswer;
    bool lead = false;
    // The page counts as multi-byte if any byte from 0x81 to 0xFE takes the following byte into
    // its character; a single-byte page costs all 126 probes.
    for (int b = 0x81; b <= 0xFE && !lead; ++b) {
        const char pair[2] = {static_cast<char>(b), 'x'};
        lead = platform->CharLength(codePage, pair, pair + 2) > 1;
    }
    lastPlatform = platform;
    lastPage = codePage;
    lastAnswer = lead;
    return lead;
}

// Example with limit 4096: at 4095 bytes the piece may not end; at 4096 it may if the last
// character is whole; from 4100 on it may end regardless.
bool PieceMayEnd(int codePage, std::string_view s, std::size_t size, std::size_t limit) {
    // A character of any code page read here takes at most four bytes.
    return size >= limit && (size >= limit + 4 || !EndsInsideCharacter(codePage, s));
}

std::wstring MultibyteToWideWithStarts(int codePage, std::string_view s, std::vector<int>& starts) {
    // `starts` is cleared first, so empty input gives empty results in both.
    starts.clear();
    std::wstring out;
    if (s.empty()) return out;
    Table table = TableFor(codePage);
    if (table == Table::None) {
        const TPlatformCodePages* platform = PlatformCodePages();
        if (platform && platform->ToWide(codePage, s, out) && !out.empty()) {
            // One unit per byte means each unit starts at its own byte.
            if (out.size() == s.size()) {
                for (size_t i = 0; i < s.size(); ++i) starts.push_back(static_cast<int>(i));
                return out;
            }
            // A multi-byte code page: unit i gets the start of the i-th character.
            const char* p = s.data();
            const char* end = p + s.size();
            // The walk stops once every unit has a start or the bytes run out; units left over
            // repeat the last start found, or 0.
            while (p < end && starts.size() < out.size()) {
                starts.push_back(static_cast<int>(p - s.data()));
                int step = platform->CharLength(codePage, p, end);
                p += step < 1 ? 1 : step;
            }
            while (starts.size() < out.size())
                starts.push_back(starts.empty() ? 0 : starts.back());
            return out;
        }
        // A failed or empty platform result is discarded and the bytes are read with the 1251
        // table instead.
        out.clear();
        table = Table::Cp1251;
    }
    ByTable(table, s, out, &starts);
    return out;
}

std::wstring MultibyteToWideString(int codePage, std::string_view s) {
    std::wstring out;
    if (s.empty()) return out;
    Table table = TableFor(codePage);
    if (table == Table::None) {
        const TPlatformCodePages* platform = PlatformCodePages();
        // The same fallback to the 1251 table, without the byte offsets.
        if (platform && platform->ToWide(codePage, s, out) && !out.empty()) return out;
        out.clear();
        table = Table::Cp1251;
    }
    ByTable(table, s, out, nullptr);
    return out;
}

std::string WideStringToMultibyte(int codePage, std::wstring_view s) {
    if (s.empty()) return {};
    Table table = TableFor(codePage);
    if (table == Table::None) {
        std::string out;
        const TPlatformCodePages* platform = PlatformCodePages();
        // When the platform cannot produce bytes, the text is written with the 1251 table, '?'
        // standing for characters it lacks.
        if (platform && platform->FromWide(codePage, s, out) && !out.empty()) return out;
        table = Table::Cp1251;
    }
    return FromWideByTable(table, s);
}

/*
 * Reads and edits INI text in memory, keeping the bytes of every line it does not touch. The
 * constructor strips a UTF-8 or UTF-16LE byte-order mark and keeps the text as UTF-8, or as raw
 * bytes when there is no mark; Bytes later puts the mark back. Every query walks the text line by
 * line through LineAt, which classifies a line from a byte offset. FindSection and FindEntry are
 * built on LineAt, and the writers splice FText in place. Names and values cross the public
 * methods as ANSI text, and names are matched through IniNameCompare.
 */
#include "framework/ini_text.h"

#include <algorithm>
#include <unordered_set>

#include "framework/cp1251.h"
#include "framework/sysutils.h"

#ifdef _WIN32
// IniNameKey must give equal keys for names that IniNameCompare finds equal, because Sections and
// Values drop duplicates by key.
TIniNameCompare IniNameCompare = AnsiCompareText;
TIniNameKey IniNameKey = AnsiCompareTextKey;
#else
TIniNameCompare IniNameCompare = CompareText;
TIniNameKey IniNameKey = UpperCase;
#endif

namespace {

// These marks pick the encoding, and UTF-16 is only recognised as little-endian.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// The blanks the platform trims around names and values; Ctrl-Z is the old
// end-of-file mark some editors still leave behind.
bool IsIniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsIniBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimBlanksRight(std::string_view s) {
    while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Keeps only the first line, so a written name or value cannot add lines: "a\r\nb" gives "a".
std::string_view CutAtLineBreak(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

std::string_view Unquote(std::string_view s) {
    // Strips one matching pair of quotes. "\"x'" stays as it is, and a lone quote (size 1) is not
    // touched.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// A name this format can hold as an entry's name and read back as the same one.
bool IsWritableKey(std::string_view key) {
    // A leading ';' or '[' would read back as a comment or a section, and any '=' would end the
    // name early.
    return !key.empty() && key.front() != ';' && key.front() != '[' && key.find('=') == std::string_view::npos;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::wstring units;
    units.reserve(bytes.size() / 2);
    // Pairs bytes as low byte then high byte; an odd trailing byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    return WideToUtf8(units);
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
    const std::wstring units = Utf8ToWide(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (wchar_t unit : units) {
        // Masks to 16 bits because wchar_t may be wider, then writes the low byte first.
        const auto u = static_cast<unsigned>(unit) & 0xFFFF;
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

}  // namespace

// With neither mark, FEncoding keeps its initial value and the bytes are kept as they are.
TIniText::TIniText(std::string fileBytes) : FText(std::move(fileBytes)) {
    if (std::string_view(FText).starts_with(kUtf8Mark)) {
        FEncoding = TEncoding::Utf8;
        FText.erase(0, kUtf8Mark.size());
    } else if (std::string_view(FText).starts_with(kUtf16Mark)) {
        FEncoding = TEncoding::Utf16;
        FText = Utf16LeToUtf8(std::string_view(FText).substr(kUtf16Mark.size()));
    }
}

// Puts back the mark that the constructor removed, so an unedited UTF-8 or ANSI file yields the
// same bytes.
std::string TIniText::Bytes() const {
    switch (FEncoding) {
        case TEncoding::Utf8: return std::string(kUtf8Mark) + FText;
        case TEncoding::Utf16: return std::string(kUtf16Mark) + Utf8ToUtf16Le(FText);
        case TEncoding::Ansi: break;
    }
    return FText;
}

std::string TIniText::ToAnsi(std::string_view raw) const {
    return FEncoding == TEncoding::Ansi ? std::string(raw) : Utf8ToAnsi(raw);
}

std::string TIniText::FromAnsi(std::string_view text) const {
    return FEncoding == TEncoding::Ansi ? std::string(text) : AnsiToUtf8(text);
}

bool TIniText::NameIs(std::string_view name, std::string_view ansi) const {
    // The temporary string from ToAnsi lives until the end of the full expression, so the view
    // passed to IniNameCompare stays valid.
    return IniNameCompare(FEncoding == TEncoding::Ansi ? name : std::string_view(ToAnsi(name)), ansi) == 0;
}

// For example, "a = 1\r\nb" at 0 gives End 5, Next 7, Name "a", ValueStart 4 and Value "1". A line
// that fits no kind keeps the default Kind. Name and Value view FText, so any edit invalidates
// them.
TIniText::TLine TIniText::LineAt(size_t start) const {
    TLine line;
    line.Start = start;
    const std::string_view text = FText;
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    line.End = end;
    // A CRLF pair counts as one break, as does a lone CR or LF. On an unterminated last line, Next
    // equals End.
    line.Next = end == text.size() ? end : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);

    const std::string_view raw = text.substr(start, end - start);
    size_t first = 0;
    while (first < raw.size() && IsIniBlank(raw[first])) ++first;
    if (first == raw.size()) {
        line.Kind = TLineKind::Blank;
        return line;
    }
    if (raw[first] == '[') {
        // Uses the last ']', so "[a]b]" names "a]b". A '[' with no later ']' falls through and can
        // still be an entry.
        const size_t close = raw.rfind(']');
        if (close != std::string_view::npos && close > first) {
            line.Kind = TLineKind::Section;
            line.Name = TrimBlanks(raw.substr(first + 1, close - first - 1));
            return line;
        }
    }
    // Only a leading ';' marks a comment; a ';' later in the line stays part of the value.
    if (raw[first] == ';') {
        line.Kind = TLineKind::Comment;
        return line;
    }
    const size_t equals = raw.find('=', first);
    if (equals == std::string_view::npos) return line;
    line.Name = TrimBlanksRight(raw.substr(first, equals - first));
    // "=x" has no name, so it is not an entry.
    if (line.Name.empty()) return line;
    line.Kind = TLineKind::Entry;
    size_t value = equals + 1;
    while (value < raw.size() && IsIniBlank(raw[value])) ++value;
    // ValueStart lies past the blanks after '=' but before any quote; WriteValue replaces from
    // here.
    line.ValueStart = start + value;
    line.Value = Unquote(TrimBlanksRight(raw.substr(value)));
    return line;
}

TIniText::TLine TIniText::FindSection(std::string_view name) const {
    name = TrimBlanks(name);
    // The first matching header wins; later repeats of the section are not searched. Start set to
    // npos means not found.
    for (size_t at = 0; at < FText.size();) {
        const TLine line = LineAt(at);
        if (line.Kind == TLineKind::Section && NameIs(line.Name, name)) return line;
        at = line.Next;
    }
    TLine none;
    none.Start = std::string::npos;
    return none;
}

TIniText::TLine TIniText::FindEntry(const TLine& header, std::string_view ident) const {
    ident = TrimBlanks(ident);
    // Stops at the next header, so entries in a later repeat of the same section are not seen.
    for (size_t at = header.Next; at < FText.size();) {
        const TLine line = LineAt(at);
        if (line.Kind == TLineKind::Section) break;
        if (line.Kind == TLineKind::Entry && NameIs(line.Name, ident)) return line;
        at = line.Next;
    }
    TLine none;
    none.Start = std::string::npos;
    return none;
}

bool TIniText::ReadValue(std::string_view section, std::string_view ident, std::string& value) const {
    const TLine header = FindSection(section);
    if (header.Start == std::string::npos) return false;
    const TLine entry = FindEntry(header, ident);
    if (entry.Start == std::string::npos) return false;
    value = ToAnsi(entry.Value);
    return true;
}

std::vector<std::string> TIniText::Sections() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (size_t at = 0; at < FText.size();) {
        const TLine line = LineAt(at);
        if (line.Kind == TLineKind::Section) {
            std::string name = ToAnsi(line.Name);
            // Keeps the first spelling among names with equal keys.
            if (seen.insert(IniNameKey(name)).second) names.push_back(std::move(name));
        }
        at = line.Next;
    }
    return names;
}

std::vector<std::string> TIniText::Names(std::string_view section) const {
    std::vector<std::string> names;
    // Built on Values, so it keeps the same first-of-each-name rule.
    for (auto& [name, value] : Values(section)) names.push_back(std::move(name));
    return names;
}

std::vector<std::pair<std::string, std::string>> TIniText::Values(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> values;
    const TLine header = FindSection(section);
    if (header.Start == std::string::npos) return values;
    // The first entry of each name, as FindEntry sees it, found in one pass.
    std::unordered_set<std::string> seen;
    for (size_t at = header.Next; at < FText.size();) {
        const TLine line = LineAt(at);
        if (line.Kind == TLineKind::Section) break;
        if (line.Kind == TLineKind::Entry) {
            std::string name = ToAnsi(line.Name);
            if (seen.insert(IniNameKey(name)).second) values.emplace_back(std::move(name), ToAnsi(line.Value));
        }
        at = line.Next;
    }
    return values;
}

// Follows the file's first break: a file using "\n" gets "\n", a lone CR gets "\r", and a file
// with no breaks gets CRLF.
std::string TIniText::NewLineEnding() const {
    const size_t end = FText.find_first_of("\r\n");
    if (end == std::string::npos) return "\r\n";
    return FText.compare(end, 2, "\r\n") == 0 ? "\r\n" : FText.substr(end, 1);
}

void TIniText::InsertLine(size_t at, std::string_view raw) {
    const std::string ending = NewLineEnding();
    std::string line;
    // Only the last line may lack an ending; it gets one before a line follows.
    if (at > 0 && FText[at - 1] != '\r' && FText[at - 1] != '\n') line = ending;
    line.append(raw).append(ending);
    FText.insert(at, line);
}

bool TIniText::WriteValue(std::string_view section, std::string_view ident, std::string_view value) {
    // Section, name and value are cut at the first break and trimmed. The result is false when the
    // name cannot be written or when nothing changes.
    const std::string_view sectionName = TrimBlanks(CutAtLineBreak(section));
    const std::string_view key = TrimBlanks(CutAtLineBreak(ident));
    if (!IsWritableKey(key)) return false;
    // No quotes are added, so a value that starts and ends with the same quote reads back without
    // them.
    const std::string rawValue = FromAnsi(TrimBlanks(CutAtLineBreak(value)));

    const TLine header = FindSection(sectionName);
    if (header.Start == std::string::npos) {
        TLine last;
        // Walks to the last line so that a blank line separates the new section, unless the text
        // already ends blank.
        for (size_t at = 0; at < FText.size(); at = last.Next) last = LineAt(at);
        if (!FText.empty() && last.Kind != TLineKind::Blank) InsertLine(FText.size(), "");
        InsertLine(FText.size(), "[" + FromAnsi(sectionName) + "]");
        InsertLine(FText.size(), FromAnsi(key) + "=" + rawValue);
        return true;
    }
    const TLine entry = FindEntry(header, key);
    if (entry.Start != std::string::npos) {
        // The old text runs from ValueStart to End, so quotes are included. An old value "\"x\""
        // therefore differs from x and is rewritten.
        const std::string_view old = std::string_view(FText).substr(entry.ValueStart, entry.End - entry.ValueStart);
        if (TrimBlanksRight(old) == rawValue) return false;
        FText.replace(entry.ValueStart, entry.End - entry.ValueStart, rawValue);
        return true;
    }
    // After the section's last entry: what follows it is often the next section's comment.
    size_t at = header.Next;
    for (size_t i = header.Next; i < FText.size();) {
        const TLine line = LineAt(i);
        if (line.Kind == TLineKind::Section) break;
        if (line.Kind == TLineKind::Entry) at = line.Next;
        i = line.Next;
    }
    InsertLine(at, FromAnsi(key) + "=" + rawValue);
    return true;
}

bool TIniText::EraseSection(std::string_view section) {
    // One pass that finds the ranges, one that removes them: files may repeat
    // a section many times over.
    section = TrimBlanks(section);
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t at = 0; at < FText.size();) {
        // Each range runs from a matching header to just past its last entry. Trailing blanks and
        // comments before the next header are kept. Every repeat of the section is removed.
        const TLine header = LineAt(at);
        at = header.Next;
        if (header.Kind != TLineKind::Section || !NameIs(header.Name, section)) continue;
        size_t last = header.Next;
        while (at < FText.size()) {
            const TLine line = LineAt(at);
            if (line.Kind == TLineKind::Section) break;
            at = line.Next;
            if (line.Kind == TLineKind::Entry) last = at;
        }
        ranges.emplace_back(header.Start, last);
        at = last;
    }
    if (ranges.empty()) return false;
    Remove(ranges);
    return true;
}

bool TIniText::DeleteKey(std::string_view section, std::string_view ident) {
    const TLine header = FindSection(section);
    if (header.Start == std::string::npos) return false;
    ident = TrimBlanks(ident);
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t at = header.Next; at < FText.size();) {
        const TLine line = LineAt(at);
        if (line.Kind == TLineKind::Section) break;
        // Removes every entry of that name, with its line break, but only inside the first
        // matching section.
        if (line.Kind == TLineKind::Entry && NameIs(line.Name, ident)) ranges.emplace_back(line.Start, line.Next);
        at = line.Next;
    }
    if (ranges.empty()) return false;
    Remove(ranges);
    return true;
}

void TIniText::Remove(const std::vector<std::pair<size_t, size_t>>& ranges) {
    size_t kept = ranges.front().first;
    for (size_t r = 0; r < ranges.size(); ++r) {
        const size_t from = ranges[r].second;
        const size_t to = r + 1 < ranges.size() ? ranges[r + 1].first : FText.size();
        std::copy(FText.begin() + static_cast<std::ptrdiff_t>(from), FText.begin() + static_cast<std::ptrdiff_t>(to),
                  FText.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += to - from;
    }
    FText.resize(kept);
}

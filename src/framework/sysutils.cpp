// The platform half of sysutils.h: casing and collation of code page 1251 text
// through UTF-16, and file names through the W functions.
#include "framework/sysutils.h"

#include <vector>

#include "framework/cp1251.h"
#include "framework/win.h"

namespace {

// Collation follows the Russian rules whatever the system locale is, so sorted
// lists come out the same on every machine.
const LCID kCollationLocale = MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT);

using CaseMapper = DWORD(WINAPI*)(LPWSTR, DWORD);

// Maps each character through UTF-16; a character whose other case has no
// code page 1251 form (the micro sign's capital is Greek) keeps its byte.
std::string MapCase(std::string_view s, CaseMapper mapper) {
    // The copy keeps the input's length and bytes, and the loop below indexes the wide text by
    // each byte's position, so it relies on one UTF-16 unit per byte. A byte is replaced only
    // where its mapped unit converts back to a single byte.
    std::string out(s);
    // Empty input returns at once, with no conversion and no platform call.
    if (s.empty()) return out;
    std::wstring wide = AnsiToWide(s);
    // The mapper rewrites the buffer in place over its whole length, and its return value is not
    // read.
    mapper(wide.data(), static_cast<DWORD>(wide.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        char mapped;
        if (WideCharToAnsiChar(wide[i], mapped)) out[i] = mapped;
    }
    return out;
}

// CompareStringW returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, or 0 on failure.
// Subtracting CSTR_EQUAL maps these to -1, 0 and 1; for example CSTR_LESS_THAN (1) minus
// CSTR_EQUAL (2) gives -1.
int Collate(std::string_view a, std::string_view b, DWORD flags) {
    const std::wstring wa = AnsiToWide(a);
    const std::wstring wb = AnsiToWide(b);
    const int result = CompareStringW(kCollationLocale, flags, wa.data(), static_cast<int>(wa.size()),
                                      wb.data(), static_cast<int>(wb.size()));
    if (result != 0) return result - CSTR_EQUAL;
    // Only invalid arguments fail; order by units then.
    return wa.compare(wb) < 0 ? -1 : (wa == wb ? 0 : 1);
}

// Every file routine below converts its name here before calling a W function.
std::wstring WidePath(std::string_view name) { return AnsiToWide(name); }

}  // namespace

// FormatMessageW gets language 0 so the system picks the message language. IGNORE_INSERTS keeps
// messages with %1-style placeholders from reading arguments that are never passed.
std::string SysErrorMessage(unsigned long errorCode) {
    wchar_t buffer[1024];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  errorCode, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    // Trailing CR, LF and blanks are cut, so "Access is denied.\r\n" becomes "Access is denied.".
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                          buffer[length - 1] == L' '))
        --length;
    // A failed lookup, or a text that was all line breaks and blanks, falls back to the bare
    // number.
    if (length == 0) return Format("System error %lu", errorCode);
    return WideToAnsi(std::wstring_view(buffer, length));
}

void RaiseLastWin32Error() {
    // The code is read first, before Format or SysErrorMessage make calls that could overwrite it.
    const DWORD code = GetLastError();
    // A failing call that set no code still raises, with a generic message instead of "code 0".
    if (code == ERROR_SUCCESS) throw EWin32Error("A call to an operating system function failed");
    throw EWin32Error(Format("System error, code %lu. %s", code, SysErrorMessage(code).c_str()));
}

void RaiseWin32Error(const std::string& what, unsigned long code) {
    // A code of 0 still raises, with the failed operation named.
    if (code == ERROR_SUCCESS) throw EWin32Error(what + ": the system gave no error code");
    throw EWin32Error(Format("%s: System error, code %lu. %s", what.c_str(), code, SysErrorMessage(code).c_str()));
}

std::string AnsiUpperCase(std::string_view s) { return MapCase(s, CharUpperBuffW); }

std::string AnsiLowerCase(std::string_view s) { return MapCase(s, CharLowerBuffW); }

// NORM_IGNORECASE here and flags 0 in AnsiCompareStr are the only difference between the two
// compares.
int AnsiCompareText(std::string_view a, std::string_view b) { return Collate(a, b, NORM_IGNORECASE); }

int AnsiCompareStr(std::string_view a, std::string_view b) { return Collate(a, b, 0); }

std::string AnsiCompareTextKey(std::string_view s) {
    const std::wstring wide = AnsiToWide(s);
    const int length = static_cast<int>(wide.size());
    // The first call, with a null buffer and size 0, returns the key's size in bytes. The second
    // call fills the key and must report the same size to be accepted.
    const int size = LCMapStringW(kCollationLocale, LCMAP_SORTKEY | NORM_IGNORECASE, wide.data(), length, nullptr, 0);
    std::string key(static_cast<size_t>(size), '\0');
    if (size > 0 && LCMapStringW(kCollationLocale, LCMAP_SORTKEY | NORM_IGNORECASE, wide.data(), length,
                                 reinterpret_cast<wchar_t*>(key.data()), size) == size)
        return key;
    // Collate orders by units when the platform fails; so do the keys.
    return "\x01" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

// Equality under the case-insensitive collation, so it agrees with AnsiCompareText and with
// AnsiCompareTextKey.
bool SameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

std::string ExpandFileName(std::string_view name) {
    // Empty and over-long names come back unchanged without a platform call.
    if (name.empty() || FileNameTooLong(name)) return std::string(name);
    const std::wstring wide = WidePath(name);
    // GetFullPathNameW returns the length without the terminator on success, and the size it
    // needs, terminator included, when the buffer is short. So length < size means success. A
    // 300-unit result first returns 301, the buffer grows to 302, and the second call returns 300.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()),
                                              buffer.data(), nullptr);
        // On failure the name is given back as it was.
        if (length == 0) return std::string(name);
        if (length < buffer.size()) return WideToAnsi(std::wstring_view(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

bool FileExists(std::string_view name) {
    // An over-long name counts as absent; no file call is made for it.
    if (FileNameTooLong(name)) return false;
    const DWORD attributes = GetFileAttributesW(WidePath(name).c_str());
    // A directory of that name does not count as a file, and DirectoryExists below checks the
    // opposite bit.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::string_view name) {
    if (FileNameTooLong(name)) return false;
    const DWORD attributes = GetFileAttributesW(WidePath(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFile(std::string_view name) { return !FileNameTooLong(name) && DeleteFileW(WidePath(name).c_str()) != 0; }

std::string GetCurrentDir() {
    // When the buffer is too small, GetCurrentDirectoryW returns the size it needs, terminator
    // included. The buffer grows to exactly that, and the next call returns one less. A return of
    // 0 gives an empty string.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return {};
        if (length < buffer.size()) return WideToAnsi(std::wstring_view(buffer.data(), length));
        buffer.resize(length);
    }
}

bool SetCurrentDir(std::string_view dir) {
    // False either for a refused over-long name or for a failed platform call.
    return !FileNameTooLong(dir) && SetCurrentDirectoryW(WidePath(dir).c_str()) != 0;
}

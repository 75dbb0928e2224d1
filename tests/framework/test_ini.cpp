// TIniFile on disk: what it reads from files other programs wrote, and the
// bytes it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/cp1251.h"
#include "framework/ini_text.h"
#include "framework/inifiles.h"
#include "framework/small_heap.h"
#include "framework/strings.h"
#include "framework/win.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::string>;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Turns a UTF-8 literal into the code page 1251 bytes that TIniFile reads and writes, so Cyrillic
// names can be written readably here.
std::string Ru(const char* utf8) { return Utf8ToAnsi(utf8); }

// Copies a TStrings into a vector in the list's own order, so a whole list can be compared in one
// EXPECT_EQ and printed when it differs.
Lines Contents(const TStrings& list) {
    Lines lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
    return lines;
}

// A UTF-16 little-endian file with its byte order mark.
std::string Utf16Le(const char* utf8) {
    // Each UTF-16 unit from Utf8ToWide goes out low byte first after the FF FE mark; a character
    // that needs a surrogate pair comes out as two units, both written the same way.
    std::string bytes = "\xFF\xFE";
    for (wchar_t unit : Utf8ToWide(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

// Lists the plain files in the current directory. Folders, "." and ".." included, are skipped, so
// a test can check that a write left no temporary or backup file next to the settings file. An
// empty directory or a failed search gives an empty list.
Lines FolderFiles() {
    Lines names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(WideToAnsi(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The file packs in every case the reader must settle. There is a key before any section, blanks
// and a trailing control byte around names and values, and quotes stripped only in a matching
// pair. It also has duplicate keys and sections where the first of any case wins, text after a
// closing bracket, and an unclosed header.
TEST(IniFile, ReadsValuesTrimmedAndUnquotedAsTheProfileFunctionsDo) {
    testing_support::TempWorkDir dir;
    // The whole file is written in cp1251 with CR LF, and the last line has no line end, so the
    // final key must still be read.
    WriteFileBytes("t.ini", Ru("orphan=before any section\r\n"
                               "[Main]\r\n"
                               "plain=value\r\n"
                               "  spaced  =  two words \t\x1A\r\n"
                               "double=\"quoted \"\r\n"
                               "single=' x '\r\n"
                               "mixed=\"x'\r\n"
                               "lone=\"\r\n"
                               "nbsp=\xC2\xA0x\r\n"
                               "empty=\r\n"
                               "eq=a=b\r\n"
                               ";comment=1\r\n"
                               "no equals sign\r\n"
                               "=no name\r\n"
                               "dup=first\r\n"
                               "DUP=second\r\n"
                               "[ Словарь ]\r\n"
                               "Термин=апельсин\r\n"
                               "ТЕРМИН=hidden by the first of any case\r\n"
                               "[Main]\r\n"
                               "later=hidden by the first [Main]\r\n"
                               "[Tail]junk\r\n"
                               "t=1\r\n"
                               "[Open\r\n"
                               "o=2"));
    TIniFile ini("t.ini");
    // "<default>" marks lookups that must not match anything. A key found by mistake then shows up
    // as a wrong value rather than passing silently.
    struct Case {
        std::string section, key, expected;
    } cases[] = {
        {"Main", "plain", "value"},
        {"main", " SPACED ", "two words"},
        {"Main", "double", "quoted "},
        {"Main", "single", " x "},
        {"Main", "mixed", "\"x'"},
        {"Main", "lone", "\""},
        {"Main", "nbsp", Ru("\xC2\xA0x")},  // no-break space is not a blank
        {"Main", "empty", ""},
        {"Main", "eq", "a=b"},
        {"Main", ";comment", "<default>"},
        {"Main", "no equals sign", "<default>"},
        {"Main", "dup", "first"},
        {"Main", "later", "<default>"},
        {Ru("СЛОВАРЬ"), Ru("тЕРМИН"), Ru("апельсин")},
        {"Tail", "t", "1"},
        {"Tail", "o", "2"},  // "[Open" is no header
        {"", "orphan", "<default>"},
        {"Main", "", "<default>"},
    };
    // Example: " SPACED " in "main" is trimmed and compared without case against "  spaced  ". The
    // value "  two words \t" plus the control byte is trimmed to "two words". "mixed" keeps both
    // quotes because they differ, and "lone" keeps its single quote.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;

    TStringList list;
    // Each section is listed once, in order of first appearance, spelled as in its first header
    // with the blanks inside the brackets trimmed. "[Open" is never listed.
    ini.ReadSections(&list);
    EXPECT_EQ(Contents(list), (Lines{"Main", Ru("Словарь"), "Tail"}));
    // Only the first [Main] is listed, in file order. The comment line, the line without '=', the
    // empty name and "DUP" (hidden by "dup") are left out.
    ini.ReadSection("MAIN", &list);
    EXPECT_EQ(Contents(list), (Lines{"plain", "spaced", "double", "single", "mixed", "lone", "nbsp", "empty", "eq", "dup"}));
    ini.ReadSectionValues(Ru("словарь"), &list);
    EXPECT_EQ(Contents(list), Lines{Ru("Термин=апельсин")});
    EXPECT_TRUE(ini.ValueExists("Main", "DUP"));
    // "later" exists only under the second [Main], which the reader ignores for lookups.
    EXPECT_FALSE(ini.ValueExists("Main", "later"));
    EXPECT_FALSE(ini.SectionExists("Open"));
}

// A settings file of a megabyte of short lines is read holding little more
// than its bytes, and reads as a small one does: the three keys before the
// lines, the first "key" of its section, nothing from "[sec" (no header), "="
// or a zero byte, and a section after them all. The meter is read whenever
// a name is compared, while the reader holds the file.
TEST(IniFile, ALargeFileIsReadHoldingLittleMoreThanItsBytes) {
    testing_support::TempWorkDir dir;
    // Three real keys come first. The rest is padding built from four kinds of line that must all
    // be skipped or hidden.
    std::string text = "[Schemas]\r\nSchema=a.sch\r\n[Description]\r\nRegKey=voc\r\nTitle=x\r\n";
    const std::string junk[] = {"key=value\r\n", "[sec\r\n", "=\r\n", std::string(1, '\0') + "\r\n"};
    // Stops once the text reaches at least 2^20 bytes. The "[sec" lines have no closing bracket,
    // so the thousands of "key=value" lines all stay in [Description], where only the first one
    // counts.
    for (size_t i = 0; text.size() < (1u << 20); ++i) text += junk[i % std::size(junk)];
    text += "[Tail]\r\nkey=last\r\n";
    WriteFileBytes("voc.ini", text);

    // Statics, so that the capture-free lambda below can reach them.
    static TIniNameCompare compare;
    static std::size_t peak;
    struct TMetered {
        // Wraps the current comparer in one that records the heap high-water mark and then
        // delegates to the saved one. The destructor puts the original back when the test ends,
        // even if an expectation fails on the way.
        TMetered() {
            compare = std::exchange(IniNameCompare, [](std::string_view a, std::string_view b) {
                peak = std::max(peak, HeapBytesInUse());
                return compare(a, b);
            });
        }
        ~TMetered() { IniNameCompare = compare; }
    } metered;
    // The baseline is taken before the constructor, so the peak covers everything the reader
    // allocates while it holds the file.
    const std::size_t before = peak = HeapBytesInUse();
    TIniFile ini("voc.ini");
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"Schemas", "Schema", "a.sch"}, {"Description", "RegKey", "voc"}, {"Description", "Title", "x"},
        {"Description", "key", "value"}, {"Tail", "key", "last"}, {"sec", "key", "-"},
        {"Description", "", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.expected) << c.section << "/" << c.key;
    // Above the baseline, the memory held at any name comparison must stay under twice the file's
    // size.
    EXPECT_LT(peak - before, 2 * text.size());
}

// The dictionary's own file: code page 1251, no byte order mark, CR LF.
TEST(IniFile, WritesLeaveEveryUntouchedByteAsItWas) {
    testing_support::TempWorkDir dir;
    // The file mixes comment lines, a line that is not INI syntax, a blank line, spaces around '='
    // and a trailing space in a value. Each step's expected text shows which bytes may change.
    const std::string original = Ru("; Словарь терминов\r\n"
                                    "[Описание]\r\n"
                                    "Название = Электроника \r\n"
                                    "# not ini syntax\r\n"
                                    "RegKey=voc\r\n"
                                    "\r\n"
                                    "; схемы оформления\r\n"
                                    "[Схемы]\r\n"
                                    "Схема=апельсин.sch\r\n");
    WriteFileBytes("voc.ini", original);
    TIniFile ini("voc.ini");

    // The steps run in order against the same file and object, so each expected text starts from
    // the previous step's result.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string expected;
    } steps[] = {
        {"same values", [&] {
             // Writing values already present and deleting a key or section that does not exist
             // must leave every byte as it was. The section and key names here match only without
             // case, and the stored value has blanks around it.
             ini.WriteString(Ru("описание"), Ru("НАЗВАНИЕ"), Ru("Электроника"));
             ini.WriteString(Ru("Схемы"), Ru("Схема"), Ru("апельсин.sch"));
             ini.DeleteKey(Ru("Схемы"), "missing");
             ini.EraseSection("missing");
         },
         original},
        {"new value", [&] { ini.WriteString(Ru("Описание"), Ru("Название"), Ru("Радио")); },
         Ru("; Словарь терминов\r\n[Описание]\r\nНазвание = Радио\r\n# not ini syntax\r\nRegKey=voc\r\n\r\n"
            "; схемы оформления\r\n[Схемы]\r\nСхема=апельсин.sch\r\n")},
        {"new key after the section's last line", [&] { ini.WriteString(Ru("Описание"), Ru("Ключ"), " 1 "); },
         Ru("; Словарь терминов\r\n[Описание]\r\nНазвание = Радио\r\n# not ini syntax\r\nRegKey=voc\r\nКлюч=1\r\n\r\n"
            "; схемы оформления\r\n[Схемы]\r\nСхема=апельсин.sch\r\n")},
        {"new section at the end", [&] { ini.WriteString("New", "a", "b\r\n[Injected]\r\nc=d"); },
         Ru("; Словарь терминов\r\n[Описание]\r\nНазвание = Радио\r\n# not ini syntax\r\nRegKey=voc\r\nКлюч=1\r\n\r\n"
            "; схемы оформления\r\n[Схемы]\r\nСхема=апельсин.sch\r\n\r\n[New]\r\na=b\r\n")},
        {"delete a key", [&] { ini.DeleteKey(Ru("ОПИСАНИЕ"), "regkey"); },
         Ru("; Словарь терминов\r\n[Описание]\r\nНазвание = Радио\r\n# not ini syntax\r\nКлюч=1\r\n\r\n"
            "; схемы оформления\r\n[Схемы]\r\nСхема=апельсин.sch\r\n\r\n[New]\r\na=b\r\n")},
        {"erase a section, keeping the next one's comment", [&] { ini.EraseSection(Ru("Описание")); },
         Ru("; Словарь терминов\r\n\r\n; схемы оформления\r\n[Схемы]\r\nСхема=апельсин.sch\r\n\r\n[New]\r\na=b\r\n")},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(ReadFileBytes("voc.ini"), step.expected) << step.what;
    }
    EXPECT_FALSE(ini.SectionExists("Injected"));
    // Only voc.ini is left after all the writes.
    EXPECT_EQ(FolderFiles(), Lines{"voc.ini"});
}

TEST(IniFile, KeepsEachFilesLineEndsAndEncoding) {
    testing_support::TempWorkDir dir;
    const std::string title = Ru("Словарь");
    struct Case {
        const char* what;
        // Example: in "mixed, no last end", the first line end is LF. After the unended "x=1" an
        // LF is added, then "Ключ=Знач\n", even though the line before used CR LF.
        std::string before, after;  // after writing [Описание] Ключ=Знач
    } cases[] = {
        {"LF", Ru("[Описание]\nTitle=Словарь\n"), Ru("[Описание]\nTitle=Словарь\nКлюч=Знач\n")},
        {"CR", Ru("[Описание]\rTitle=Словарь"), Ru("[Описание]\rTitle=Словарь\rКлюч=Знач\r")},
        {"mixed, no last end", Ru("[Описание]\nTitle=Словарь\r\nx=1"),
         Ru("[Описание]\nTitle=Словарь\r\nx=1\nКлюч=Знач\n")},
        {"UTF-8 mark", "\xEF\xBB\xBF[Описание]\r\nTitle=Словарь\r\n",
         "\xEF\xBB\xBF[Описание]\r\nTitle=Словарь\r\nКлюч=Знач\r\n"},
        {"UTF-16 mark", Utf16Le("[Описание]\nTitle=Словарь"), Utf16Le("[Описание]\nTitle=Словарь\nКлюч=Знач\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("e.ini", c.before);
        TIniFile ini("e.ini");
        // In every encoding the section matches without case and the value comes back as cp1251
        // bytes.
        EXPECT_EQ(ini.ReadString(Ru("описание"), "title", ""), title);
        ini.WriteString(Ru("Описание"), Ru("Ключ"), Ru("Знач"));
        EXPECT_EQ(ReadFileBytes("e.ini"), c.after);
    }
}

TEST(IniFile, AMissingFileGivesDefaultsAndTheFirstWriteMakesIt) {
    testing_support::TempWorkDir dir;
    TIniFile ini("new.ini");
    EXPECT_EQ(ini.ReadString("s", "k", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("s", "n", 7), 7);
    TStringList list;
    list.Add("stale");
    // The list is cleared first, so "stale" goes even though there is no file to read.
    ini.ReadSections(&list);
    EXPECT_EQ(list.Count(), 0);
    // Deleting, erasing and updating with no file must create nothing.
    ini.DeleteKey("s", "k");
    ini.EraseSection("s");
    ini.UpdateFile();
    EXPECT_EQ(FolderFiles(), Lines{});

    ini.WriteString(Ru("Раздел"), Ru("Ключ"), Ru("значение"));
    // The first write creates the file in cp1251 with CR LF and no byte order mark.
    EXPECT_EQ(ReadFileBytes("new.ini"), Ru("[Раздел]\r\nКлюч=значение\r\n"));
}

TEST(IniFile, AFailedWriteLeavesTheOldFileAsItWas) {
    testing_support::TempWorkDir dir;
    const std::string before = "[s]\r\nk=old\r\n";
    WriteFileBytes("ro.ini", before);
    // The read-only attribute makes every write to the file fail.
    ASSERT_TRUE(SetFileAttributesW(L"ro.ini", FILE_ATTRIBUTE_READONLY));
    TIniFile readOnly("ro.ini");
    // Both calls throw Exception. The file keeps its bytes, and the object still reads "old", so a
    // failed write does not change what it reports.
    EXPECT_THROW(readOnly.WriteString("s", "k", "new"), Exception);
    EXPECT_THROW(readOnly.DeleteKey("s", "k"), Exception);
    EXPECT_EQ(ReadFileBytes("ro.ini"), before);
    EXPECT_EQ(readOnly.ReadString("s", "k", ""), "old");
    // Clears the attribute again so the file can be deleted later.
    SetFileAttributesW(L"ro.ini", FILE_ATTRIBUTE_NORMAL);

    // Too large to be settings: read as empty, never written over.
    std::string huge = "[s]\r\nk=big\r\n";
    // The padding is ';' comment bytes up to one byte past 16 MiB. The text stays valid INI, so
    // only the size makes the reader treat it as empty.
    huge.resize((16u << 20) + 1, ';');
    WriteFileBytes("huge.ini", huge);
    TIniFile big("huge.ini");
    EXPECT_EQ(big.ReadString("s", "k", "def"), "def");
    try {
        big.WriteString("s", "k", "small");
        FAIL();
    } catch (const Exception& e) {
        // The message names the file as FileName() reports it.
        EXPECT_EQ(e.Message, "Unable to write to " + big.FileName());
    }
    EXPECT_EQ(ReadFileBytes("huge.ini").size(), huge.size());
    // The refused write left no other file behind.
    EXPECT_EQ(FolderFiles(), (Lines{"huge.ini", "ro.ini"}));
}

}  // namespace

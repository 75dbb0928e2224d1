/*
 * Tests the file utility routines against the real file system in a fresh work folder. It covers
 * names and long-path forms; copying, moving and deleting with Cyrillic names and names outside
 * the code page; progress reports and read-only files. Folder links made by the Wine host, shell
 * links, the file operator, the folder browser and the string and cursor resources are tested too.
 * Progress is observed through TRecorder, whose Max, Min and Position properties are registered as
 * setters that log each value and can throw once Position passes a limit. SetUp registers it as a
 * progress control and TearDown removes it again.
 */
#include "util/fileutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/cp1251.h"
#include "framework/sysutils.h"
#include "framework/typinfo.h"
#include "framework/win.h"

#include <shlobj.h>
#include "support/test_support.h"
#include "support/wait.h"
#include "util/progress.h"
#include "util/utilconst.h"

#undef CopyFile
#undef MoveFile

using testing_support::ReadFileBytes;
using testing_support::TempWorkDir;
using testing_support::WriteFileBytes;

namespace {

// Turns a UTF-8 literal into the ANSI code page string the routines under test take.
std::string A(const char* utf8) { return Utf8ToAnsi(utf8); }

// Names in a folder as the system holds them (UTF-8, sorted by the search).
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((AnsiToWide(dir) + L"\\*").c_str(), &data);
    // A missing folder gives an empty list.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        // The "." and ".." entries are left out.
        if (name != L"." && name != L"..") names.push_back(WideToUtf8(name));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// Records what the copy tells its progress control.
class TRecorder : public TControl {
public:
    using TControl::TControl;
    std::vector<std::string> Events;
    // -1 turns failing off; any Position greater than this throws EReadError.
    int64_t FailAbove = -1;  // a position past this raises, as a failing read would
};

// Type information for TRecorder: each property name maps to a setter that appends "max N", "min
// N" or the bare position to Events.
const TClassInfo kRecorderInfo{
    "TRecorder",
    nullptr,
    {
        {"Max", tkInteger, nullptr,
         [](TObject* o, int64_t v) { static_cast<TRecorder*>(o)->Events.push_back("max " + std::to_string(v)); }},
        {"Min", tkInteger, nullptr,
         [](TObject* o, int64_t v) { static_cast<TRecorder*>(o)->Events.push_back("min " + std::to_string(v)); }},
        {"Position", tkInteger, nullptr,
         [](TObject* o, int64_t v) {
             auto* r = static_cast<TRecorder*>(o);
             r->Events.push_back(std::to_string(v));
             // Throws from inside the copy's progress report, so the copy meets an exception in
             // the middle of its loop.
             if (r->FailAbove >= 0 && v > r->FailAbove) throw EReadError("Stream read error");
         }},
    }};

class FileutilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers TRecorder's properties, then names Max, Min and Position as its progress
        // properties; TearDown unregisters it so other tests are unaffected.
        RegisterClassInfo(typeid(TRecorder), &kRecorderInfo);
        RegisterProgressControl<TRecorder>("Max", "Min", "Position");
    }
    void TearDown() override { UnRegisterProgressControl<TRecorder>(); }
    TempWorkDir work_;
};

TEST(FileutilNames, DirectoryNamesAndValidity) {
    // A single letter is taken as a drive and gets ":\\"; a bare "C:" keeps its form.
    EXPECT_EQ(NormalDir("C"), "C:\\");
    EXPECT_EQ(NormalDir("C:"), "C:");
    EXPECT_EQ(NormalDir("C:\\x"), "C:\\x\\");
    EXPECT_EQ(NormalDir("C:\\x\\"), "C:\\x\\");
    EXPECT_EQ(NormalDir(""), "");
    // A root keeps its trailing backslash; only a deeper one is removed.
    EXPECT_EQ(RemoveBackSlash("C:\\"), "C:\\");
    EXPECT_EQ(RemoveBackSlash("C:\\x\\"), "C:\\x");
    EXPECT_EQ(RemoveBackSlash("C:\\x"), "C:\\x");
    EXPECT_EQ(RemoveBackSlash("\\"), "\\");
    // The empty name and names holding any of these characters are invalid, while spaces and ';'
    // are allowed.
    for (const char* bad : {"", "a<b", "a>b", "a\"b", "a[b", "a]b", "a|b"}) EXPECT_FALSE(ValidFileName(bad)) << bad;
    for (const char* good : {"a.txt", "C:\\dir\\a.txt", "a b;c"}) EXPECT_TRUE(ValidFileName(good)) << good;
}

TEST(FileutilNames, LongPathsTakeTheExtendedForm) {
    const std::wstring deep = L"C:\\" + std::wstring(300, L'x');
    // Paths longer than MAX_PATH take the "\\\\?\\" prefix, and UNC ones take the "\\\\?\\UNC\\"
    // form. Prefixed paths, "C:\\short" and a 259-character path are left as they are.
    EXPECT_EQ(ExtendedLengthForm(deep), L"\\\\?\\" + deep);
    EXPECT_EQ(ExtendedLengthForm(L"\\\\srv\\share\\" + std::wstring(300, L'y')),
              L"\\\\?\\UNC\\srv\\share\\" + std::wstring(300, L'y'));
    EXPECT_EQ(ExtendedLengthForm(L"C:\\short"), L"C:\\short");
    EXPECT_EQ(ExtendedLengthForm(L"\\\\?\\" + deep), L"\\\\?\\" + deep);
    EXPECT_EQ(ExtendedLengthForm(std::wstring(259, L'z')), std::wstring(259, L'z'));
}

TEST_F(FileutilTest, CyrillicTreeSurvivesEveryRoutine) {
    const std::string dir = work_.Path() + "\\" + A("папка\\вложенная");
    ASSERT_TRUE(ForceDirectories(dir));
    ASSERT_TRUE(DirExists(dir));
    const std::string file = dir + "\\" + A("файл.txt");
    WriteFileBytes(file, "содержимое");
    // "содержимое" is ten letters, two bytes each in UTF-8, so 20 bytes shows the file holds the
    // UTF-8 text.
    EXPECT_EQ(GetFileSize(file), 20);
    // A folder and a missing file both give -1.
    EXPECT_EQ(GetFileSize(dir), -1);
    EXPECT_EQ(GetFileSize(dir + "\\missing"), -1);
    EXPECT_NE(FileDateTime(file), 0.0);
    EXPECT_EQ(FileDateTime(dir + "\\missing"), 0.0);
    EXPECT_TRUE(HasAttr(dir, FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(HasAttr(file, FILE_ATTRIBUTE_READONLY));

    const std::string copy = dir + "\\" + A("копия.txt");
    CopyFile(file, copy);
    EXPECT_EQ(ReadFileBytes(copy), "содержимое");
    // The copy keeps the source's modified time, within two seconds (2/86400 of a day).
    EXPECT_NEAR(FileDateTime(copy), FileDateTime(file), 2.0 / 86400);
    // A folder as destination takes the copy under the source's name.
    CopyFile(file, work_.Path() + "\\" + A("папка"));  // into a folder
    EXPECT_EQ(ReadFileBytes(work_.Path() + "\\" + A("папка\\файл.txt")), "содержимое");
    MoveFile(copy, dir + "\\" + A("перенос.txt"));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"перенос.txt", "файл.txt"}));
    EXPECT_EQ(ShortToLongPath(dir + "\\" + A("файл.txt")), file);
    EXPECT_EQ(ShortToLongFileName(file), file);

    // The mask removes only "перенос.txt".
    EXPECT_TRUE(DeleteFiles(dir + "\\" + A("пер*.txt")));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"файл.txt"}));
    // The file is made read-only so ClearDir must remove a protected file too; the folder itself
    // goes as well, leaving the work folder empty.
    SetFileAttributesW(AnsiToWide(file).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(ClearDir(work_.Path() + "\\" + A("папка"), true));
    EXPECT_TRUE(Listing(work_.Path()).empty());
}

TEST_F(FileutilTest, CopiesReportEachBlockAndEndAtZero) {
    struct Case {
        int size;
        std::vector<std::string> events;
    } cases[] = {
        {0, {"max 0", "min 0", "0", "0", "0"}},
        {8191, {"max 8191", "min 0", "0", "8191", "0"}},
        {8192, {"max 8192", "min 0", "0", "8192", "8192", "0"}},  // the second read returns nothing
        {8193, {"max 8193", "min 0", "0", "8192", "8193", "0"}},
    };
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        // Bytes vary by position, so a misplaced block would change the copy.
        for (int i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7);
        WriteFileBytes("src.bin", bytes);
        owned_ptr<TRecorder> recorder(new TRecorder(nullptr));
        CopyFile("src.bin", "dst.bin", recorder.get());
        EXPECT_EQ(recorder->Events, c.events) << c.size;
        EXPECT_EQ(ReadFileBytes("dst.bin"), bytes) << c.size;
    }
}

TEST_F(FileutilTest, CopyOntoItselfKeepsTheContent) {
    WriteFileBytes("a.txt", "keep me");
    // The same file is named by a relative upper-case path, the full path and the short name;
    // copying onto itself must not empty it.
    const std::string shortName = LongToShortFileName(work_.Path() + "\\a.txt");
    for (const std::string& same : {std::string(".\\A.TXT"), work_.Path() + "\\a.txt", shortName}) {
        CopyFile("a.txt", same);
        EXPECT_EQ(ReadFileBytes("a.txt"), "keep me") << same;
    }
    // A rename that changes only the case keeps the content.
    MoveFile("a.txt", "A.TXT");
    EXPECT_EQ(ReadFileBytes("a.txt"), "keep me");
    EXPECT_TRUE(IsSameFile("a.txt", ".\\A.txt"));
    WriteFileBytes("b.txt", "other");
    EXPECT_FALSE(IsSameFile("a.txt", "b.txt"));
}

TEST_F(FileutilTest, AFailedCopyLeavesTheOldDestination) {
    WriteFileBytes("src.bin", std::string(20000, 'n'));
    WriteFileBytes("dst.bin", "old");
    owned_ptr<TRecorder> recorder(new TRecorder(nullptr));
    recorder->FailAbove = 8192;  // fails after the second block
    EXPECT_THROW(CopyFile("src.bin", "dst.bin", recorder.get()), EReadError);
    // The destination keeps "old" and the folder holds no leftover partial file.
    EXPECT_TRUE(ReadFileBytes("dst.bin") == "old");
    EXPECT_EQ(Listing(work_.Path()), (std::vector<std::string>{"dst.bin", "src.bin"}));
    // The exception comes at 16384, yet the closing 0 is still reported.
    EXPECT_EQ(recorder->Events, (std::vector<std::string>{"max 20000", "min 0", "0", "8192", "16384", "0"}));
}

TEST_F(FileutilTest, ReadOnlyDestinationsAndMessages) {
    WriteFileBytes("src.txt", "new");
    WriteFileBytes("ro.txt", "old");
    SetFileAttributesW(L"ro.txt", FILE_ATTRIBUTE_READONLY);
    try {
        // Without the flag a read-only destination is refused with EFCreateError naming the file.
        CopyFileEx("src.txt", "ro.txt", false, false);
        ADD_FAILURE();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message, "Cannot create file ro.txt");
    }
    EXPECT_EQ(ReadFileBytes("ro.txt"), "old");
    // A failed copy over it with the flag keeps it read-only.
    WriteFileBytes("big.txt", std::string(10000, 'b'));
    owned_ptr<TRecorder> failing(new TRecorder(nullptr));
    // Any position above zero throws, so the copy fails at its first block.
    failing->FailAbove = 0;
    EXPECT_THROW(CopyFileEx("big.txt", "ro.txt", true, false, failing.get()), EReadError);
    EXPECT_TRUE(HasAttr("ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ReadFileBytes("ro.txt"), "old");
    // With the flag the read-only file is replaced.
    CopyFileEx("src.txt", "ro.txt", true, false);
    EXPECT_EQ(ReadFileBytes("ro.txt"), "new");
    try {
        CopyFile("missing.txt", "x.txt");
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file missing.txt");
    }
    // A read-only source moves, and a failed move keeps it read-only.
    WriteFileBytes("ro-src.txt", "ro");
    SetFileAttributesW(L"ro-src.txt", FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(L"ro.txt", FILE_ATTRIBUTE_READONLY);
    // Moving onto a read-only destination fails with EFCreateError, and the source stays
    // read-only.
    EXPECT_THROW(MoveFile("ro-src.txt", "ro.txt"), EFCreateError);
    EXPECT_TRUE(HasAttr("ro-src.txt", FILE_ATTRIBUTE_READONLY));
    MoveFile("ro-src.txt", "moved.txt");
    EXPECT_FALSE(FileExists("ro-src.txt"));
    EXPECT_EQ(ReadFileBytes("moved.txt"), "ro");
    // Leaves ro.txt writable when the test ends.
    SetFileAttributesW(L"ro.txt", FILE_ATTRIBUTE_NORMAL);
}

// The host's name of a Windows path under Wine; empty elsewhere.
std::wstring HostName(const std::string& path) {
    using UnixName = char* (*)(const wchar_t*);
    // The export exists only under Wine; elsewhere the pointer is null and the result empty.
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(AnsiToWide(path).c_str()) : nullptr;
    if (!name) return {};
    std::wstring result = Utf8ToWide(name);
    // The returned buffer belongs to the caller and is freed on the process heap.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Runs a program of the host (Wine starts its executables directly).
bool RunHost(const wchar_t* program, std::wstring commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Waits at most kStateWaitMs, and true is returned even if the program is still running then.
    WaitForSingleObject(pi.hProcess, testing_support::kStateWaitMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Wine shows a host symbolic link to a folder as a directory with the reparse
// attribute; links made from inside Wine do not exist, so the host makes this one.
bool MakeHostFolderLink(const std::string& target, const std::string& link) {
    const std::wstring hostTarget = HostName(target), hostLink = HostName(link);
    if (hostTarget.empty() || hostLink.empty()) return false;
    // Fails when either name has no host form or the program cannot be started.
    if (!RunHost(L"Z:\\bin\\ln", L"ln -s \"" + hostTarget + L"\" \"" + hostLink + L"\"")) return false;
    // The host's program may outlive the handle Wine gives for it.
    testing_support::WaitFor([&] { return HasAttr(link, FILE_ATTRIBUTE_DIRECTORY); });
    // True only when the link shows as a reparse point and not as a plain folder.
    return HasAttr(link, FILE_ATTRIBUTE_REPARSE_POINT);
}

void RemoveHostLink(const std::string& link) {
    const std::wstring hostLink = HostName(link);
    if (hostLink.empty() || !RunHost(L"Z:\\bin\\rm", L"rm -f \"" + hostLink + L"\"")) return;
    testing_support::WaitFor([&] { return !HasAttr(link, 0); });
}

TEST_F(FileutilTest, ClearDirNeverClearsWhatALinkPointsTo) {
    // Runs once with a target holding a file and once with an empty target.
    for (const bool targetEmpty : {false, true}) {
        const std::string kept = work_.Path() + (targetEmpty ? "\\empty" : "\\kept");
        const std::string cleared = work_.Path() + "\\cleared";
        ForceDirectories(kept);
        if (!targetEmpty) WriteFileBytes(kept + "\\precious.txt", "x");
        ForceDirectories(cleared + "\\sub");
        WriteFileBytes(cleared + "\\sub\\a.txt", "a");
        // Skipped where the host cannot make a link, as when HostName finds no Wine export.
        if (!MakeHostFolderLink(kept, cleared + "\\link")) GTEST_SKIP() << "the host could not make a folder link";
        const bool done = ClearDir(cleared, true);
        // Wine cannot remove the link without reaching its target, so the link stays.
        EXPECT_EQ(done, !DirExists(cleared));
        EXPECT_FALSE(DirExists(cleared + "\\sub"));
        EXPECT_TRUE(DirExists(kept)) << targetEmpty;
        if (!targetEmpty) {
            EXPECT_TRUE(ReadFileBytes(kept + "\\precious.txt") == "x");
        }
        RemoveHostLink(cleared + "\\link");
        // The link is removed first so that this ClearDir can clean up the rest before the next
        // round.
        ClearDir(cleared, true);
    }
}

TEST_F(FileutilTest, DeletingStaysInsideTheMask) {
    WriteFileBytes("a.htm", "");
    WriteFileBytes("index.html", "");
    CreateDirectoryW(L"dir.htm", nullptr);
    // The mask is held to exactly: index.html and the folder dir.htm both stay.
    EXPECT_TRUE(DeleteFiles("*.htm"));
    EXPECT_EQ(Listing(work_.Path()), (std::vector<std::string>{"dir.htm", "index.html"}));
    // An empty mask deletes nothing yet reports success, while ClearDir with an empty folder name
    // fails.
    EXPECT_TRUE(DeleteFiles(""));
    EXPECT_FALSE(ClearDir("", true));
    EXPECT_EQ(Listing(work_.Path()).size(), 2u);
    WriteFileBytes("b.txt", "");
    // Every mask in the list is applied.
    EXPECT_TRUE(DeleteFilesEx({"*.html", "*.txt"}));
    EXPECT_EQ(Listing(work_.Path()), (std::vector<std::string>{"dir.htm"}));
}

TEST_F(FileutilTest, ForceDirectoriesReportsTheWholePath) {
    // A trailing backslash is accepted, and every level of the path is made.
    EXPECT_TRUE(ForceDirectories("a\\b\\c\\"));
    EXPECT_TRUE(DirExists("a\\b\\c"));
    // A name of one or two characters is made like any other; a drive is not.
    for (const char* name : {"x", "yz", "q\\"}) {
        EXPECT_TRUE(ForceDirectories(name)) << name;
        EXPECT_TRUE(DirExists(name)) << name;
    }
    // A drive alone, a path through a file and an unreachable share all fail.
    EXPECT_FALSE(ForceDirectories("Q:"));
    WriteFileBytes("file", "");
    EXPECT_FALSE(ForceDirectories("file\\sub"));
    EXPECT_FALSE(ForceDirectories("\\\\nosuchserver\\share"));
}

TEST_F(FileutilTest, DeepTreesTakeTheExtendedForm) {
    std::string dir = work_.Path();
    while (dir.size() < 440) dir += "\\" + A("глубже");
    ASSERT_TRUE(ForceDirectories(dir));
    WriteFileBytes("src.txt", "deep");
    const std::string target = dir + "\\" + A("файл.txt");
    ASSERT_GT(target.size(), 459u - 20);
    CopyFile("src.txt", target);
    EXPECT_EQ(GetFileSize(target), 4);
    EXPECT_TRUE(ClearDir(work_.Path() + "\\" + A("глубже"), true));
    EXPECT_EQ(Listing(work_.Path()), (std::vector<std::string>{"src.txt"}));
}

TEST_F(FileutilTest, NamesOutsideTheCodePageComeBackShort) {
    // The Greek letters have no form in the ANSI code page.
    const std::wstring wide = AnsiToWide(work_.Path()) + L"\\\u03b1\u03b2\u03b3-long-name.txt";
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    wchar_t shortName[MAX_PATH];
    ASSERT_GT(GetShortPathNameW(wide.c_str(), shortName, MAX_PATH), 0u);
    const std::string name = ShortToLongFileName(WideToAnsi(shortName));
    // The returned name carries no '?' for lost letters and stays usable, as GetFileSize and
    // ShortToLongPath on it show.
    EXPECT_EQ(name.find('?'), std::string::npos) << name;
    EXPECT_EQ(GetFileSize(name), 0);
    EXPECT_EQ(ShortToLongPath(name), work_.Path() + "\\" + ExtractFileName(name));
    WriteFileBytes("plain.txt", "");
    // The mask also matches the wide name, while plain.txt stays.
    EXPECT_TRUE(DeleteFiles(work_.Path() + "\\*-long-name.txt"));
    EXPECT_EQ(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Listing(work_.Path()), (std::vector<std::string>{"plain.txt"}));
}

TEST_F(FileutilTest, LinksAreMadeInTheSpecialFolder) {
    WriteFileBytes("target.txt", "");
    const std::string display = A("ссылка для теста");
    // The link goes into the Favorites folder as the display name plus ".lnk".
    ASSERT_TRUE(CreateFileLink(work_.Path() + "\\target.txt", display, CSIDL_FAVORITES));
    wchar_t folder[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_FAVORITES, FALSE));
    const std::wstring link = std::wstring(folder) + L"\\" + AnsiToWide(display) + L".lnk";
    EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileLink(display, CSIDL_FAVORITES));
    EXPECT_EQ(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileutilTest, LinksWithPathsInTheirNamesAreRefused) {
    // Names that would reach another folder, and the empty name, are refused for both creating and
    // deleting.
    for (const char* name : {"..\\x", "a/b", "a\\b", "..", ""}) {
        EXPECT_FALSE(CreateFileLink("C:\\windows\\notepad.exe", name, CSIDL_FAVORITES)) << name;
        EXPECT_FALSE(DeleteFileLink(name, CSIDL_FAVORITES)) << name;
    }
}

TEST_F(FileutilTest, FileOperatorCopiesAndDeletesListedNames) {
    WriteFileBytes("one.txt", "1");
    WriteFileBytes("two.txt", "2");
    CreateDirectoryW(L"out", nullptr);
    owned_ptr<TFileOperator> op(new TFileOperator(nullptr));
    // With no Source nothing is done and Execute returns false.
    EXPECT_FALSE(op->Execute());  // no source: nothing to do
    op->Source = "one.txt;two.txt";
    op->Destination = "out";
    // These options keep the shell from showing progress, confirmation or error windows.
    op->Options = flSilent | flNoConfirmation | flNoErrorUI;
    EXPECT_TRUE(op->Execute());
    EXPECT_FALSE(op->Aborted());
    EXPECT_EQ(Listing(work_.Path() + "\\out"), (std::vector<std::string>{"one.txt", "two.txt"}));
    op->Operation = foDelete;
    // Names separated by '|' work as well as those separated by ';'.
    op->Source = "out\\one.txt|out\\two.txt";
    EXPECT_TRUE(op->Execute());
    EXPECT_TRUE(Listing(work_.Path() + "\\out").empty());
}

}  // namespace

namespace {

TEST_F(FileutilTest, BrowseFolderDialogReturnsTheSelectedFolder) {
    // A folder that existed before the run: the shell's tree under Wine may not yet
    // show one made a moment ago.
    const std::string folder = GetWindowsDir();
    // Runs without and with a help context; only the nonzero context brings a help button.
    for (int helpContext : {0, 77}) {
        owned_ptr<TBrowseFolderDlg> dlg(new TBrowseFolderDlg(nullptr));
        dlg->FolderName = folder;
        dlg->DialogText = A("Выберите папку");
        dlg->HelpContext = helpContext;
        bool hadHelpButton = false;
        bool closing = false;
        // OK once the tree shows the folder; Cancel if it never does.
        auto closeWhenSelected = [&] {
            // `closing` keeps IDOK from being posted twice when the selection changes again before
            // the dialog ends.
            if (closing || dlg->SelectedName() != folder) return;
            closing = true;
            PostMessageW(static_cast<HWND>(dlg->Handle()), WM_COMMAND, IDOK, 0);
        };
        dlg->OnInitialized = [&](TObject*) {
            HWND h = static_cast<HWND>(dlg->Handle());
            hadHelpButton = GetDlgItem(h, 0xFFFF) != nullptr;
            // If the folder is never selected, IDCANCEL after five seconds makes Execute return
            // false, so the assertion fails instead of hanging.
            SetTimer(h, 1, 5000, [](HWND w, UINT, UINT_PTR, DWORD) { PostMessageW(w, WM_COMMAND, IDCANCEL, 0); });
            closeWhenSelected();
        };
        dlg->OnSelChanged = [&](TObject*) { closeWhenSelected(); };
        ASSERT_TRUE(dlg->Execute()) << helpContext << " " << dlg->SelectedName();
        EXPECT_EQ(dlg->FolderName, folder);
        EXPECT_EQ(hadHelpButton, helpContext != 0);
        // The dialog's window is gone once Execute returns.
        EXPECT_EQ(dlg->Handle(), nullptr);
    }
}

}  // namespace

namespace {

TEST(UtilStrings, TheMessagesComeFromTheStringTable) {
    EXPECT_EQ(LoadUtilString(utilconst::SReadError), "Stream read error");
    EXPECT_EQ(LoadUtilString(utilconst::SWriteError), "Stream write error");
    EXPECT_EQ(LoadUtilString(utilconst::SHelpButton), "&Help");
    EXPECT_EQ(UtilMessage(utilconst::SFOpenError, "a.txt"), "Cannot open file a.txt");
    // "%s" inside the argument is inserted as text, not read as a format.
    EXPECT_EQ(UtilMessage(utilconst::SFCreateError, "100%s"), "Cannot create file 100%s");
    EXPECT_EQ(LoadUtilString(1), "") << "an id the table lacks";
}

TEST(UtilCursors, TheDrawnCursorsLoadAndInstallOnlyWhenPresent) {
    // The drawn data makes cursors (when the test knows where the sources are).
    for (const char* name : {"util_hand.bin", "util_drag.bin"}) {
        // Without a known source folder the check of the drawn cursor data is skipped.
        if (testing_support::SourceDir().empty()) break;
        std::string data = ReadFileBytes(testing_support::SourceDir() + "\\resources\\" + name);
        HCURSOR cursor = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(data.data()), static_cast<DWORD>(data.size()),
                                                  FALSE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
        EXPECT_NE(cursor, nullptr) << name;
        if (cursor) DestroyCursor(cursor);
    }
    // With the resources linked in, 14000 and 14001 become ours; without, the
    // screen's list stays as it was.
    const bool linked = FindResourceW(GetModuleHandleW(nullptr), L"UTIL_HANDCUR", MAKEINTRESOURCEW(10)) != nullptr;
    const HICON handBefore = ScreenCursor(UtilHandCursor);
    const HICON dragBefore = ScreenCursor(UtilDragCursor);
    InstallUtilCursors();
    // Each cursor changes exactly when the resource is linked in.
    EXPECT_EQ(ScreenCursor(UtilHandCursor) != handBefore, linked);
    EXPECT_EQ(ScreenCursor(UtilDragCursor) != dragBefore, linked);
}

}  // namespace

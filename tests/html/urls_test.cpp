#include "html/urls.h"

#include <gtest/gtest.h>

namespace {

TEST(Urls, GetBase) {
    EXPECT_EQ(GetBase("http://host/dir/page.htm?x=1"), "http://host/dir/");
    EXPECT_EQ(GetBase("http://host"), "http://host/");
    EXPECT_EQ(GetBase("  dir/a.htm "), "dir/");
    EXPECT_EQ(GetBase("a.htm"), "a.htm/");
}

TEST(Urls, Combine) {
    struct Case {
        const char* base;
        const char* rel;
        const char* result;
    } cases[] = {
        {"http://host/a/b/", "../c.htm", "http://host/a/c.htm"},
        {"http://host/a/", "/x.htm", "http://host/x.htm"},
        {"http://host/", "../../x", "http://host/x"},
        {"http://host/a", "//other/p", "http://other/p"},
        {"http://host/a/b", "c/./d/../e.htm", "http://host/a/b/c/e.htm"},
        {"http://host/a/", " ", "http://host/a/"},
        {"http://host/a/b/", "../../../../x", "http://host/x"},
        {"dir/sub", "../x.htm", "dir/x.htm"},
        {"file:///c|/dir/", "../a.htm", "file:///c|/a.htm"},
        // With no '/' after the host, the root is the host.
        {"http://host", "/x.htm", "http://host/x.htm"},
        {"http://host", "../x.htm", "http://host/x.htm"},
    };
    for (const Case& c : cases) EXPECT_EQ(Combine(c.base, c.rel), c.result) << c.base << " + " << c.rel;
}

TEST(Urls, CombineClimbsInLinearTimeAndNeverAboveTheRoot) {
    std::string rel;
    for (int i = 0; i < 10000; ++i) rel += "../";
    rel += "x.htm";
    EXPECT_EQ(Combine("http://host/a/b/c/", rel), "http://host/x.htm");
    std::string deep = "http://host/";
    for (int i = 0; i < 10000; ++i) deep += "d/";
    EXPECT_EQ(Combine(deep, rel), "http://host/x.htm");
}

TEST(Urls, NormalizeAndIsFullURL) {
    EXPECT_EQ(Normalize("host/a/./b"), "http://host/a/b");
    EXPECT_EQ(Normalize("www.x"), "http://www.x/");
    EXPECT_EQ(Normalize("www.x?q=/./"), "http://www.x/?q=/./");
    EXPECT_FALSE(IsFullURL("page.htm?u=http://x"));
    EXPECT_TRUE(IsFullURL("MAILTO:someone"));
    EXPECT_TRUE(IsFullURL("http://x/y"));
    EXPECT_FALSE(IsFullURL("dir/http://x"));
}

TEST(Urls, Parts) {
    EXPECT_EQ(GetURLExtension("a.html"), "html");
    EXPECT_EQ(GetURLExtension("a.longext"), "");
    EXPECT_EQ(GetURLExtension("dir/a.gif?x.y=1"), "gif");
    EXPECT_EQ(GetURLFilenameAndExt("http://h/d/f.htm"), "f.htm");
    EXPECT_EQ(GetURLFilenameAndExt("f.htm"), "f.htm");
    EXPECT_EQ(GetProtocol("HTTP://h/x?y=ftp://z"), "http");

    std::string proto, user, pass, host, port, path;
    ParseURL("ftp://jo:secret@files.example:21/dir/f", proto, user, pass, host, port, path);
    EXPECT_EQ(proto, "ftp");
    EXPECT_EQ(user, "jo");
    EXPECT_EQ(pass, "secret");
    EXPECT_EQ(host, "files.example");
    EXPECT_EQ(port, "21");
    EXPECT_EQ(path, "/dir/f");
    ParseURL("", proto, user, pass, host, port, path);
    EXPECT_EQ(proto + user + pass + host + port + path, "");
}

TEST(Urls, DosAndHtmlFileNames) {
    EXPECT_EQ(DosToHTML("C:\\Docs\\a.htm"), "C|/Docs/a.htm");
    EXPECT_EQ(DosToHTML("file://C:\\a.htm"), "file://C|/a.htm");
    EXPECT_EQ(HTMLToDos("file:///C|/dir/a%20b.htm"), "C:\\dir\\a b.htm");
    EXPECT_EQ(HTMLToDos("file:C|a.htm"), "file:C|a.htm");
    EXPECT_EQ(HTMLToDos("%41b"), "%41b");
    EXPECT_EQ(HTMLToDos("a%2541"), "aA");
    EXPECT_EQ(HTMLToDos("a%zz%41"), "a%zz%41");
    EXPECT_EQ(HTMLServerToDos("/img/a.gif", "C:\\site"), "C:\\site\\img\\a.gif");
    EXPECT_EQ(HTMLServerToDos("C:/x.gif", "C:\\site"), "C:\\x.gif");
}

}  // namespace

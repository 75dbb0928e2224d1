// A table whose row spans shrink as its column spans grow, row by row: row r
// of N holds a cell spanning the N - r rows left and one spanning r + 1
// columns, so the table is N rows by 2N columns. For N = 400, 600 and 800,
// and for pages of 64 KB, 1 MB and 16 MB of such rows: the time to read and
// to lay out at 640 pixels and the process's peak memory. Each figure comes
// from a process of its own, so the peaks do not mix; "cut" marks a page
// the reader stopped at the document budget. Built for Windows with
// the tests, and natively with bench/native/table_spans.sh.
//   bench_table_spans [LIMIT_SECONDS]
//   bench_table_spans one ROWS|BYTESk [LIMIT_SECONDS]     (one figure)
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef _WIN32
// The heap meter is kept as the program keeps it, so the document budget
// weighs what it would weigh there.
#include "native/counting_heap.h"
#endif

#include "html/parser_entry.h"
#include "html/section_list.h"

#include "bench_pages.h"
#include "bench_process.h"

namespace {


// `rows` rows, or as many as make `bytes` of page when rows is 0.
std::string Staircase(int rows, size_t bytes) {
    if (rows == 0) {
        // A row of n takes about 40 bytes and its spans' digits.
        rows = 1;
        while (static_cast<size_t>(rows) * (34 + 2 * std::to_string(rows).size()) < bytes) rows += rows / 8 + 1;
    }
    std::string html = "<html><body><table border=1>";
    for (int r = 0; r < rows; ++r)
        html += "<tr><td rowspan=" + std::to_string(rows - r) + ">a<td colspan=" + std::to_string(r + 1) + ">b";
    return html + "</table></body></html>";
}

int MeasureOne(const std::string& what, int limitSeconds) {
    BoundThisRun(limitSeconds);
    const bool bySize = what.back() == 'k';
    const int number = std::atoi(what.c_str());
    const std::string html = bySize ? Staircase(0, static_cast<size_t>(number) * 1024) : Staircase(number, 0);
    const bench_pages::TReadAndLayout r = bench_pages::ReadAndLayOut(html, 640);
    std::printf("%-9s %6zu KB: read %7.3f s, layout %7.3f s, peak %7.1f MB, %d px high%s\n", what.c_str(),
                html.size() / 1024, r.Read, r.Layout, PeakMB(), r.Height, ReaderResults().CutShort ? ", cut" : "");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "one") return MeasureOne(argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
    const int limit = argc > 1 ? std::atoi(argv[1]) : 0;
    for (const char* what : {"400", "600", "800", "64k", "1024k", "16384k"}) {
        const std::string command =
            std::string("\"") + argv[0] + "\" one " + what + " " + std::to_string(limit);
        if (std::system(command.c_str()) != 0)
            std::printf("%-9s: not done within %d s or the memory there is\n", what, limit);
        std::fflush(stdout);
    }
    return 0;
}

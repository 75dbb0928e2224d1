// The reader's cost in instructions, a count that does not depend on the
// machine's load: an empty page, the viewer benchmark's typical 3 KB article
// and its 25 KB one, and the fixed part: where the line through the two
// articles meets 0 bytes, what every small page pays before its first
// character.
//   bench_reader_cost            counts later parses (each page read once
//                                before) with the processor's counter, where
//                                the system lets a process open it
//   bench_reader_cost PAGE MODE  one parse to count from outside, the counted
//                                one inside MeasuredParse: PAGE is empty, 3k
//                                or 25k, MODE first (of the process) or later
// bench/native/reader_cost.sh builds it and counts: under callgrind, first
// and later parses, where valgrind is installed; else with the counter.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "html/parser_entry.h"
#include "html/section_list.h"

#include "../bench_pages.h"

namespace {

std::string Page(const char* name) {
    if (!std::strcmp(name, "3k")) return bench_pages::Article(3000);
    if (!std::strcmp(name, "25k")) return bench_pages::Article(25000);
    return "<html><body></body></html>";
}

void Parse(const std::string& html) {
    TSectionList doc(nullptr);
    doc.SetFonts("Times New Roman", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF0000, 0xFFFFFF, false, true, 1, 5,
                 10);
    ParseHTMLString(html, &doc, TReaderCallbacks());
}

// Only the parse is counted; the document is made and freed outside.
[[gnu::noinline]] void MeasuredParse(const std::string& html, TSectionList& doc) {
    ParseHTMLString(html, &doc, TReaderCallbacks());
}

// Instructions of the process in user mode; -1 where the counter is closed.
class TInstructionCounter {
public:
    TInstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        FFd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~TInstructionCounter() {
        if (FFd >= 0) close(FFd);
    }
    bool Open() const { return FFd >= 0; }
    long long Count(const std::string& html) {
        TSectionList doc(nullptr);
        doc.SetFonts("Times New Roman", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF0000, 0xFFFFFF, false, true, 1,
                     5, 10);
        ioctl(FFd, PERF_EVENT_IOC_RESET, 0);
        ioctl(FFd, PERF_EVENT_IOC_ENABLE, 0);
        MeasuredParse(html, doc);
        ioctl(FFd, PERF_EVENT_IOC_DISABLE, 0);
        long long count = -1;
        if (read(FFd, &count, sizeof count) != sizeof count) return -1;
        return count;
    }

private:
    int FFd;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        const std::string html = Page(argv[1]);
        if (!std::strcmp(argv[2], "later")) Parse(html);
        TSectionList doc(nullptr);
        doc.SetFonts("Times New Roman", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF0000, 0xFFFFFF, false, true, 1,
                     5, 10);
        MeasuredParse(html, doc);
        std::printf("%zu\n", html.size());
        return 0;
    }
    TInstructionCounter counter;
    if (!counter.Open()) {
        std::printf("no instruction counter open to this process; bench/native/reader_cost.sh counts under "
                    "callgrind\n");
        return 1;
    }
    // A counter that drifts by a few instructions: the least of a few rounds.
    const char* pages[] = {"empty", "3k", "25k"};
    long long later[3];
    size_t bytes[3];
    for (int p = 0; p < 3; ++p) {
        const std::string html = Page(pages[p]);
        bytes[p] = html.size();
        Parse(html);
        later[p] = counter.Count(html);
        for (int round = 0; round < 4; ++round) later[p] = std::min(later[p], counter.Count(html));
        std::printf("%-6s %6zu bytes: %10lld instructions a parse\n", pages[p], bytes[p], later[p]);
    }
    auto fixed = [&](const long long* counts) {
        const double perByte = double(counts[2] - counts[1]) / double(bytes[2] - bytes[1]);
        return double(counts[1]) - perByte * double(bytes[1]);
    };
    std::printf("fixed part (the 3 KB and 25 KB line at 0 bytes): %.0f instructions\n", fixed(later));
    return 0;
}

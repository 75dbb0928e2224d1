/*
 * Writes a progressive greyscale JPEG byte by byte: a table of ones, the caller's bytes, the frame
 * header, Huffman tables, one DC scan with one bit per block, then copies of a single AC scan, so
 * the file holds `scans` scans in all.
 */
#include "crafted_jpeg.h"

namespace testing_support {

std::string ManyScanJpeg(int w, int h, int scans, const std::string& beforeFrame) {
    struct Bits {
        std::string out;
        unsigned acc = 0;
        int n = 0;
        // Bits go in most significant first; a full byte of 0xFF is followed by a zero byte so it
        // is not read as a marker.
        void Put(unsigned value, int length) {
            for (int i = length - 1; i >= 0; --i) {
                acc = (acc << 1) | ((value >> i) & 1);
                if (++n < 8) continue;
                out += static_cast<char>(acc);
                if (acc == 0xFF) out += '\0';
                acc = 0;
                n = 0;
            }
        }
        std::string Take() {
            while (n != 0) Put(1, 1);
            return std::move(out);
        }
    };
    auto word = [](int v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; };
    auto sos = [&](int ss, int se) { return std::string("\xFF\xDA\x00\x08\x01\x01\x00", 7) + char(ss) + char(se) + '\0'; };
    // 8 x 8 blocks rounded up on each side: 20 x 10 gives 3 x 2 = 6.
    const long blocks = long((w + 7) / 8) * ((h + 7) / 8);
    std::string s("\xFF\xD8\xFF\xDB\x00\x43\x00", 7);
    s += std::string(64, '\x01');
    s += beforeFrame;
    s += std::string("\xFF\xC2\x00\x0B\x08", 5) + word(h) + word(w) + std::string("\x01\x01\x11\x00", 4);
    // DC: one code "0" for a zero difference. AC: fifteen 4-bit codes, code r
    // for an end-of-band run of 2^r blocks plus r extra bits.
    s += std::string("\xFF\xC4\x00\x34\x00\x01", 6) + std::string(15, '\0') + '\0';
    s += std::string("\x10\x00\x00\x00\x0F", 5) + std::string(12, '\0');
    for (int r = 0; r < 15; ++r) s += static_cast<char>(r << 4);
    Bits dc;
    for (long b = 0; b < blocks; ++b) dc.Put(0, 1);
    s += sos(0, 0) + dc.Take();
    Bits ac;
    for (long left = blocks; left > 0;) {
        const long run = left < 32767 ? left : 32767;
        int r = 0;
        while ((2L << r) <= run) ++r;
        ac.Put(static_cast<unsigned>(r), 4);
        if (r) ac.Put(static_cast<unsigned>(run - (1L << r)), r);
        left -= run;
    }
    const std::string acScan = sos(1, 63) + ac.Take();
    // Starts at 1 because the DC scan counts as one; a count of 1 or less leaves the DC scan only.
    for (int i = 1; i < scans; ++i) s += acScan;
    return s + "\xFF\xD9";
}

}  // namespace testing_support

// The pictures of a benchmark's page, held in memory by name and handed to a
// document as its image hook asks for them, each from its start; and PNGs of
// any size made without holding their pixels.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "framework/streams.h"
#include "html/image_cache.h"
#include "html/parser_entry.h"
#include "html/section_list.h"
#include "images/zstreams.h"

namespace bench_pictures {

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

inline void PutBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}

inline void Chunk(std::string& out, const char* type, const std::string& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    PutBig32(out, Crc32(body));
}

// A grey PNG of side x side, its rows compressed one at a time so that making
// it never holds the raw picture.
inline std::string BigPng(int side, int shade) {
    TMemoryStream packed;
    {
        TZCompressionStream z(&packed, zcDefault);
        std::string row(static_cast<size_t>(side) + 1, static_cast<char>(shade));
        row[0] = 0;  // no filter
        for (int y = 0; y < side; ++y) z.Write(row.data(), static_cast<int32_t>(row.size()));
    }
    std::string ihdr;
    PutBig32(ihdr, static_cast<uint32_t>(side));
    PutBig32(ihdr, static_cast<uint32_t>(side));
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", std::string(static_cast<const char*>(packed.Memory()), static_cast<size_t>(packed.Size())));
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace bench_pictures

class TBenchPictures {
public:
    void Put(const std::string& name, const std::string& bytes) {
        TMemoryStream& s = FStreams[name];
        s.SetSize(static_cast<int64_t>(bytes.size()));
        if (!bytes.empty()) std::memcpy(s.Memory(), bytes.data(), bytes.size());
    }
    // The document must not outlive this.
    void Serve(TSectionList& doc) {
        doc.GetImageHook = [this](const std::string& name) -> TMemoryStream* {
            auto it = FStreams.find(name);
            if (it == FStreams.end()) return nullptr;
            it->second.SetPosition(0);
            return &it->second;
        };
    }

    // Reads and lays out `html` as the viewer does, in an 800x600 pane.
    static void LoadAndLayOut(TStringBitmapList& cache, TSectionList& doc, const std::string& html) {
        cache.BumpAndCheck();
        doc.SetFonts("Arial", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF00FF, 0xFFFFFF, false, true, 1, 8, 10);
        ParseHTMLString(html, &doc, {});
        int scrollWidth = 0, pos = 0;
        doc.DoLogic(nullptr, 0, 800, 600, 0, scrollWidth, pos);
    }

private:
    std::map<std::string, TMemoryStream> FStreams;
};

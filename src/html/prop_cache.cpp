#include "html/prop_cache.h"

#include <algorithm>

#include "framework/sysutils.h"

#include "html/style_list.h"
#include "html/style_props.h"

namespace {

// A page of ever new elements lets its sets go rather than keeping them all.
constexpr size_t MaxCachedSets = 4096;
constexpr int KeptFrom = 2;
// The first sets the cache keeps are kept from their first making: a short
// article meets most of its sets just twice, and made each of them twice,
// which was a sixth of its reading. What keeping sets never met again costs
// stays bounded by this count.
constexpr size_t KeptAtOnce = 64;
constexpr size_t FirstSlotCount = 64;  // grows to twice MaxCachedSets at most
constexpr size_t FirstSeenCount = 64, MaxSeenCount = 4096;

// The slot a hash starts looking from, taken from its high half: the low bit
// of every hash is set.
size_t FirstSlot(uint64_t hash, size_t slots) { return static_cast<size_t>(hash >> 32) & (slots - 1); }
size_t SeenPlace(uint64_t hash, size_t places) { return static_cast<size_t>(hash >> 1) & (places - 1); }

}  // namespace

TPropCache::TPropCache() = default;
TPropCache::~TPropCache() = default;

// Only what the page filled is cleared; the tables keep their size.
void TPropCache::Forget() {
    FSets.clear();
    std::fill(FSlots.begin(), FSlots.end(), 0);
    std::fill(FSeen.begin(), FSeen.end(), TSeen{});
    FSeenUsed = 0;
}

TPropCache::TMade* TPropCache::Find(uint64_t hash) {
    if (FSlots.empty()) return nullptr;
    for (size_t i = FirstSlot(hash, FSlots.size());; i = (i + 1) & (FSlots.size() - 1)) {
        if (FSlots[i] == 0) return nullptr;
        TMade& made = FSets[FSlots[i] - 1];
        if (made.Hash == hash) return &made;
    }
}

TPropCache::TMade& TPropCache::Keep(uint64_t hash) {
    auto place = [this](uint64_t h, uint32_t index) {
        size_t i = FirstSlot(h, FSlots.size());
        while (FSlots[i] != 0) i = (i + 1) & (FSlots.size() - 1);
        FSlots[i] = index;
    };
    if ((FSets.size() + 1) * 2 > FSlots.size()) {
        FSlots.assign(std::max(FirstSlotCount, FSlots.size() * 2), 0);
        for (size_t i = 0; i < FSets.size(); ++i) place(FSets[i].Hash, static_cast<uint32_t>(i + 1));
    }
    FSets.emplace_back().Hash = hash;
    place(hash, static_cast<uint32_t>(FSets.size()));
    return FSets.back();
}

int TPropCache::Note(uint64_t hash) {
    auto place = [this](TSeen note) {
        TSeen& to = FSeen[SeenPlace(note.Hash, FSeen.size())];
        if (to.Hash == 0) ++FSeenUsed;
        to = note;
    };
    if (FSeen.empty()) FSeen.resize(FirstSeenCount);
    TSeen& seen = FSeen[SeenPlace(hash, FSeen.size())];
    if (seen.Hash == hash) return ++seen.Count;
    // A new note on an empty place of a table half full doubles the table.
    if (seen.Hash == 0 && FSeenUsed * 2 >= FSeen.size() && FSeen.size() < MaxSeenCount) {
        std::vector<TSeen> old(FSeen.size() * 2);
        old.swap(FSeen);
        FSeenUsed = 0;
        for (const TSeen& note : old)
            if (note.Hash != 0) place(note);
    }
    place({hash, 1});
    return 1;
}

uint32_t TPropCache::NewKey() { return ++FLastKey; }

// The font is resolved on a copy: a set resolves only when asked, as its
// pixel sizes until then are its parent's.
std::shared_ptr<const TProperties::TResolvedState> TPropCache::Resolved(const TProperties& made) {
    TProperties probe;
    probe.CopyState(made);
    probe.SetStateKey(made.StateKey());
    auto resolved = std::make_shared<TProperties::TResolvedState>();
    resolved->Key = made.StateKey();
    AssignResolvedFont(resolved->Font, probe.GetResolvedFont());
    resolved->EmPixels = probe.EmPixels;
    resolved->ExPixels = probe.ExPixels;
    return resolved;
}

TProperties* TPropCache::Push(TStyleList* styles, const std::string& tag, const std::string& cls,
                              const std::string& id, const std::string& pseudo, const std::string& title,
                              TProperties* inlineProps) {
    TProperties* parent = PropStack.Last();
    auto* props = new TProperties;
    auto cascade = [&] {
        props->Inherit(*parent);
        PropStack.Add(props);
        props->Combine(styles, tag, cls, id, pseudo, title, inlineProps);
    };
    if (inlineProps || !id.empty() || !title.empty()) {
        cascade();
        return props;
    }
    const uint64_t generation = styles ? styles->Generation() : 0;
    // A push names at most two states.
    if (FLastKey >= TProperties::ResolvedStateBit - 2) {
        // Names are given again from the start: none may stay on the stack.
        Forget();
        for (int i = 0; i < PropStack.Count(); ++i) PropStack.GetProp(i)->SetStateKey(0);
        FLastKey = 0;
    }
    if (styles != FStyles || generation != FStylesGeneration || FSets.size() >= MaxCachedSets) {
        Forget();
        FStyles = styles;
        FStylesGeneration = generation;
    }
    // The parent's state is named as it stands; any change to it drops the
    // name, so the sets made from it are never used for another state. The
    // selectors of the sets below it cannot change while it keeps its name:
    // only taking a set out of the middle of the stack changes them, and that
    // updates every set above.
    if (parent->StateKey() == 0) parent->SetStateKey(NewKey());
    const uint32_t parentKey = parent->StateKey();
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](std::string_view part) {
        for (unsigned char c : part) hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0x100) * 1099511628211ull;  // the part's end
    };
    mix(std::string_view(reinterpret_cast<const char*>(&parentKey), sizeof parentKey));
    mix(tag);
    mix(cls);
    mix(pseudo);
    hash |= 1;
    TMade* found = Find(hash);
    const bool same = found && found->ParentKey == parentKey && SameBytes(found->Tag, tag) &&
                      SameBytes(found->Class, cls) && SameBytes(found->Pseudo, pseudo);
    if (same) {
        TMade& made = *found;
        if (!made.Resolved) made.Resolved = Resolved(*made.Set);
        props->CopyState(*made.Set);
        props->SetStateKey(made.Set->StateKey());
        props->SetResolvedHint(made.Resolved);
        PropStack.Add(props);
        return props;
    }
    cascade();
    // Once KeptAtOnce sets are kept, a set is kept from its second making
    // on: below a parent met once (one with an inline style, say) little is
    // met again, and keeping would only cost. What was met is noted by its
    // hash alone; a note overwritten only puts the keeping off, and of two
    // keys of one hash only the first is kept.
    if (FSets.size() >= KeptAtOnce && Note(hash) < KeptFrom) return props;
    if (found) return props;
    TMade& made = Keep(hash);
    made.ParentKey = parentKey;
    made.Tag = tag;
    made.Class = cls;
    made.Pseudo = pseudo;
    made.Set = std::make_unique<TProperties>();
    made.Set->CopyState(*props);
    made.Set->SetStateKey(NewKey());
    props->SetStateKey(made.Set->StateKey());
    return props;
}

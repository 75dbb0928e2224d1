/*
 * A TFontObj is one font run of a text section: a font and its screen metrics from RunStart on,
 * plus a link part created only when the run carries link state. Visited and hover changes
 * re-derive the font from the run's link fonts. Hover and focus spread to neighbouring runs of the
 * same link through the document's LinkRuns list, matched by target ID. One run per link ID holds
 * the tab stop, recorded in LinkTabHolders; TFontList searches its runs by RunStart, which must
 * ascend, and shifts or removes runs when text is deleted or remapped.
 */
#include "html/font_obj.h"

#include <algorithm>
#include <cmath>

#include "html/font_desc.h"
#include "html/section_list.h"
#include "html/text_section.h"

namespace {

TFontDesc DescOfInfo(const ThtFontInfo& info) {
    TFontDesc d;
    d.Face = WideFaceName(info.FaceName);
    // The point size becomes a pixel height at the screen's resolution, stored negated: 12 points
    // at 96 pixels per inch is 16, so Height is -16.
    d.Height = -static_cast<int>(std::lround(FontServices().PixelsPerInch() * info.PointSize / 72.0));
    // Bold maps to weight 700, anything else to 400.
    d.Weight = (info.Style & htBold) ? 700 : 400;
    d.Italic = (info.Style & htItalic) != 0;
    d.Underline = (info.Style & htUnderline) != 0;
    d.StrikeOut = (info.Style & htStrikeOut) != 0;
    d.Charset = info.Charset;
    return d;
}

}  // namespace

TFontObj::TFontObj(TSection* section, TFontDesc font, int position, TFontId screenId)
    : OwnerSection(section), RunFont(std::move(font)), RunStart(position) {
    FontChanged(screenId);
}

TFontObj::TFontObj(TSection* section, const TFontObj& source)
    : OwnerSection(section),
      RunFont(source.RunFont),
      ScriptShift(source.ScriptShift),
      RunStart(source.RunStart),
      FontColor(source.FontColor),
      BackColor(source.BackColor),
      ExtraSpace(source.ExtraSpace) {
    // Only target and title of the link part are copied; link fonts, link index, Y and the
    // tab-stop window start empty in the clone.
    if (source.FLinkPart) {
        FLinkPart = std::make_unique<TLinkPart>();
        FLinkPart->Target.Copy(source.FLinkPart->Target);
        FLinkPart->Title = source.FLinkPart->Title;
    }
    // With link fonts the clone takes the source's LFont entry, then ScriptShift is set back to
    // the source's value.
    if (source.LinkFonts()) {
        ConvertFont(source.LinkFonts()->Fonts[LFont]);
        ScriptShift = source.ScriptShift;
    }
    FontChanged();
}

TFontObj::~TFontObj() {
    // The tab stop's window may call the run back while it goes.
    if (FLinkPart) FLinkPart->TabStopWindow.reset();
}

TFontObj::TLinkPart& TFontObj::Part() {
    // Created on first write, so runs with no link state carry no link part.
    if (!FLinkPart) FLinkPart = std::make_unique<TLinkPart>();
    return *FLinkPart;
}

const TUrlTarget& TFontObj::LinkTarget() const {
    // A run without a link part reads one shared empty target, so callers need no null check.
    static const TUrlTarget none;
    return FLinkPart ? FLinkPart->Target : none;
}

TUrlTarget& TFontObj::EditLinkTarget() { return Part().Target; }

void TFontObj::SetLinkTarget(const TUrlTarget& target) {
    // A target with no Url, Target, ID or TabIndex counts as none and is cleared rather than
    // stored, so no link part is created for it.
    const bool none = target.Url.empty() && target.Target.empty() && target.ID == 0 && target.TabIndex == 0;
    if (none)
        ClearLinkTarget();
    else
        EditLinkTarget().Copy(target);
}

void TFontObj::ClearLinkTarget() {
    if (FLinkPart) FLinkPart->Target.Clear();
}

const std::string& TFontObj::Title() const {
    static const std::string none;
    return FLinkPart ? FLinkPart->Title : none;
}

void TFontObj::SetTitle(const std::string& title) {
    // As in the setters below, writing a default value (empty title, no link fonts, negative
    // index, Y of 0) to a run without a link part leaves the part unallocated.
    if (!FLinkPart && title.empty()) return;
    Part().Title = title;
}

const TLinkFonts& TFontObj::LinkFonts() const {
    static const TLinkFonts none;
    return FLinkPart ? FLinkPart->LinkFonts : none;
}

void TFontObj::SetLinkFonts(const TLinkFonts& fonts) {
    if (FLinkPart || fonts) Part().LinkFonts = fonts;
}

void TFontObj::SetLinkIndex(int index) {
    if (FLinkPart || index >= 0) Part().LinkIndex = index;
}

void TFontObj::SetLinkY(int y) {
    if (FLinkPart || y != 0) Part().LinkY = y;
}

TSectionList* TFontObj::Document() const { return OwnerSection ? OwnerSection->Document() : nullptr; }

void TFontObj::ResolveId(TTextMeasurer& measurer) {
    // The id is stored with the measurer's serial, pairing it with the measurer state it came
    // from.
    FId = measurer.Font(RunFont);
    FIdSerial = measurer.Serial();
}

void TFontObj::FontChanged(TFontId screenId) {
    TTextMeasurer& m = ScreenMeasurer();
    FId = screenId;
    // A negative screenId stores serial 0; the line height adds the external leading to the font
    // height.
    FIdSerial = screenId >= 0 ? m.Serial() : 0;
    const TFontMetrics& metrics = m.Metrics(FontIdIn(m));
    MetricHeight = metrics.Height;
    RunLineHeight = metrics.Height + metrics.ExternalLeading;
    MetricDescent = metrics.Descent;
}

void TFontObj::ConvertFont(const ThtFontInfo& info) {
    RunFont = DescOfInfo(info);
    FontColor = info.TextColor;
    BackColor = info.BackColor;
    FontChanged();
}

void TFontObj::ReplaceFont(TFontDesc font, TFontId screenId) {
    RunFont = std::move(font);
    FontChanged(screenId);
}

namespace {

FIIndex LinkFontIndex(bool visited, bool hovered) {
    // Hover outranks visited in choosing among the four link fonts.
    if (hovered) return visited ? HVFont : HLFont;
    return visited ? VFont : LFont;
}

}  // namespace

void TFontObj::SetVisited(bool value) {
    if (value == IsVisited) return;
    IsVisited = value;
    // A run without link fonts only records the flag.
    if (LinkFonts()) ConvertFont(LinkFonts()->Fonts[LinkFontIndex(IsVisited, IsHovered)]);
}

void TFontObj::SetHover(bool value) {
    if (value == IsHovered) return;
    IsHovered = value;
    if (LinkFonts()) ConvertFont(LinkFonts()->Fonts[LinkFontIndex(IsVisited, IsHovered)]);
}

void TFontObj::SetAllHovers(bool value) {
    SetHover(value);
    TSectionList* doc = Document();
    const int at = LinkIndex();
    if (!doc || at < 0) return;
    auto& list = doc->LinkRuns;
    const int id = LinkTarget().ID;
    // Runs of one link are the unbroken stretch of LinkRuns around this run's LinkIndex with the
    // same target ID, walked forward then back; LinkRunsVisited counts each run touched.
    for (size_t i = static_cast<size_t>(at) + 1; i < list.size() && list[i]->LinkTarget().ID == id; ++i) {
        ++doc->LinkRunsVisited;
        list[i]->SetHover(value);
    }
    for (int i = at - 1; i >= 0 && list[static_cast<size_t>(i)]->LinkTarget().ID == id; --i) {
        ++doc->LinkRunsVisited;
        list[static_cast<size_t>(i)]->SetHover(value);
    }
}

void TFontObj::AssignY(int y) {
    // Only runs with a URL have a Y to record.
    if (LinkTarget().Url.empty()) return;
    // A run holding its own tab stop records Y itself; otherwise Y goes to the run holding the tab
    // stop for this link ID, if any.
    if (TabStopWindow()) {
        SetLinkY(y);
        return;
    }
    TSectionList* doc = Document();
    if (!doc || LinkIndex() < 0) return;
    // The link's first run to get a tab stop holds it for all of its runs.
    if (auto holder = doc->LinkTabHolders.find(LinkTarget().ID); holder != doc->LinkTabHolders.end())
        holder->second->SetLinkY(y);
}

void TFontObj::CreateTabControl(int tabIndex) {
    if (TabStopWindow()) return;
    TSectionList* doc = Document();
    if (!doc || !doc->Host) return;
    // One tab stop per link: a run of a link that already has a holder gets none.
    if (LinkIndex() >= 0 && doc->LinkTabHolders.count(LinkTarget().ID)) return;
    std::unique_ptr<TLinkTabStop> stop = doc->Host->CreateLinkTabStop(this);
    // The host may give no tab stop, and the run is then left without one.
    if (!stop) return;
    Part().TabStopWindow = std::move(stop);
    if (LinkIndex() >= 0) doc->LinkTabHolders.emplace(LinkTarget().ID, this);
    // Only positive tab indexes join the document's tab order.
    if (tabIndex > 0) doc->AddTabOrderItem(tabIndex, this);
}

namespace {

// This run and the runs of the same link that follow it in the link list.
template <class F>
void ForLinkFromHere(TFontObj* run, F f) {
    f(run);
    TSectionList* doc = run->Document();
    if (!doc || run->LinkIndex() < 0) return;
    const auto& list = doc->LinkRuns;
    // Unlike SetAllHovers, the walk goes only forward from the run.
    for (size_t i = static_cast<size_t>(run->LinkIndex()) + 1;
         i < list.size() && list[i]->LinkTarget().ID == run->LinkTarget().ID; ++i) {
        ++doc->LinkRunsVisited;
        f(list[i]);
    }
}

}  // namespace

void TFontObj::EnterEvent() {
    ForLinkFromHere(this, [](TFontObj* r) { r->Focused = true; });
    if (TSectionList* doc = Document(); doc && doc->Host) doc->Host->ControlEnter(this);
}

void TFontObj::ExitEvent() {
    ForLinkFromHere(this, [](TFontObj* r) { r->Focused = false; });
    if (TSectionList* doc = Document(); doc && doc->Host) doc->Host->InvalidatePanel();
}

void TFontObj::AKeyDown(uint16_t& key, unsigned shift) {
    TSectionList* doc = Document();
    if (!doc || !doc->Host) return;
    // Enter (key 13) follows the link; every other key goes to the host.
    if (key == 13)
        doc->Host->LinkAction(LinkTarget());
    else
        doc->Host->KeyDown(key, shift);
}

// ---- the runs of a section

TFontList::TFontList(TSection* section, const TFontList& source) {
    // Each run is cloned for `section` through the TFontObj copy constructor.
    for (int i = 0; i < source.Count(); ++i) Add(new TFontObj(section, *source.Run(i)));
}

TFontObj* TFontList::GetFontObjAt(int posn, int& index) const {
    const int n = Count();
    if (n == 0) {
        index = -1;
        return nullptr;
    }
    // The last run starting at or before posn; the first run when none does.
    int lo = 0, hi = n;
    // Binary search for the first run starting after posn. Example: starts 0, 5, 9 and posn 7 end
    // with lo = 2, so index 1; a posn before the first start gives index 0.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Run(mid)->RunStart <= posn)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo > 0 ? lo - 1 : 0;
    return Run(index);
}

const TFontDesc* TFontList::GetFontAt(int posn, int& ohang) const {
    int index;
    TFontObj* run = GetFontObjAt(posn, index);
    ohang = run ? run->GetOverhang() : 0;
    return run ? &run->RunFont : nullptr;
}

int TFontList::GetFontCountAt(int posn, int length) const {
    int index;
    // Counts characters from posn to the next run's start, or to `length` when none follows: with
    // starts 0, 5, 9, posn 7 gives 2, and posn 10 with length 15 gives 5.
    if (!GetFontObjAt(posn, index)) return length - posn;
    for (int i = index; i < Count(); ++i)
        if (Run(i)->RunStart > posn) return Run(i)->RunStart - posn;
    return length - posn;
}

void TFontList::DeleteRun(int index, TSectionList* document) {
    TFontObj* run = Run(index);
    // The document forgets the run before Delete frees it.
    if (document) document->ForgetObject(run);
    Delete(index);
}

void TFontList::Decrement(int n, TSectionList* document) {
    int i = 0;
    while (i < Count()) {
        TFontObj* run = Run(i);
        // After character n is removed, runs starting past it move down one, and a run that now
        // shares its start with the one before replaces it. Example: starts 0, 5, 6 with n = 5
        // become 0, 5, the earlier run at 5 being deleted.
        if (run->RunStart > n) --run->RunStart;
        if (i > 0 && Run(i - 1)->RunStart == run->RunStart) {
            DeleteRun(i - 1, document);
            continue;  // the same run, now one lower
        }
        ++i;
    }
}

void TFontList::Remap(const std::vector<int>& newIndex, TSectionList* document) {
    // newIndex maps each old position to its new one; a start outside it is clamped to its first
    // or last entry.
    const int limit = static_cast<int>(newIndex.size()) - 1;
    for (int i = 0; i < Count(); ++i) {
        TFontObj* run = Run(i);
        run->RunStart = newIndex[static_cast<size_t>(std::clamp(run->RunStart, 0, limit))];
    }
    // Of runs left at one start the last holds the text: the others go.
    std::vector<int> doomed;
    for (int i = 0; i + 1 < Count(); ++i)
        if (Run(i)->RunStart == Run(i + 1)->RunStart) doomed.push_back(i);
    // Deleting from the highest index down keeps the lower indexes in `doomed` valid.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) DeleteRun(*it, document);
}

// How a recorded frame is sent: its recording, the finding of where it
// changed, the choice of the way and the sending (see FrameSender.h).
#include "qv/graphics/opengl/FrameSender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace qv::graphics::opengl {

namespace {

/// Vertices of the pieces a triangle list is cut into: two triangles, a
/// sprite's quad. Any cut into whole triangles keeps the drawing order.
constexpr uint32_t kPieceVertices = 6;

/// The part of the window of a piece's pixels: its bounds cut by the window.
ScreenRect WindowPart(const FramePiece& p, int32_t width, int32_t height)
{
    const int32_t x0 = std::max(p.X0, 0), y0 = std::max(p.Y0, 0);
    const int32_t x1 = std::min(p.X1, width), y1 = std::min(p.Y1, height);
    if (x1 <= x0 || y1 <= y0)
        return ScreenRect{};
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

/// Whether a vertex of the piece may lie out of the `width` x `height`
/// window: its pixels reach an edge of it (a vertex out of the window gives
/// pixels from the edge on, or a piece covering the window).
bool MayReachOut(const FramePiece& p, int32_t width, int32_t height)
{
    return p.X0 <= 0 || p.Y0 <= 0 || p.X1 >= width || p.Y1 >= height;
}

bool Inside(const ScreenRect& inner, const ScreenRect& outer)
{
    return inner.X >= outer.X && inner.Y >= outer.Y && inner.X + inner.Width <= outer.X + outer.Width &&
           inner.Y + inner.Height <= outer.Y + outer.Height;
}

uint64_t Pixels(const ScreenRect& r) { return uint64_t(r.Width) * uint64_t(r.Height); }

/// Appends the four corners of `r` round it in one colour, texture
/// coordinates from (u0, v0) to (u1, v1): a quad, whose four vertices cost
/// the driver less than two triangles' six.
void AddQuad(std::vector<unsigned char>& out, const ScreenRect& r, uint32_t argb, float u0, float v0, float u1,
             float v1)
{
    const float x0 = static_cast<float>(r.X), y0 = static_cast<float>(r.Y);
    const float x1 = static_cast<float>(r.X + r.Width), y1 = static_cast<float>(r.Y + r.Height);
    const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
    const size_t at = out.size();
    out.resize(at + 4 * kFrameVertexBytes);
    unsigned char* v = out.data() + at;
    for (const auto& c : corners)
    {
        const float xyzw[4] = {c[0], c[1], 0.0f, 1.0f};
        std::memcpy(v, xyzw, sizeof xyzw);
        std::memcpy(v + 16, &argb, 4);
        std::memset(v + 20, 0, 4);
        const float uv[2] = {c[2], c[3]};
        std::memcpy(v + 24, uv, sizeof uv);
        v += kFrameVertexBytes;
    }
}

/// Whether the piece is two triangles of a draw without a program or a
/// second texture: what may be an upright rectangle the pipeline fills
/// plainly.
bool IsPlainQuad(const FramePiece& piece)
{
    const PieceKey& key = piece.Key;
    return key.Code == OpDraw && key.Mode == kTriangleMode && piece.Count == kPieceVertices && key.Program == 0 &&
           key.Texture[1] == 0;
}

/// Joins cuts side by side that make a rectangle together (one draw can
/// hold it): rows of the same height first, then columns of the same width,
/// again while anything joins.
void JoinCuts(std::vector<ScreenRect>& cuts)
{
    for (bool joined = cuts.size() > 1; joined;)
    {
        joined = false;
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool rows = pass == 0;
            std::sort(cuts.begin(), cuts.end(), [rows](const ScreenRect& a, const ScreenRect& b) {
                if (rows)
                    return a.Y != b.Y ? a.Y < b.Y : a.Height != b.Height ? a.Height < b.Height : a.X < b.X;
                return a.X != b.X ? a.X < b.X : a.Width != b.Width ? a.Width < b.Width : a.Y < b.Y;
            });
            size_t kept = 0;
            for (size_t i = 0; i < cuts.size(); ++i)
            {
                ScreenRect& last = cuts[kept > 0 ? kept - 1 : 0];
                const ScreenRect& c = cuts[i];
                const bool joins = kept > 0 && (rows ? last.Y == c.Y && last.Height == c.Height && last.X + last.Width == c.X
                                                     : last.X == c.X && last.Width == c.Width && last.Y + last.Height == c.Y);
                if (joins)
                {
                    (rows ? last.Width : last.Height) += rows ? c.Width : c.Height;
                    joined = true;
                }
                else
                    cuts[kept++] = c;
            }
            cuts.resize(kept);
        }
    }
}

} // namespace

std::string FrameTotals(const GLCounters& counters, const char* when)
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "frame totals%s%s: whole %u, where changed %u, kept %u, damaged pixels %llu, shaded pixels %llu, "
                  "layer pixels %llu",
                  when ? " " : "", when ? when : "", counters.WholeFrames, counters.DamagedFrames, counters.KeptFrames,
                  static_cast<unsigned long long>(counters.DamagedPixels),
                  static_cast<unsigned long long>(counters.ShadedPixels),
                  static_cast<unsigned long long>(counters.LayerPixels));
    return text;
}

// ---------------------------------------------------------------- recording

void CFrameSender::Begin(const FrameState& start)
{
    if (m_Recording)
        return;
    m_Recorded.Start = start;
    m_Recorded.Ops.clear();
    m_Recorded.Vertices.clear();
    m_Recorded.Pieces.clear();
    m_Recorded.Retargets = false;
    m_Recorded.Sent = 0;
    m_SentEarly = false;
    m_Recording = true;
}

void CFrameSender::AddPiece(const PieceKey& key, uint64_t keyHash, uint32_t op, uint32_t first, uint32_t count)
{
    m_Recorded.Pieces.push_back(
        MakeFramePiece(key, keyHash, op, m_Recorded.Vertices.data(), first, count, m_ViewWidth, m_ViewHeight));
}

void CFrameSender::Record(const FrameOp& op, const PieceKey* key)
{
    Frame& f = m_Recorded;
    const uint32_t at = static_cast<uint32_t>(f.Ops.size());
    f.Ops.push_back(op);
    if ((op.Code == OpBindFramebuffer && op.A != 0) || op.Code == OpAttachColorTexture)
        f.Retargets = true;
    else if (key && (op.Code == OpClear || op.Code == OpCopyFramebuffer))
        AddPiece(*key, HashPieceKey(*key), at, 0, 0);
}

void CFrameSender::RecordDraw(unsigned mode, const unsigned char* vertices, int count, const uint32_t* parts,
                              size_t partCount, PieceKey key)
{
    Frame& f = m_Recorded;
    const size_t at = f.Vertices.size() / kFrameVertexBytes;
    f.Vertices.insert(f.Vertices.end(), vertices, vertices + static_cast<size_t>(count) * kFrameVertexBytes);
    const uint32_t op = static_cast<uint32_t>(f.Ops.size());
    f.Ops.push_back({OpDraw, mode, static_cast<uint32_t>(at), static_cast<uint32_t>(count), 0});
    key.Mode = mode;
    const uint64_t keyHash = HashPieceKey(key);
    uint64_t sum = 0;
    for (size_t i = 0; parts && i < partCount; ++i)
        sum += parts[i];
    if (mode != kTriangleMode || !parts || partCount == 0 || sum != static_cast<uint64_t>(count))
        AddPiece(key, keyHash, op, static_cast<uint32_t>(at), static_cast<uint32_t>(count));
    else
    {
        // Each part cut into quads: a part that holds many sprites (a
        // particle system, a line of text) changes sprite by sprite.
        uint32_t next = static_cast<uint32_t>(at);
        for (size_t i = 0; i < partCount; ++i)
            for (uint32_t left = parts[i]; left > 0;)
            {
                const uint32_t take = NextPieceVertices(left);
                AddPiece(key, keyHash, op, next, take);
                next += take;
                left -= take;
            }
    }
}

void CFrameSender::SendSoFar()
{
    Frame& f = m_Recorded;
    for (size_t i = f.Sent; i < f.Ops.size(); ++i)
        SendOp(f, i);
    if (f.Sent < f.Ops.size())
        m_SentEarly = true;
    f.Sent = f.Ops.size();
}

bool CFrameSender::Suspend()
{
    const bool was = m_Recording;
    if (was)
    {
        SendSoFar();
        m_Recording = false;
    }
    return was;
}

bool CFrameSender::Repeats() const
{
    const Frame& a = m_Recorded;
    const Frame& b = m_LastSent;
    return m_SentValid && !m_SentEarly && std::memcmp(&a.Start, &b.Start, sizeof a.Start) == 0 &&
           a.Ops.size() == b.Ops.size() && a.Vertices.size() == b.Vertices.size() &&
           (a.Ops.empty() || std::memcmp(a.Ops.data(), b.Ops.data(), a.Ops.size() * sizeof(FrameOp)) == 0) &&
           (a.Vertices.empty() || std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size()) == 0);
}

FrameSent CFrameSender::End(bool mayKeep, bool mayRedrawDamage)
{
    if (!m_Recording)
        return FrameSent::Whole;
    m_Recording = false;
    const bool repeats = mayKeep && Repeats();
    FrameSent sent = FrameSent::Kept;
    if (!repeats)
    {
        const bool early = m_SentEarly;
        if (mayRedrawDamage && m_SentValid && !early && ChooseWay())
        {
            if (m_Way == Way::Boxes)
                SendBoxes();
            else
                SendPlan(m_RegionPlan, m_Region);
            sent = FrameSent::Damaged;
        }
        else
        {
            SendSoFar();
            sent = FrameSent::Whole;
        }
        m_SentEarly = early;
    }
    // A frame that went out in parts around other calls is not compared with.
    m_SentValid = !m_SentEarly;
    m_LastKept = repeats;
    std::swap(m_Recorded, m_LastSent);
    switch (sent)
    {
    case FrameSent::Kept: ++m_Counters.KeptFrames; break;
    case FrameSent::Whole: ++m_Counters.WholeFrames; break;
    case FrameSent::Damaged: ++m_Counters.DamagedFrames; break;
    }
    if (sent != FrameSent::Damaged)
        m_Damage.Clear();
    return sent;
}

void CFrameSender::RedrawIfKept()
{
    if (!m_LastKept || !m_SentValid || m_Recording)
        return;
    m_LastKept = false;
    const Frame& f = m_LastSent;
    m_Out.Load(f.Start);
    for (size_t i = 0; i < f.Ops.size(); ++i)
        SendOp(f, i);
    // The frame's ops end where the shadow stands; what they never set is put back.
    m_Out.Restore();
}

// ---------------------------------------------------------------- choosing the way

void CFrameSender::Plan::Clear()
{
    Ops.clear();
    Parts.clear();
    Groups.clear();
    Fills.clear();
    Shaded = 0;
    Draws = Scissors = Sent = Scissored = 0;
    Main = All = Work = 0;
}

CFrameSender::Estimate CFrameSender::WholeEstimate() const
{
    const Frame& f = m_Recorded;
    const double window = double(m_ViewWidth) * double(m_ViewHeight);
    Estimate e;
    double raster = m_Costs.PresentPixel * window;
    for (const FrameOp& op : f.Ops)
        if (op.Code == OpDraw)
        {
            e.Main += m_Costs.Draw;
            ++e.Draws;
        }
        else if (op.Code == OpClear)
            raster += m_Costs.ClearPixel * window;
        else if (op.Code == OpCopyFramebuffer)
        {
            e.Main += m_Costs.Draw + PieceCost(ScreenRect{0, 0, static_cast<int32_t>(op.B), static_cast<int32_t>(op.C)});
            raster += m_Costs.CopyPixel * double(op.B) * double(op.C);
            ++e.Draws;
        }
    for (const FramePiece& p : f.Pieces)
        if (p.Count > 0)
        {
            const ScreenRect r = WindowPart(p, m_ViewWidth, m_ViewHeight);
            e.Main += PieceCost(r);
            raster += m_Costs.PieceRaster + m_Costs.Pixel * double(Pixels(r));
        }
    e.All = e.Main + raster;
    return e;
}

bool CFrameSender::Covers(const FramePiece& piece, ScreenRect& inner) const
{
    const PieceKey& key = piece.Key;
    if (key.Framebuffer != 0)
        return false;
    if (key.Code == OpCopyFramebuffer)
    {
        // A copy sets the pixels it copies to, whatever the source holds.
        inner = CopiedArea(key.Extra[1], key.Extra[2]);
        return inner.Width > 0;
    }
    if (!IsPlainQuad(piece))
        return false;
    // Unblended, or blended by its alpha where that is one everywhere.
    const bool replaces = key.BlendSrc == kBlendOne && key.BlendDst == kBlendZero;
    const bool normal = key.BlendSrc == kBlendSrcAlpha && key.BlendDst == kBlendOneMinusSrcAlpha;
    if (!replaces && !normal)
        return false;
    if (normal && key.Texture[0] != 0 && !m_Out.IsOpaqueTexture(key.Texture[0]))
        return false;
    const unsigned char* v = m_Recorded.Vertices.data() + size_t(piece.First) * kFrameVertexBytes;
    for (uint32_t i = 0; normal && i < piece.Count; ++i)
        if (v[size_t(i) * kFrameVertexBytes + 16 + 3] != 0xFF)
            return false;
    UprightRect r{};
    if (!TilesUprightRectangle(v, kFrameVertexBytes, r))
        return false;
    // The pixels whose centres lie inside it, well clear of its edges.
    constexpr float kMargin = 1.0f / 16.0f;
    const int32_t x0 = static_cast<int32_t>(std::ceil(r.X0 - 0.5f + kMargin));
    const int32_t y0 = static_cast<int32_t>(std::ceil(r.Y0 - 0.5f + kMargin));
    const int32_t x1 = static_cast<int32_t>(std::floor(r.X1 - 0.5f - kMargin)) + 1;
    const int32_t y1 = static_cast<int32_t>(std::floor(r.Y1 - 0.5f - kMargin)) + 1;
    if (x1 <= x0 || y1 <= y0)
        return false;
    inner = CommonPart(ScreenRect{x0, y0, x1 - x0, y1 - y0}, ScreenRect{0, 0, m_ViewWidth, m_ViewHeight});
    return inner.Width > 0;
}

void CFrameSender::FindCovers()
{
    m_Covers.clear();
    m_CoverInner.clear();
    const std::vector<FramePiece>& pieces = m_Recorded.Pieces;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        // Only a piece of some size is worth looking at: what hides much is
        // a background or a panel.
        const FramePiece& p = pieces[i];
        if (int64_t(p.X1 - p.X0) * (p.Y1 - p.Y0) < kLeastCover)
            continue;
        ScreenRect inner;
        if (Covers(p, inner))
        {
            m_Covers.push_back(static_cast<uint32_t>(i));
            m_CoverInner.push_back(inner);
        }
    }
}

void CFrameSender::FindFloors(const CDrawRegion& region)
{
    m_Floor.assign(region.Rects().size(), -1);
    m_HighestFloor = -1;
    const std::vector<ScreenRect>& rects = region.Rects();
    for (size_t c = 0; c < m_Covers.size(); ++c)
    {
        const FramePiece& cover = m_Recorded.Pieces[m_Covers[c]];
        m_PieceRects.clear();
        region.RectsTouched(cover, m_PieceRects);
        for (const uint32_t r : m_PieceRects)
            if (Inside(rects[r], m_CoverInner[c]))
            {
                m_Floor[r] = m_Covers[c];
                m_HighestFloor = m_Covers[c];
            }
    }
}

CFrameSender::Estimate CFrameSender::PlanBoxes()
{
    const Frame& f = m_Recorded;
    // Boxes may overlap where their rectangles do not: each box's pass
    // draws its box from the frame's start, so a pixel two boxes share comes
    // out the same from both.
    m_Boxes = m_Damage.Boxes();
    const size_t boxes = m_Boxes.size();
    // The last piece covering each box whole: what lies under it there is
    // not drawn.
    int64_t floor[CFrameDamage::kMostBoxes] = {};
    for (size_t b = 0; b < boxes; ++b)
    {
        floor[b] = -1;
        for (size_t c = 0; c < m_Covers.size(); ++c)
            if (Inside(m_Boxes[b], m_CoverInner[c]))
                floor[b] = m_Covers[c];
    }
    m_BoxPieces.resize(boxes);
    for (auto& list : m_BoxPieces)
        list.clear();
    m_OpPieces.assign(f.Ops.size() + 1, static_cast<uint32_t>(f.Pieces.size()));
    Estimate e;
    double raster = 0;
    m_BoxShaded = 0;
    m_BoxDraws = 0;
    // Each box's pass sets the scissor and the frame's starting state; the
    // scissor is switched off after the last.
    e.Main += double(boxes) * (m_Costs.Scissor + m_Costs.Pass) + (boxes > 0 ? m_Costs.Scissor : 0.0);
    uint32_t lastOp[CFrameDamage::kMostBoxes];
    std::fill(lastOp, lastOp + boxes, UINT32_MAX);
    for (size_t i = f.Pieces.size(); i-- > 0;)
        m_OpPieces[f.Pieces[i].Op] = static_cast<uint32_t>(i);
    for (size_t i = f.Ops.size(); i-- > 0;)
        m_OpPieces[i] = std::min(m_OpPieces[i], m_OpPieces[i + 1]);
    for (size_t i = 0; i < f.Pieces.size(); ++i)
    {
        const FramePiece& p = f.Pieces[i];
        const ScreenRect area = p.Key.Code == OpCopyFramebuffer ? CopiedArea(p.Key.Extra[1], p.Key.Extra[2])
                                                                : WindowPart(p, m_ViewWidth, m_ViewHeight);
        if (area.Width <= 0)
            continue;
        for (size_t b = 0; b < boxes; ++b)
        {
            if (static_cast<int64_t>(i) < floor[b])
                continue;
            const ScreenRect in = CommonPart(area, m_Boxes[b]);
            if (in.Width <= 0)
                continue;
            m_BoxPieces[b].push_back(static_cast<uint32_t>(i));
            e.Main += PieceCost(in);
            raster += m_Costs.PieceRaster + m_Costs.Pixel * double(Pixels(in));
            m_BoxShaded += Pixels(in);
            if (lastOp[b] != p.Op)
            {
                lastOp[b] = p.Op;
                e.Main += m_Costs.Draw;
                ++m_BoxDraws;
            }
        }
    }
    e.All = e.Main + raster;
    e.Draws = m_BoxDraws;
    return e;
}

bool CFrameSender::ChooseWay()
{
    m_Way = Way::Whole;
    if (m_Skip > 0)
    {
        // Frames like the last few: sent whole without looking.
        --m_Skip;
        ++m_Counters.WholeByChoice;
        return false;
    }
    const Frame& now = m_Recorded;
    const Frame& was = m_LastSent;
    // What a render target held when it was drawn with is not known here.
    if (now.Retargets || was.Retargets)
        return false;
    for (const FramePiece& p : now.Pieces)
        if (p.Key.Code == OpCopyFramebuffer && m_Out.TextureOfFramebuffer(p.Key.Extra[0]) == 0)
            return false;
    const int32_t width = m_ViewWidth, height = m_ViewHeight;
    // After a few frames in a row sent whole as their damage was too large or
    // they cost less so, the next ones are sent so without looking, more of
    // them each time it happens again.
    const auto whole = [this, &now] {
        // A run is of frames like each other: many pieces, about as many
        // changed each time (a level that recolours its bricks every frame),
        // not a few frames that happen to change much in a row.
        const size_t pieces = now.Pieces.size(), changed = m_Damage.Changed();
        const bool alike = pieces > CFrameDamage::kFewPieces && 8 * pieces <= 9 * m_RunPieces &&
                           9 * pieces >= 8 * m_RunPieces && 4 * changed <= 5 * m_RunChanged &&
                           5 * changed >= 4 * m_RunChanged;
        m_WholeRun = alike ? m_WholeRun + 1 : 1;
        m_RunPieces = pieces;
        m_RunChanged = changed;
        m_Skip = Backoff(m_WholeRun);
        ++m_Counters.WholeByChoice;
        return false;
    };
    bool tooMuch = false;
    if (!m_Damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), width, height, &tooMuch))
        return tooMuch ? whole() : false;
    m_TightHeld.assign(now.Pieces.size(), -1);
    FindCovers();

    // The whole frame, and the frame box by box in the damage's boxes,
    // weighed by what each takes of all threads; what a way takes of the
    // main thread beyond the whole frame's (and a few changes of the scissor)
    // counts twice, as the main thread alone sends the frame and makes its
    // region while the rasteriser's threads share the rest. Either way drawn
    // where the frame changed presents the boxes.
    const Estimate all = WholeEstimate();
    // Finding where the frame changed is paid by every frame of a run drawn
    // where it changed, and not by those of a run sent whole.
    const double finding = m_Costs.Find * double(now.Pieces.size());
    const auto weigh = [&](const Estimate& e) {
        return e.All + finding + std::max(0.0, e.Main + finding - all.Main - m_Costs.MainSlack);
    };
    double presented = 0;
    for (const ScreenRect& box : m_Damage.Boxes())
        presented += m_Costs.PresentPixel * double(Pixels(box));
    // Neither way drawn where the frame changed may hold the driver's
    // storage by many more draws than the whole frame.
    const uint32_t mostDraws = all.Draws + m_Costs.ExtraDraws;
    double best = all.All;
    // The boxes, unless they cost more than another way the last few times.
    const bool boxesWeighed = m_BoxSkip == 0;
    if (!boxesWeighed)
        --m_BoxSkip;
    else
    {
        Estimate boxes = PlanBoxes();
        boxes.All += presented;
        if (boxes.Draws <= mostDraws && weigh(boxes) < best)
        {
            m_Way = Way::Boxes;
            best = weigh(boxes);
        }
    }

    // The damage's own region, while it may still cost less: it shades at
    // least every pixel that changed once, and its making (on the main
    // thread) may spend at most what it could save; where it did not pay the
    // last time, it is not made again for a while.
    m_RegionPlan.Clear();
    const int64_t changed = m_Damage.TightArea();
    const double least = presented + m_Costs.Draw + m_Costs.Pixel * double(changed);
    // Steps of bookkeeping it may take (unbounded where steps cost nothing).
    const double budget = m_Costs.Work > 0 ? (best - least) / m_Costs.Work
                          : best > least   ? std::numeric_limits<double>::infinity()
                                           : 0.0;
    if (m_RegionSkip > 0)
        --m_RegionSkip;
    else if (budget > 0)
    {
        // The pieces that changed lie in the damage already.
        m_SmallPieces.clear();
        m_SmallHeld.clear();
        for (size_t i = 0; i < now.Pieces.size(); ++i)
        {
            const FramePiece& p = now.Pieces[i];
            const ScreenRect r = CDrawRegion::PixelsOf(p);
            if (p.Count > 0 && r.Width > 0 && int64_t(r.Width) * r.Height <= kSmallPiece && !m_Damage.Changed(i))
            {
                m_SmallPieces.push_back(r);
                m_SmallHeld.push_back(TightHeld(i));
            }
        }
        // Within the share of the window worth drawing in parts, the region
        // grows by at most twice what changed (or kLeastTakenIn).
        const int64_t most = static_cast<int64_t>(CFrameDamage::kMostShare * double(width) * double(height)) - changed;
        m_Region.MakeGrown(m_Damage, width, height, m_SmallPieces, kChainingPiece,
                           std::min(std::max(2 * changed, kLeastTakenIn), most),
                           budget / 2 < 1e18 ? static_cast<uint64_t>(budget / 2) : UINT64_MAX, kFillPixels,
                           &m_SmallHeld);
        m_Region.Index();
        double spent = double(m_Region.Work()) + double(m_SmallPieces.size());
        bool pays = false;
        if (spent < budget)
        {
            FindFloors(m_Region);
            if (PlanIn(m_Region, m_RegionPlan, budget - spent, mostDraws))
            {
                // Its making counts: a region that costs more to make than it
                // saves does not pay in frames like this one either.
                spent += m_RegionPlan.Work;
                m_RegionPlan.Main += m_Costs.Work * spent;
                m_RegionPlan.All += m_Costs.Work * spent + presented;
                pays = weigh(Estimate{m_RegionPlan.Main, m_RegionPlan.All, m_RegionPlan.Draws}) < best;
            }
        }
        if (pays)
        {
            m_Way = Way::Region;
            m_RegionMisses = 0;
        }
        else
            m_RegionSkip = Backoff(++m_RegionMisses);
    }
    if (boxesWeighed)
    {
        if (m_Way == Way::Boxes)
            m_BoxMisses = 0;
        else
            m_BoxSkip = Backoff(++m_BoxMisses);
    }
    if (m_Way == Way::Whole)
        return whole();
    m_WholeRun = 0;
    if (m_Way == Way::Boxes)
        ++m_Counters.BoxFrames;
    return true;
}

// ---------------------------------------------------------------- planning

namespace {

/// The scissor as a plan of draws leaves it: followed to count its changes.
struct ScissorTrack
{
    bool On = false;
    ScreenRect Box;
    uint32_t Changes = 0;
    void Set(const ScreenRect* box)
    {
        if (!box)
        {
            Changes += On ? 1 : 0;
            On = false;
            return;
        }
        if (On && std::memcmp(&Box, box, sizeof Box) == 0)
            return;
        ++Changes;
        On = true;
        Box = *box;
    }
};

} // namespace

bool CFrameSender::PlanIn(const CDrawRegion& region, Plan& plan, double work, uint32_t draws)
{
    plan.Clear();
    const Frame& f = m_Recorded;
    const std::vector<ScreenRect>& rects = region.Rects();
    const uint64_t regionWork = region.Work();
    double done = 0;
    size_t piece = 0;
    for (size_t i = 0; i < f.Ops.size(); ++i)
    {
        const FrameOp& op = f.Ops[i];
        while (piece < f.Pieces.size() && f.Pieces[piece].Op < i)
            ++piece;
        const bool ownPiece = piece < f.Pieces.size() && f.Pieces[piece].Op == i;
        if (op.Code == OpDraw)
            done += PlanDraw(region, plan, i, piece);
        else if ((op.Code == OpClear || op.Code == OpCopyFramebuffer) && ownPiece)
        {
            // The clear colour, or the source's texels, drawn into the region
            // where nothing opaque drawn later covers it.
            const ScreenRect area = op.Code == OpCopyFramebuffer ? CopiedArea(op.B, op.C)
                                                                 : ScreenRect{0, 0, m_ViewWidth, m_ViewHeight};
            OpPlan at{static_cast<uint32_t>(i), static_cast<uint32_t>(plan.Fills.size()), 0, false};
            for (uint32_t r = 0; r < rects.size(); ++r)
            {
                if (Hidden(static_cast<uint32_t>(piece), r))
                    continue;
                const ScreenRect fill = CommonPart(rects[r], area);
                if (fill.Width <= 0)
                    continue;
                plan.Fills.push_back(fill);
                plan.Shaded += Pixels(fill);
                plan.Main += PieceCost(fill);
            }
            done += double(rects.size());
            at.End = static_cast<uint32_t>(plan.Fills.size());
            if (at.End > at.First)
            {
                plan.Ops.push_back(at);
                ++plan.Draws;
            }
        }
        // Each draw group is a draw, and so is each clear or copy filled.
        if (done + double(region.Work() - regionWork) > work || plan.Groups.size() + plan.Draws > draws)
            return false;
    }
    plan.Work = done + double(region.Work() - regionWork);
    // The draws in their order, with the scissor each needs.
    ScissorTrack scissor;
    for (const OpPlan& at : plan.Ops)
    {
        const FrameOp& op = f.Ops[at.Op];
        if (op.Code != OpDraw)
        {
            scissor.Set(nullptr);
            continue;
        }
        for (uint32_t k = at.First; k < at.End;)
        {
            const uint32_t g = plan.Parts[k].Group;
            const DrawGroup& group = plan.Groups[g];
            const ScreenRect box = group.Box();
            if (group.Cuts())
            {
                scissor.Set(&box);
                ++plan.Scissored;
            }
            else if (scissor.On && !Inside(box, scissor.Box))
                scissor.Set(nullptr);
            ++plan.Draws;
            while (k < at.End && plan.Parts[k].Group == g)
                ++k;
        }
    }
    plan.Scissors = scissor.Changes + (scissor.On ? 1 : 0);
    plan.Main += m_Costs.Draw * plan.Draws + m_Costs.Scissor * plan.Scissors;
    plan.All = plan.Main + m_Costs.PieceRaster * double(plan.Sent + plan.Fills.size()) +
               m_Costs.Pixel * double(plan.Shaded);
    return true;
}

double CFrameSender::PlanDraw(const CDrawRegion& region, Plan& plan, size_t op_index, size_t first)
{
    const Frame& f = m_Recorded;
    size_t end = first;
    while (end < f.Pieces.size() && f.Pieces[end].Op == op_index)
        ++end;
    const int32_t width = m_ViewWidth, height = m_ViewHeight;
    const std::vector<ScreenRect>& rects = region.Rects();
    double work = 0;

    // The pieces touching the region, in parts: a piece the region holds is
    // drawn as it is; one it cuts is drawn in each of its rectangles, cut
    // there on the processor where that gives the same pixels, else by the
    // scissor; none where an opaque piece drawn later covers it. The parts go
    // into draws in order: a part joins the first of a few draws, from the
    // last one holding a part before it that it overlaps, whose scissor can
    // be made to cut every part of it as it must, or a draw of its own.
    const uint32_t groupBase = static_cast<uint32_t>(plan.Groups.size());
    const uint32_t partBase = static_cast<uint32_t>(plan.Parts.size());
    if (++m_OrderStamp == 0)
    {
        std::fill(m_OrderSquares.begin(), m_OrderSquares.end(), OrderSquare{});
        m_OrderStamp = 1;
    }
    const int32_t squaresWide = (width + kOrderSquare - 1) / kOrderSquare;
    m_OrderSquares.resize(size_t(squaresWide) * size_t((height + kOrderSquare - 1) / kOrderSquare), OrderSquare{});
    size_t asItIs = 0;
    const auto place = [&](const DrawPart& part) {
        const FramePiece& piece = f.Pieces[part.Piece];
        const int32_t sx0 = part.Cut.X / kOrderSquare, sx1 = (part.Cut.X + part.Cut.Width - 1) / kOrderSquare;
        const int32_t sy0 = part.Cut.Y / kOrderSquare, sy1 = (part.Cut.Y + part.Cut.Height - 1) / kOrderSquare;
        const int32_t cx1 = part.Cut.X + part.Cut.Width, cy1 = part.Cut.Y + part.Cut.Height;
        const uint32_t groups = static_cast<uint32_t>(plan.Groups.size()) - groupBase;
        // 1 + the last draw of an earlier part over it; the first draw
        // comes after none, so its parts are not marked.
        uint32_t after = 0;
        for (int32_t y = sy0; groups > 1 && y <= sy1; ++y)
            for (int32_t x = sx0; x <= sx1; ++x)
            {
                const OrderSquare& sq = m_OrderSquares[size_t(y) * size_t(squaresWide) + size_t(x)];
                if (sq.Stamp == m_OrderStamp && sq.X0 < cx1 && part.Cut.X < sq.X1 && sq.Y0 < cy1 &&
                    part.Cut.Y < sq.Y1)
                    after = std::max(after, sq.After);
            }
        uint32_t g = after > 0 ? after - 1 : 0;
        DrawGroup grown;
        // A few draws are tried: a piece cut into many parts that no one
        // scissor cuts together makes as many draws, and each part need not
        // look at all of them.
        const uint32_t tried = std::min(groups, g + kGroupsTried);
        for (; g < tried; ++g)
        {
            ++work;
            if (plan.Groups[groupBase + g].Takes(part, piece, width, height, grown))
                break;
        }
        if (g == tried)
        {
            g = groups;
            plan.Groups.emplace_back();
            plan.Groups.back().Takes(part, piece, width, height, grown);
        }
        plan.Groups[groupBase + g] = grown;
        for (int32_t y = sy0; g > 0 && y <= sy1; ++y)
            for (int32_t x = sx0; x <= sx1; ++x)
            {
                // The square keeps the box of the parts' pixels in it.
                OrderSquare& sq = m_OrderSquares[size_t(y) * size_t(squaresWide) + size_t(x)];
                const int32_t x0 = std::max(part.Cut.X, x * kOrderSquare), y0 = std::max(part.Cut.Y, y * kOrderSquare);
                const int32_t x1 = std::min(cx1, (x + 1) * kOrderSquare), y1 = std::min(cy1, (y + 1) * kOrderSquare);
                if (sq.Stamp != m_OrderStamp)
                    sq = OrderSquare{m_OrderStamp, g + 1, x0, y0, x1, y1};
                else
                    sq = OrderSquare{m_OrderStamp, std::max(sq.After, g + 1), std::min(sq.X0, x0),
                                     std::min(sq.Y0, y0), std::max(sq.X1, x1), std::max(sq.Y1, y1)};
            }
        plan.Parts.push_back(part);
        plan.Parts.back().Group = groupBase + g;
        plan.Shaded += Pixels(part.Cut);
        plan.Main += PieceCost(part.Cut);
        ++plan.Sent;
        ++work;
    };
    for (size_t p = first; p < end; ++p)
    {
        const FramePiece& x = f.Pieces[p];
        const ScreenRect whole = WindowPart(x, width, height);
        // A piece that changed lies in the damage, which the region holds.
        const bool changed = m_Damage.Changed(p);
        const int64_t covered = whole.Width <= 0 ? 0 : changed ? int64_t(whole.Width) * whole.Height : region.Covered(whole);
        if (covered == 0)
            continue;
        const bool held = covered == int64_t(whole.Width) * whole.Height;
        const bool mayHide = static_cast<int64_t>(p) < m_HighestFloor;
        m_PieceRects.clear();
        if (!held || mayHide)
            region.RectsTouched(x, m_PieceRects);
        if (held)
        {
            bool shows = !mayHide;
            for (size_t k = 0; !shows && k < m_PieceRects.size(); ++k)
                shows = !Hidden(static_cast<uint32_t>(p), m_PieceRects[k]);
            if (shows)
            {
                place(DrawPart{static_cast<uint32_t>(p), whole, 0, DrawPart::AsItIs});
                ++asItIs;
            }
            continue;
        }
        const uint8_t how = CutsExactly(x) ? DrawPart::CutHere : DrawPart::Scissored;
        m_Cuts.clear();
        for (const uint32_t r : m_PieceRects)
        {
            if (mayHide && Hidden(static_cast<uint32_t>(p), r))
                continue;
            const ScreenRect cut = CommonPart(rects[r], whole);
            if (cut.Width > 0)
                m_Cuts.push_back(cut);
        }
        work += double(m_Cuts.size());
        JoinCuts(m_Cuts);
        for (const ScreenRect& cut : m_Cuts)
            place(DrawPart{static_cast<uint32_t>(p), cut, 0, how});
    }
    const uint32_t parts = static_cast<uint32_t>(plan.Parts.size());
    if (parts == partBase)
        return work;
    // Draw by draw, each part in its place in the draw's order (the parts
    // of a draw in the order they were placed).
    const uint32_t groups = static_cast<uint32_t>(plan.Groups.size()) - groupBase;
    if (groups > 1)
    {
        m_GroupStart.assign(size_t(groups) + 1, 0);
        for (uint32_t k = partBase; k < parts; ++k)
            ++m_GroupStart[plan.Parts[k].Group - groupBase + 1];
        for (uint32_t g = 1; g <= groups; ++g)
            m_GroupStart[g] += m_GroupStart[g - 1];
        m_Sorted.resize(parts - partBase);
        for (uint32_t k = partBase; k < parts; ++k)
            m_Sorted[m_GroupStart[plan.Parts[k].Group - groupBase]++] = plan.Parts[k];
        std::copy(m_Sorted.begin(), m_Sorted.end(), plan.Parts.begin() + partBase);
    }
    const bool allAsItIs = asItIs == end - first && parts - partBase == end - first && plan.Groups.size() == groupBase + 1;
    plan.Ops.push_back(OpPlan{static_cast<uint32_t>(op_index), partBase, parts, allAsItIs});
    return work;
}

bool CFrameSender::DrawGroup::Takes(const DrawPart& part, const FramePiece& piece, int32_t width, int32_t height,
                                    DrawGroup& grown) const
{
    // Each edge of the scissor is either pinned where a part is cut (it
    // must lie exactly there, or the piece would be drawn beyond its part
    // or not all of it) or free (it need only hold the parts).
    const ScreenRect whole = WindowPart(piece, width, height);
    const int32_t cut[4] = {part.Cut.X, part.Cut.Y, part.Cut.X + part.Cut.Width, part.Cut.Y + part.Cut.Height};
    const int32_t own[4] = {whole.X, whole.Y, whole.X + whole.Width, whole.Y + whole.Height};
    grown = *this;
    for (int e = 0; e < 4; ++e)
    {
        const bool low = e < 2;
        if (cut[e] != own[e])
        {
            if (grown.Pinned[e] && grown.Edge[e] != cut[e])
                return false;
            grown.Pinned[e] = true;
            grown.Edge[e] = cut[e];
        }
        grown.Reach[e] = Empty() ? cut[e] : low ? std::min(grown.Reach[e], cut[e]) : std::max(grown.Reach[e], cut[e]);
        if (grown.Pinned[e] && (low ? grown.Edge[e] > grown.Reach[e] : grown.Edge[e] < grown.Reach[e]))
            return false;
    }
    ++grown.Parts;
    return true;
}

ScreenRect CFrameSender::DrawGroup::Box() const
{
    int32_t e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = Pinned[i] ? Edge[i] : Reach[i];
    return ScreenRect{e[0], e[1], e[2] - e[0], e[3] - e[1]};
}

bool CFrameSender::CutsExactly(const FramePiece& piece) const
{
    // Where the cut runs along a pixel boundary (the rectangles' edges are
    // whole pixels) it keeps the pixels whose centres the piece covers in the
    // rectangle, and the edges it does not cut are the piece's own. What is
    // interpolated must not change with the corners: new corners would give
    // the rasteriser's planes other roundings.
    if (!IsPlainQuad(piece))
        return false;
    const unsigned char* v = m_Recorded.Vertices.data() + size_t(piece.First) * kFrameVertexBytes;
    const bool textured = piece.Key.Texture[0] != 0;
    for (uint32_t i = 1; i < piece.Count; ++i)
    {
        const unsigned char* w = v + size_t(i) * kFrameVertexBytes;
        if (std::memcmp(w + 16, v + 16, 4) != 0 || (textured && std::memcmp(w + 24, v + 24, 8) != 0))
            return false;
    }
    UprightRect r{};
    return TilesUprightRectangle(v, kFrameVertexBytes, r);
}

// ---------------------------------------------------------------- sending

ScreenRect CFrameSender::CopiedArea(uint32_t width, uint32_t height) const
{
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    return CommonPart(ScreenRect{0, m_ViewHeight - h, w, h}, ScreenRect{0, 0, m_ViewWidth, m_ViewHeight});
}

void CFrameSender::AppendPiece(const FramePiece& piece)
{
    const unsigned char* v = m_Recorded.Vertices.data() + size_t(piece.First) * kFrameVertexBytes;
    m_Scratch.insert(m_Scratch.end(), v, v + size_t(piece.Count) * kFrameVertexBytes);
    m_ScratchPieces.push_back(piece.Count | (MayReachOut(piece, m_ViewWidth, m_ViewHeight) ? kPieceMayReachOut : 0));
}

void CFrameSender::SendDraw(const Frame& f, size_t op)
{
    const FrameOp& draw = f.Ops[op];
    m_ScratchPieces.clear();
    auto piece = std::lower_bound(f.Pieces.begin(), f.Pieces.end(), op,
                                  [](const FramePiece& p, size_t o) { return p.Op < o; });
    for (; piece != f.Pieces.end() && piece->Op == op; ++piece)
        m_ScratchPieces.push_back(piece->Count |
                                  (MayReachOut(*piece, m_ViewWidth, m_ViewHeight) ? kPieceMayReachOut : 0));
    m_Out.Draw(draw.A, f.Vertices.data() + size_t(draw.B) * kFrameVertexBytes, draw.C, m_ScratchPieces.data(),
               m_ScratchPieces.size());
}

void CFrameSender::SendOp(const Frame& f, size_t op)
{
    if (f.Ops[op].Code == OpDraw)
        SendDraw(f, op);
    else
        m_Out.Play(f.Ops[op], f.Vertices.data());
}

void CFrameSender::CountDamaged(uint64_t region, uint32_t rects, uint64_t shaded, uint32_t scissored)
{
    const Frame& f = m_Recorded;
    for (const ScreenRect& r : m_Damage.Rects())
        m_Counters.DamagedPixels += Pixels(r);
    m_Counters.RegionPixels += region;
    m_Counters.RegionRects += rects;
    m_Counters.ShadedPixels += shaded;
    m_Counters.ScissoredDraws += scissored;
    // What every layer holds of what may have changed, hidden ones too: a
    // clear the whole window over (unless a copy of all of it follows before
    // anything is drawn), a copy over its part of the window, each piece
    // over its own.
    for (size_t i = 0; i < f.Pieces.size(); ++i)
    {
        const FramePiece& p = f.Pieces[i];
        // A piece that changed lies wholly in what may have changed.
        if (p.Key.Code == OpDraw)
            m_Counters.LayerPixels +=
                m_Damage.Changed(i) ? Pixels(WindowPart(p, m_ViewWidth, m_ViewHeight)) : uint64_t(TightHeld(i));
        else if (p.Key.Code == OpCopyFramebuffer)
            m_Counters.LayerPixels += uint64_t(m_Damage.TightCovered(CopiedArea(p.Key.Extra[1], p.Key.Extra[2])));
        else if (p.Key.Code == OpClear)
        {
            bool covered = false;
            for (size_t j = p.Op + 1; j < f.Ops.size() && !covered; ++j)
            {
                const FrameOp& later = f.Ops[j];
                if (later.Code == OpDraw || later.Code == OpClear)
                    break;
                covered = later.Code == OpCopyFramebuffer && static_cast<int32_t>(later.B) >= m_ViewWidth &&
                          static_cast<int32_t>(later.C) >= m_ViewHeight;
            }
            if (!covered)
                m_Counters.LayerPixels += uint64_t(m_Damage.TightArea());
        }
    }
}

int64_t CFrameSender::TightHeld(size_t piece)
{
    int64_t& held = m_TightHeld[piece];
    if (held < 0)
        held = m_Damage.TightCovered(WindowPart(m_Recorded.Pieces[piece], m_ViewWidth, m_ViewHeight));
    return held;
}

void CFrameSender::PlayState(const FrameOp& op, FrameState& state)
{
    m_Out.Play(op, m_Recorded.Vertices.data());
    switch (op.Code)
    {
    case OpClearColor:
        state.ClearColor[0] = FloatOfBits(op.A);
        state.ClearColor[1] = FloatOfBits(op.B);
        state.ClearColor[2] = FloatOfBits(op.C);
        state.ClearColor[3] = FloatOfBits(op.D);
        break;
    case OpActiveTexture: state.ActiveUnit = op.A; break;
    case OpBindTexture:
        if (state.ActiveUnit < kPieceTextureUnits)
            state.BoundTexture[state.ActiveUnit] = op.A;
        break;
    case OpUseProgram: state.Program = op.A; break;
    case OpBlendFunc:
        state.BlendSrc = op.A;
        state.BlendDst = op.B;
        break;
    case OpBindFramebuffer: state.Framebuffer = op.A; break;
    default: break;
    }
}

void CFrameSender::SendFills(const FrameOp& op, const FrameState& state, const ScreenRect* rects, size_t count)
{
    m_Scratch.clear();
    uint32_t texture = 0;
    if (op.Code == OpClear)
    {
        uint32_t argb = 0;
        for (int c = 0; c < 4; ++c)
        {
            const float value = std::min(1.0f, std::max(0.0f, state.ClearColor[c]));
            const uint32_t byte = static_cast<uint32_t>(std::lround(value * 255.0f));
            // Alpha in the top byte, then blue, green, red (GL_RGBA bytes).
            argb |= byte << (c == 3 ? 24 : 8 * c);
        }
        for (size_t k = 0; k < count; ++k)
            AddQuad(m_Scratch, rects[k], argb, 0, 0, 0, 0);
    }
    else
    {
        // The source's texture drawn instead of the blit, each pixel taking
        // the one texel the blit would copy to it: the blit takes the
        // source's (0, 0, B, C), rows from the bottom, to the same place in
        // the window.
        texture = m_Out.TextureOfFramebuffer(op.A);
        unsigned tw = 0, th = 0;
        m_Out.TextureSize(texture, tw, th);
        if (tw == 0 || th == 0)
        {
            tw = op.B;
            th = op.C;
        }
        for (size_t k = 0; tw > 0 && th > 0 && k < count; ++k)
        {
            const ScreenRect& r = rects[k];
            const int32_t x1 = r.X + r.Width, y1 = r.Y + r.Height;
            AddQuad(m_Scratch, r, 0xFFFFFFFFu, float(r.X) / float(tw), float(m_ViewHeight - r.Y) / float(th),
                    float(x1) / float(tw), float(m_ViewHeight - y1) / float(th));
        }
    }
    m_Out.DrawPlain(texture, op.Code == OpClear ? state.Framebuffer : op.D, m_Scratch.data(),
                    m_Scratch.size() / kFrameVertexBytes);
    m_Out.Load(state);
}

void CFrameSender::SendBoxes()
{
    const Frame& f = m_Recorded;
    uint64_t area = 0;
    for (const ScreenRect& box : m_Boxes)
        area += Pixels(box);
    CountDamaged(area, static_cast<uint32_t>(m_Boxes.size()), m_BoxShaded, m_BoxDraws);
    // Each box is drawn apart, from the frame's start, cut to it by the
    // scissor: the frame's clear or copy covers the box first, then each
    // draw sends the pieces that reach the box (all of them as recorded
    // where they all do).
    for (size_t b = 0; b < m_Boxes.size(); ++b)
    {
        const ScreenRect& box = m_Boxes[b];
        const std::vector<uint32_t>& pieces = m_BoxPieces[b];
        if (pieces.empty())
            continue;
        m_Out.Scissor(&box);
        FrameState state = f.Start;
        m_Out.Load(state);
        size_t k = 0;
        for (size_t i = 0; i < f.Ops.size(); ++i)
        {
            const FrameOp& op = f.Ops[i];
            const size_t first = k;
            while (k < pieces.size() && f.Pieces[pieces[k]].Op == i)
                ++k;
            switch (op.Code)
            {
            case OpDraw:
                if (k == first)
                    break;
                if (k - first == m_OpPieces[i + 1] - m_OpPieces[i])
                    SendDraw(f, i);
                else
                {
                    m_Scratch.clear();
                    m_ScratchPieces.clear();
                    for (size_t j = first; j < k; ++j)
                        AppendPiece(f.Pieces[pieces[j]]);
                    m_Out.Draw(op.A, m_Scratch.data(), m_Scratch.size() / kFrameVertexBytes, m_ScratchPieces.data(),
                               m_ScratchPieces.size());
                }
                break;
            case OpClear:
            case OpCopyFramebuffer:
                if (k > first)
                {
                    const ScreenRect fill = op.Code == OpCopyFramebuffer ? CommonPart(box, CopiedArea(op.B, op.C)) : box;
                    SendFills(op, state, &fill, 1);
                }
                break;
            default: PlayState(op, state); break;
            }
        }
    }
    m_Out.Scissor(nullptr);
    m_Recorded.Sent = f.Ops.size();
    m_Out.Restore();
}

void CFrameSender::SendPlan(const Plan& plan, const CDrawRegion& region)
{
    const Frame& f = m_Recorded;
    CountDamaged(uint64_t(region.Area()), static_cast<uint32_t>(region.Rects().size()), plan.Shaded, plan.Scissored);
    // The frame once from its start, with GL's state followed as the ops set
    // it; no pixel outside the region is touched, so the buffer keeps the
    // last frame's there, which is this frame's (the region holds the
    // damage).
    FrameState state = f.Start;
    m_Out.Load(state);
    size_t next = 0;
    for (size_t i = 0; i < f.Ops.size(); ++i)
    {
        const FrameOp& op = f.Ops[i];
        const OpPlan* at = next < plan.Ops.size() && plan.Ops[next].Op == i ? &plan.Ops[next++] : nullptr;
        switch (op.Code)
        {
        case OpDraw:
            if (at)
                SendParts(op, plan, *at);
            break;
        case OpClear:
        case OpCopyFramebuffer:
            if (at)
            {
                m_Out.Scissor(nullptr);
                SendFills(op, state, plan.Fills.data() + at->First, at->End - at->First);
            }
            break;
        default: PlayState(op, state); break;
        }
    }
    m_Out.Scissor(nullptr);
    m_Recorded.Sent = f.Ops.size();
    m_Out.Restore();
}

void CFrameSender::SendParts(const FrameOp& op, const Plan& plan, const OpPlan& at)
{
    const Frame& f = m_Recorded;
    for (uint32_t a = at.First; a < at.End;)
    {
        uint32_t b = a;
        while (b < at.End && plan.Parts[b].Group == plan.Parts[a].Group)
            ++b;
        const DrawGroup& group = plan.Groups[plan.Parts[a].Group];
        const ScreenRect box = group.Box();
        if (group.Cuts())
            m_Out.Scissor(&box);
        else if (const ScreenRect* now = m_Out.ScissorBox())
        {
            // The scissor may stay where it holds every part.
            if (!Inside(box, *now))
                m_Out.Scissor(nullptr);
        }
        if (at.AllAsItIs)
            SendDraw(f, at.Op);
        else
        {
            m_Scratch.clear();
            m_ScratchPieces.clear();
            // Cut here, a part lies in the region (in the window).
            for (uint32_t k = a; k < b; ++k)
            {
                const DrawPart& part = plan.Parts[k];
                const FramePiece& x = f.Pieces[part.Piece];
                if (part.How != DrawPart::CutHere)
                {
                    AppendPiece(x);
                    continue;
                }
                const unsigned char* v = f.Vertices.data() + size_t(x.First) * kFrameVertexBytes;
                // The rectangle's edges where it is cut, its own elsewhere;
                // each corner keeps the colour and texel of the first.
                UprightRect own{};
                TilesUprightRectangle(v, kFrameVertexBytes, own);
                const ScreenRect& r = part.Cut;
                const float x0 = std::max(own.X0, float(r.X)), x1 = std::min(own.X1, float(r.X + r.Width));
                const float y0 = std::max(own.Y0, float(r.Y)), y1 = std::min(own.Y1, float(r.Y + r.Height));
                const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
                for (const auto& c : corners)
                {
                    const size_t put = m_Scratch.size();
                    m_Scratch.insert(m_Scratch.end(), v, v + kFrameVertexBytes);
                    std::memcpy(m_Scratch.data() + put, c, sizeof c);
                }
                m_ScratchPieces.push_back(kPieceVertices);
            }
            m_Out.Draw(op.A, m_Scratch.data(), m_Scratch.size() / kFrameVertexBytes, m_ScratchPieces.data(),
                       m_ScratchPieces.size());
        }
        a = b;
    }
}

} // namespace qv::graphics::opengl

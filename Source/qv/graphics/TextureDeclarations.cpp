// Building, checking and searching the texture declarations block.
//
// The XML is read into vectors first and laid out only at the end, so the
// order of the declarations in the file cannot make records overlap, and every
// limit of the format (text lengths, 32 durations and map entries, 512 parts,
// the 16 MiB block) is checked while reading. A file that breaks a limit is
// refused as a whole with a log line naming the culprit.
#include "qv/graphics/TextureDeclarations.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qv/diag/Log.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/UberXml.h"
#include "qv/misc/imagelib/DataFiles.h"
#include "qv/misc/imagelib/ImageLib.h"
#include "qv/misc/imagelib/PvrImage.h"

namespace qv {
namespace graphics {

namespace {

using qv::diag::CLog;
using qv::diag::LogError;
namespace imagelib = qv::misc::imagelib;

constexpr const char* kDeclarationsChannel = "texman";
// Load tries the bindump first and reads the XML when the bindump cannot be opened. While a
// bindump is found, edits to the XML have no effect.
constexpr const char* kBindumpPath = "properties/resources.bindump";
constexpr const char* kXmlPath = "properties/resources.xml";

// The length is compared first because a span carries its own length. Comparing bytes alone would
// let "part" match the start of "parts".
bool SpanIs(const qv::misc::UberXMLSpan& s, const char* text)
{
    const size_t n = std::strlen(text);
    return s.len == n && std::memcmp(s.ptr, text, n) == 0;
}

/// Decimal with an end check; false for anything that is not a whole number.
bool ParseInt(const std::string& text, long& out)
{
    // An empty string is refused here, which is why callers that accept an empty attribute as 0
    // test for it before calling.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number fail. The end check refuses "12px", while leading white space and a sign pass as
    // strtol allows them. On failure out stays untouched.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

/// The numbers of a list separated by "," and/or " ".
std::vector<long> ParseList(const std::string& text, bool& ok)
{
    // Runs of separators count as one, so "10, 20,,30" gives 10, 20, 30 and no empty entries. A
    // bad item clears ok but reading goes on, so the caller must test ok before using the list.
    std::vector<long> out;
    ok = true;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && (text[i] == ',' || text[i] == ' '))
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ',' && text[j] != ' ')
            ++j;
        if (j > i)
        {
            long v;
            if (ParseInt(text.substr(i, j - i), v))
                out.push_back(v);
            else
                ok = false;
        }
        i = j;
    }
    return out;
}

// Stores text with its hash, or returns false and leaves the string as it was. The length must
// stay below N to leave room for the terminator: 87 characters fit a capacity of 88, 88 do not.
// The hash has to be refreshed after assign because ValidText rejects a stored text whose hash
// does not match.
template <int N>
bool SetText(qv::String<char, N>& s, const std::string& text)
{
    if (text.size() >= static_cast<size_t>(N))
        return false;
    s.assign(text.c_str(), text.size());
    s.UpdateHash();
    return true;
}

// A rectangle in surface pixels, kept as long until FinishImage divides it by the surface size.
// Coordinates that are not given stay 0.
struct Part
{
    long x = 0, y = 0, w = 0, h = 0;
};

// A finished image waiting for layout. group and surface are positions in the Builder's vectors,
// in declaration order; LoadXml turns them into byte offsets once the surfaces are sorted and the
// block layout is known.
struct BuiltImage
{
    TexImageRecord rec;
    std::vector<UVRect> frames;
    int group = -1;
    int surface = -1;
};

// The state shared by the XML callbacks. OnStart opens an element, OnAttribute passes its values
// to the matching method here, and OnEnd closes it; an image gathers in the scratch fields until
// FinishImage checks it and moves it into images. After the first error the attributes are ignored
// and LoadXml discards everything.
struct Builder
{
    std::vector<TexSurfaceRecord> surfaces;
    std::vector<TexGroupRecord> groups;
    // Runs parallel to groups: entry i is the index of the group enclosing group i, or -1 at the
    // top level.
    std::vector<int> groupParent;
    // The open groups, innermost last. It is kept apart from curGroup, which goes back to -1 when
    // a nested group closes, so that later images of the outer group still find their group.
    std::vector<int> groupStack;
    std::map<std::string, BuiltImage> images; // std::string order = unsigned bytes, prefix first

    // For the cur indices, -1 means that no such element is open.
    int curSurface = -1;
    int curGroup = -1;
    bool inImage = false;
    int curPart = -1;

    // the image being read
    TexImageRecord scratch;
    std::string scratchId;
    std::vector<Part> parts;
    std::vector<long> durations;
    std::vector<long> frameMap;
    // Tells a given frame_map from a missing one. An empty map still falls back to the order of
    // the animation type.
    bool mapGiven = false;
    int scratchGroup = -1;
    int scratchSurface = -1;
    std::string scratchPath;

    std::string error;

    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // The first error wins, since later ones are often just its consequences. The callbacks
        // cannot stop the parser through this, so they keep running and check error themselves.
        if (!error.empty())
            return;
        char buf[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        error = buf;
    }

    void StartImage()
    {
        // The memset also wipes the header of the Id string, so the string is constructed anew in
        // place before anything is assigned to it.
        std::memset(static_cast<void*>(&scratch), 0, sizeof scratch);
        new (&scratch.Id) qv::String<char, 88>();
        scratchId.clear();
        parts.clear();
        durations.clear();
        frameMap.clear();
        mapGiven = false;
        scratchSurface = -1;
        scratchPath.clear();
        // The innermost open group owns the image. Without one the image is refused, because
        // LoadXml later indexes groups with this value unchecked.
        scratchGroup = groupStack.empty() ? -1 : groupStack.back();
        inImage = true;
        curPart = -1;
        if (scratchGroup < 0)
            Fail("image outside a group");
    }

    void SurfaceAttribute(const std::string& name, const std::string& value);
    void ImageAttribute(const std::string& name, const std::string& value);
    void GroupAttribute(const std::string& name, const std::string& value);
    void FinishImage();
};

void Builder::SurfaceAttribute(const std::string& name, const std::string& value)
{
    TexSurfaceRecord& s = surfaces[curSurface];
    if (name == "path")
    {
        if (!SetText(s.Path, value))
            return Fail("surface path longer than 119 characters: \"%.200s\"", value.c_str());
        s.Format = 1;
        int format = 0;
        // Format 1 is the default, also for a .pvr file whose header cannot be read. FinishImage
        // may replace the format when it measures the surface.
        if (value.find(".pvr") != std::string::npos && GetPvrImageInfo(value.c_str(), nullptr, nullptr, &format))
            s.Format = static_cast<uint16_t>(format);
    }
    else if (name == "width" || name == "height")
    {
        long v = 0;
        // An empty width or height counts as 0, which means undeclared: FinishImage then refuses
        // images that cut parts from this surface.
        if (!value.empty() && (!ParseInt(value, v) || v < 0 || v > 65535))
            return Fail("surface \"%s\": %s \"%s\" is not a size", s.Path.c_str(), name.c_str(), value.c_str());
        (name == "width" ? s.Width : s.Height) = static_cast<uint16_t>(v);
    }
}

void Builder::ImageAttribute(const std::string& name, const std::string& value)
{
    // While a part is open, its rect_ attributes go to that part and never reach the image
    // attributes below.
    if (curPart >= 0 && name.compare(0, 5, "rect_") == 0)
    {
        long v = 0;
        // Coordinates may be negative here; FinishImage refuses a negative width or height for the
        // first part, since that one sets the frame size.
        if (!value.empty() && (!ParseInt(value, v) || v < -32768 || v > 32767))
            return Fail("image \"%s\": part %s \"%s\" is not a 16-bit number", scratchId.c_str(), name.c_str(),
                        value.c_str());
        Part& p = parts[curPart];
        if (name == "rect_x") p.x = v;
        else if (name == "rect_y") p.y = v;
        else if (name == "rect_w") p.w = v;
        else if (name == "rect_h") p.h = v;
        return;
    }
    if (name == "id")
    {
        if (!SetText(scratch.Id, value))
            return Fail("image id longer than 87 characters: \"%.200s\"", value.c_str());
        scratchId = value;
    }
    else if (name == "anim_type")
    {
        static const char* const kTypes[] = {"once", "loop", "pingpong", "backward loop", "backward pingpong"};
        scratch.AnimType = 0;
        for (int i = 0; i < 5 && !value.empty(); ++i)
            if (strncasecmp(value.c_str(), kTypes[i], value.size()) == 0)
            {
                scratch.AnimType = static_cast<uint32_t>(i + 1);
                break;
            }
    }
    else if (name == "cols" || name == "rows")
    {
        long v = 0;
        if (!value.empty() && (!ParseInt(value, v) || v < 0 || v > 255))
            return Fail("image \"%s\": %s \"%s\" is not a number from 0 to 255", scratchId.c_str(), name.c_str(),
                        value.c_str());
        (name == "cols" ? scratch.Cols : scratch.Rows) = static_cast<uint8_t>(v);
    }
    else if (name == "frame_map" || name == "frame_delay")
    {
        bool ok = true;
        std::vector<long> list = ParseList(value, ok);
        const bool isMap = name == "frame_map";
        if (!ok)
            return Fail("image \"%s\": %s \"%.200s\" holds a value that is not a number", scratchId.c_str(),
                        name.c_str(), value.c_str());
        // Both lists go into fixed arrays of the record, so an oversized list is refused rather
        // than cut. The count is taken before a 255 ends the map, so entries after the 255 count
        // too.
        if (list.size() > 32)
            return Fail("image \"%s\": %s lists %zu values, at most 32 fit", scratchId.c_str(), name.c_str(),
                        list.size());
        // Map entries must fit a byte and delays a signed 16-bit field, because FinishImage
        // narrows them without checking again. A delay of -1 passes here and ends the list there.
        for (long v : list)
            if (isMap ? (v < 0 || v > 255) : (v < -32768 || v > 32767))
                return Fail("image \"%s\": %s value %ld out of range", scratchId.c_str(), name.c_str(), v);
        if (isMap)
        {
            // A 255 ends the map, as in the stored form.
            auto end = std::find(list.begin(), list.end(), 255L);
            frameMap.assign(list.begin(), end);
            mapGiven = true;
        }
        else
            durations = list;
    }
    else if (name == "path")
    {
        scratchPath = value;
        scratchSurface = -1;
        // The search runs while the file is being read, so a surface must be declared before the
        // images that name it. With equal paths the first surface is taken.
        for (size_t i = 0; i < surfaces.size(); ++i)
            if (surfaces[i].Path == value.c_str())
            {
                scratchSurface = static_cast<int>(i);
                break;
            }
        if (scratchSurface < 0)
            Fail("image \"%s\" names the undeclared surface \"%.200s\"", scratchId.c_str(), value.c_str());
    }
}

void Builder::GroupAttribute(const std::string& name, const std::string& value)
{
    TexGroupRecord& g = groups[curGroup];
    if (name == "id")
    {
        if (!SetText(g.Id, value))
            Fail("group id longer than 87 characters: \"%.200s\"", value.c_str());
    }
    else if (name == "flags")
        g.Flags = value.find("load_on_demand") != std::string::npos ? 1 : 0;
}

// Turns the scratch fields into a complete record in three steps: frame size and rectangles from
// the parts or from a cols by rows grid, then durations and frame map, then a check of the map and
// the fixed arrays. An error on the way returns before the image reaches images.
void Builder::FinishImage()
{
    inImage = false;
    curPart = -1;
    if (!error.empty())
        return;
    if (scratchSurface < 0)
        return Fail("image \"%s\" has no declared surface", scratchId.c_str());
    TexSurfaceRecord& surf = surfaces[scratchSurface];
    BuiltImage img;
    img.rec = scratch;
    img.group = scratchGroup;
    img.surface = scratchSurface;
    TexImageRecord& r = img.rec;

    // The first part alone decides: if it has a width and a height, all the parts become frames.
    // Otherwise the parts are ignored and the grid is used.
    const bool rects = !parts.empty() && parts[0].w != 0 && parts[0].h != 0;
    if (rects)
    {
        const float W = surf.Width, H = surf.Height;
        if (surf.Width == 0 || surf.Height == 0)
            return Fail("image \"%s\": surface \"%s\" declares no size for its parts", scratchId.c_str(),
                        surf.Path.c_str());
        // Pixels become fractions of the surface: a part with x 32 and w 32 on a surface 128 wide
        // spans 0.25 to 0.5. The declared size is used here, so the zero check above also prevents
        // a division by zero.
        for (const Part& p : parts)
            img.frames.push_back(UVRect{float(p.x) / W, float(p.y) / H, float(p.x + p.w) / W, float(p.y + p.h) / H});
        if (parts[0].w < 0 || parts[0].h < 0)
            return Fail("image \"%s\": negative part size", scratchId.c_str());
        r.FrameWidth = static_cast<uint16_t>(parts[0].w);
        r.FrameHeight = static_cast<uint16_t>(parts[0].h);
    }
    else
    {
        // Both values divide the surface size below, so neither may be 0.
        if (r.Cols == 0 || r.Rows == 0)
            return Fail("image \"%s\" has neither parts nor cols and rows of at least 1", scratchId.c_str());
        const char* path = surf.Path.c_str();
        uint32_t w = 0, h = 0;
        int format = 1;
        const bool pvr = std::strstr(path, ".pvr") != nullptr;
        // A grid image measures the real file, and the result replaces the size declared for the
        // shared surface record.
        const bool measured = pvr ? GetPvrImageInfo(path, &w, &h, &format) : imagelib::GetImageSize(path, &w, &h);
        // An unreadable file is logged but does not refuse the declarations. The size becomes 0
        // and an animated grid then gets empty rectangles instead of a division by zero.
        if (!measured || w > 65535 || h > 65535)
        {
            CLog::Instance().Write(kDeclarationsChannel, LogError, "Cannot load surface dimensions: \"%s\"", path);
            w = h = 0;
            format = pvr ? surf.Format : 1;
        }
        surf.Width = static_cast<uint16_t>(w);
        surf.Height = static_cast<uint16_t>(h);
        surf.Format = static_cast<uint16_t>(format);
        surf.Flags = std::strstr(path, "!nearest") ? 16 : 0;
        // The division drops the remainder: 100 pixels in 3 columns give frames 33 wide, and the
        // last pixel column belongs to no frame.
        r.FrameWidth = static_cast<uint16_t>(w / r.Cols);
        r.FrameHeight = static_cast<uint16_t>(h / r.Rows);
    }

    // With parts, cols and rows still set the number of animation steps. If cols or rows is
    // missing, n is 0 and the image is still, although all its parts stay in the frame table.
    const unsigned n = unsigned(r.Cols) * r.Rows;
    std::vector<int16_t> dur;
    std::vector<uint8_t> map;
    if (n >= 2 && r.AnimType != 0)
    {
        if (n > 32)
            return Fail("image \"%s\": %u frames, an animation holds at most 32", scratchId.c_str(), n);
        // A ping-pong does not repeat its two end frames, so n frames need 2n - 2 entries: 17
        // frames need exactly 32, 18 would need 34. The test also applies when the file gives its
        // own map.
        if ((r.AnimType == 3 || r.AnimType == 5) && n > 2 && 2 * n - 2 > 32)
            return Fail("image \"%s\": a ping-pong of %u frames needs more than 32 map entries", scratchId.c_str(), n);
        const float W = surf.Width, H = surf.Height;
        const unsigned fw = r.FrameWidth, fh = r.FrameHeight;
        bool lacking = false;
        int16_t last = 0;
        for (unsigned row = 0; row < r.Rows; ++row)
            for (unsigned c = 0; c < r.Cols; ++c)
            {
                const unsigned f = r.Cols * row + c;
                if (!rects)
                {
                    if (surf.Width == 0 || surf.Height == 0)
                        img.frames.push_back(UVRect{});
                    else
                        img.frames.push_back(UVRect{float(c * fw) / W, float(row * fh) / H, float(c * fw + fw) / W,
                                                    float(row * fh + fh) / H});
                }
                // Once the delays run out or a -1 appears, the last delay before that point serves
                // all remaining frames. With four frames, "100,50" gives 100, 50, 50, 50, and
                // "100,-1,70" gives 100 four times. If there is none before it, the delay is 0.
                if (!lacking && f < durations.size() && durations[f] != -1)
                    last = static_cast<int16_t>(durations[f]);
                else
                    lacking = true;
                dur.push_back(last);
            }
        if (mapGiven && !frameMap.empty())
            for (long v : frameMap)
                map.push_back(static_cast<uint8_t>(v));
        else
        {
            // Without a map the type sets the order. For four frames, type 4 gives 3 2 1 0, type 3
            // gives 0 1 2 3 2 1 and type 5 gives 3 2 1 0 1 2. With two frames there is nothing
            // between the ends, so 3 becomes plain forward and 5 plain backward.
            const unsigned t = r.AnimType;
            if (t == 4 || (t == 5 && n <= 2))
                for (unsigned i = n; i-- > 0;)
                    map.push_back(uint8_t(i));
            else if (t == 3 && n > 2)
            {
                for (unsigned i = 0; i < n; ++i)
                    map.push_back(uint8_t(i));
                // The unsigned counter stops at 1, which leaves out frame 0 and keeps it from
                // wrapping below zero. n is above 2 here, so the start value is at least 1.
                for (unsigned i = n - 2; i >= 1; --i)
                    map.push_back(uint8_t(i));
            }
            else if (t == 5)
            {
                for (unsigned i = n; i-- > 0;)
                    map.push_back(uint8_t(i));
                for (unsigned i = 1; i <= n - 2; ++i)
                    map.push_back(uint8_t(i));
            }
            else
                for (unsigned i = 0; i < n; ++i)
                    map.push_back(uint8_t(i));
        }
    }
    else
    {
        // A still grid image gets one frame over the whole surface. A still image with parts keeps
        // all its frames, but its map names just frame 0.
        if (!rects)
            img.frames.push_back(UVRect{0.0f, 0.0f, 1.0f, 1.0f});
        dur.push_back(0);
        map.push_back(0);
    }
    // A map entry indexes both the frames and the durations, so it must lie within both. This also
    // catches an animation with fewer parts than cols times rows, such as 3 parts for a 2 by 2
    // grid, whose default map names frame 3.
    for (uint8_t m : map)
        if (m >= img.frames.size() || m >= dur.size())
            return Fail("image \"%s\": frame map entry %u names no frame", scratchId.c_str(), unsigned(m));

    // The first unused slot gets a terminator, -1 for durations and 255 for the map, and the rest
    // are 0. A full array has no terminator, so readers need DurationCount and MapLength.
    for (int i = 0; i < TexImageRecord::MaxDurations; ++i)
        r.Durations[i] = i < int(dur.size()) ? dur[i] : int16_t(i == int(dur.size()) ? -1 : 0);
    for (int i = 0; i < TexImageRecord::MaxMapLength; ++i)
        r.FrameMap[i] = i < int(map.size()) ? map[i] : uint8_t(i == int(map.size()) ? 255 : 0);
    r.DurationCount = static_cast<uint8_t>(dur.size());
    r.MapLength = static_cast<uint8_t>(map.size());
    int32_t total = 0;
    // The sum follows the map, not the duration list, so a frame shown twice in a cycle counts
    // twice. Four frames of 100 as a ping-pong total 600, not 400.
    for (uint8_t m : map)
        total += dur[m];
    r.TotalDuration = static_cast<int16_t>(total); // wraps as the stored 16-bit field does
    r.FrameCount = static_cast<uint16_t>(img.frames.size());
    // A later image with the same id replaces the earlier one, so each id appears once in the
    // index.
    images[scratchId] = std::move(img);
}

void OnStart(void* user, qv::misc::UberXMLNode* nodes, int index)
{
    Builder& b = *static_cast<Builder*>(user);
    const qv::misc::UberXMLSpan& name = nodes[index].name;
    // The entry before index is the enclosing element, so a surface counts only directly inside
    // surfaces.
    if (SpanIs(name, "surface") && index >= 1 && SpanIs(nodes[index - 1].name, "surfaces"))
    {
        b.surfaces.emplace_back();
        TexSurfaceRecord& s = b.surfaces.back();
        s.Width = s.Height = s.Flags = 0;
        s.Format = 1;
        b.curSurface = static_cast<int>(b.surfaces.size() - 1);
    }
    else if (SpanIs(name, "group"))
    {
        b.groups.emplace_back();
        // A group without "id" keeps the empty id, stored with its hash like
        // every text of the block (the cache check demands it).
        b.groups.back().Id.UpdateHash();
        b.groups.back().Flags = 0;
        b.groups.back().Parent = 0;
        // The parent must be read from the stack before this group is pushed, or the group would
        // become its own parent.
        b.groupParent.push_back(b.groupStack.empty() ? -1 : b.groupStack.back());
        b.curGroup = static_cast<int>(b.groups.size() - 1);
        b.groupStack.push_back(b.curGroup);
    }
    else if (SpanIs(name, "image"))
        b.StartImage();
    else if (SpanIs(name, "part") && index >= 2 && SpanIs(nodes[index - 1].name, "image") && b.inImage)
    {
        if (b.parts.size() >= CTextureDeclarations::MaxParts)
            return b.Fail("image \"%s\" has more than 512 parts", b.scratchId.c_str());
        b.parts.emplace_back();
        b.curPart = static_cast<int>(b.parts.size() - 1);
    }
}

void OnAttribute(void* user, qv::misc::UberXMLNode*, int, const qv::misc::UberXMLSpan& name,
                 const qv::misc::UberXMLSpan& value, bool)
{
    Builder& b = *static_cast<Builder*>(user);
    // Attributes are dropped after an error because the current indices may no longer fit the open
    // element, for instance after a part over the limit was not added.
    if (!b.error.empty())
        return;
    const std::string n(name.ptr, name.len), v(value.ptr, value.len);
    // The innermost kind is tested first. curGroup stays set while an image inside the group is
    // read, so testing the group earlier would swallow the image's attributes.
    if (b.curSurface >= 0)
        b.SurfaceAttribute(n, v);
    else if (b.inImage)
        b.ImageAttribute(n, v);
    else if (b.curGroup >= 0)
        b.GroupAttribute(n, v);
}

void OnEnd(void* user, qv::misc::UberXMLNode* nodes, int index)
{
    Builder& b = *static_cast<Builder*>(user);
    const qv::misc::UberXMLSpan& name = nodes[index].name;
    if (SpanIs(name, "surface"))
        b.curSurface = -1;
    else if (SpanIs(name, "part"))
        b.curPart = -1;
    else if (SpanIs(name, "group"))
    {
        // A closed nested group leaves curGroup at -1 rather than going back to the outer group;
        // images rely on groupStack, which does go back.
        b.curGroup = -1;
        if (!b.groupStack.empty())
            b.groupStack.pop_back();
    }
    else if (SpanIs(name, "image") && b.inImage)
        b.FinishImage();
}

/// A fixed string inside a block: terminated inside its capacity, with the
/// hash of its text.
template <int N>
bool ValidText(const qv::String<char, N>& s)
{
    const StringHeader* h = s.Header();
    // The order matters: the length is checked against the capacity before it is used to read the
    // terminator, so a damaged length cannot lead the read out of the string.
    if (h->Capacity != N || h->Length >= N || s.c_str()[h->Length] != '\0')
        return false;
    return h->Hash == qv::StringImpl::HashBytes(s.c_str(), h->Length);
}

} // namespace

CTextureDeclarations::~CTextureDeclarations()
{
    Clear();
}

CTextureDeclarations& CTextureDeclarations::Instance()
{
    // The instance is created on first use and never deleted, so borrowed frame tables remain
    // valid while static objects are destroyed at exit.
    static CTextureDeclarations* instance = new CTextureDeclarations();
    return *instance;
}

void CTextureDeclarations::Clear()
{
    // How the block is released depends on its origin: a block built from XML is freed, one opened
    // by Load goes back through CloseDataFile, and one passed directly to UseBindump stays with
    // its caller. Every pointer to a record of the released block dangles afterwards.
    if (m_Data)
    {
        if (m_Owned)
            std::free(const_cast<uint8_t*>(m_Data));
        else if (m_FromPack)
            imagelib::CloseDataFile(m_Data);
    }
    m_Data = nullptr;
    m_Size = 0;
    m_Owned = m_FromPack = false;
}

bool CTextureDeclarations::Load()
{
    Clear();
    uint32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(imagelib::OpenDataFile(kBindumpPath, &size));
    // The XML serves when there is no bindump. A bindump that opens but fails a check makes Load
    // return false, with the declarations left empty.
    if (!data)
        return LoadXml(kXmlPath);
    if (size < 4 || std::memcmp(data, "TEX", 3) != 0 || data[3] != 1)
    {
        CLog::Instance().Write(kDeclarationsChannel, LogError,
                               "Textures bindump is corrupted or has another version. Current revision: %u, "
                               "bindump's revision%u",
                               1u, size >= 4 ? unsigned(data[3]) : 0u);
        imagelib::CloseDataFile(data);
        return false;
    }
    if (!UseBindump(data, size))
    {
        imagelib::CloseDataFile(data);
        return false;
    }
    // This must follow UseBindump, whose Clear resets the flag. From here on Clear closes the data
    // file; in the failure paths above it is closed by hand, since m_Data was never set.
    m_FromPack = true;
    return true;
}

bool CTextureDeclarations::LoadXml(const char* path)
{
    imagelib::CDataFile file(path);
    if (!file)
        return false;
    Builder b;
    qv::misc::UberXMLStatus status = qv::misc::UberXMLStatus::Complete;
    qv::misc::UberXMLParse(reinterpret_cast<const char*>(file.Data()), file.Size(), &b, OnStart, OnAttribute, nullptr,
                           OnEnd, nullptr, &status);
    // Fail keeps an earlier message, so an error in a declaration is reported in preference to the
    // parser's status.
    if (status != qv::misc::UberXMLStatus::Complete)
        b.Fail("the XML is %s", qv::misc::UberXMLStatusText(status));
    if (!b.error.empty())
    {
        CLog::Instance().Write(kDeclarationsChannel, LogError, "Texture declarations \"%s\" refused: %s", path, b.error.c_str());
        return false;
    }

    // Surfaces sorted by path (stable: the first of equal paths stays first).
    const size_t S = b.surfaces.size(), G = b.groups.size(), N = b.images.size();
    std::vector<size_t> order(S);
    for (size_t i = 0; i < S; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return b.surfaces[x].Path.Compare(b.surfaces[y].Path) < 0; });
    // The inverse of order: it maps a declared position to the sorted one. For paths c, a, b,
    // order is 1 2 0 and newIndex is 2 0 1, so an image using c finds it in slot 2.
    std::vector<size_t> newIndex(S);
    for (size_t i = 0; i < S; ++i)
        newIndex[order[i]] = i;

    // The block holds the header, surfaces, groups, image index and then the image records, each
    // followed by its frames. UseBindump and the getters compute the same positions, so a change
    // here must be made there too.
    const size_t surfacesAt = sizeof(TexDeclHeader);
    const size_t groupsAt = surfacesAt + sizeof(TexSurfaceRecord) * S;
    const size_t indexAt = groupsAt + sizeof(TexGroupRecord) * G;
    const size_t imagesAt = indexAt + sizeof(TexImageIndexRecord) * N;
    size_t total = imagesAt;
    for (const auto& e : b.images)
        total += sizeof(TexImageRecord) + sizeof(UVRect) * e.second.frames.size();
    // The limit also guarantees that the size and every offset fit the 32-bit fields they are
    // stored in.
    if (total > MaxBlockBytes)
    {
        CLog::Instance().Write(kDeclarationsChannel, LogError, "Texture declarations \"%s\" refused: %zu bytes exceed 16 MiB", path,
                               total);
        return false;
    }

    uint8_t* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block)
        return false;
    TexDeclHeader* header = reinterpret_cast<TexDeclHeader*>(block);
    std::memcpy(header->Magic, "TEX", 3);
    header->Revision = 1;
    header->SurfaceCount = static_cast<uint32_t>(S);
    header->GroupCount = static_cast<uint32_t>(G);
    header->ImageCount = static_cast<uint32_t>(N);
    for (size_t i = 0; i < S; ++i)
        std::memcpy(block + surfacesAt + sizeof(TexSurfaceRecord) * i, &b.surfaces[order[i]], sizeof(TexSurfaceRecord));
    // Groups keep their declaration order, so the offset follows directly from the index. 0 can
    // stand for no parent because the header occupies that place.
    auto groupOffset = [&](int g) { return g < 0 ? 0u : uint32_t(groupsAt + sizeof(TexGroupRecord) * size_t(g)); };
    for (size_t i = 0; i < G; ++i)
    {
        TexGroupRecord g = b.groups[i];
        g.Parent = groupOffset(b.groupParent[i]);
        std::memcpy(block + groupsAt + sizeof(TexGroupRecord) * i, &g, sizeof g);
    }
    // The map hands out the images sorted by id, and the index must keep that order because
    // FindImage searches it by halves.
    size_t at = imagesAt, n = 0;
    for (auto& e : b.images)
    {
        BuiltImage& img = e.second;
        img.rec.Group = groupOffset(img.group);
        img.rec.Surface = uint32_t(surfacesAt + sizeof(TexSurfaceRecord) * newIndex[size_t(img.surface)]);
        // The flags come from the image's own group; those of enclosing groups are not merged in.
        img.rec.Flags = b.groups[size_t(img.group)].Flags;
        TexImageIndexRecord index;
        index.Id = img.rec.Id;
        index.Id.UpdateHash();
        index.Image = uint32_t(at);
        index.Group = img.rec.Group;
        std::memcpy(block + indexAt + sizeof(TexImageIndexRecord) * n, &index, sizeof index);
        std::memcpy(block + at, &img.rec, sizeof img.rec);
        std::memcpy(block + at + sizeof img.rec, img.frames.data(), sizeof(UVRect) * img.frames.size());
        at += sizeof img.rec + sizeof(UVRect) * img.frames.size();
        ++n;
    }
    // The old block is released only now, so a refused file or a failed allocation leaves the
    // previous declarations in use.
    Clear();
    m_Data = block;
    m_Size = static_cast<uint32_t>(total);
    m_Owned = true;
    return true;
}

// Checks the whole block before adopting it in place, without a copy, so the data must outlive its
// use here. On failure the current declarations stay untouched and the caller still has to release
// the data.
bool CTextureDeclarations::UseBindump(const void* data, uint32_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    auto fail = [&](const char* why) {
        CLog::Instance().Write(kDeclarationsChannel, LogError, "Textures bindump is corrupted: %s", why);
        return false;
    };
    if (!p || size < sizeof(TexDeclHeader) || reinterpret_cast<uintptr_t>(p) % 4 != 0)
        return fail("too short");
    const TexDeclHeader* h = reinterpret_cast<const TexDeclHeader*>(p);
    if (std::memcmp(h->Magic, "TEX", 3) != 0 || h->Revision != 1)
        return fail("bad magic");
    // The counts are widened to 64 bits so that a huge count cannot wrap the products and slip
    // past the size check.
    const uint64_t S = h->SurfaceCount, G = h->GroupCount, N = h->ImageCount;
    const uint64_t surfacesAt = sizeof(TexDeclHeader);
    const uint64_t groupsAt = surfacesAt + sizeof(TexSurfaceRecord) * S;
    const uint64_t indexAt = groupsAt + sizeof(TexGroupRecord) * G;
    const uint64_t imagesAt = indexAt + sizeof(TexImageIndexRecord) * N;
    if (imagesAt > size)
        return fail("counts exceed the file");
    // True if an offset hits the exact start of one of count records. An offset into the middle of
    // a record is refused, and so is any offset when count is 0.
    auto isRecord = [](uint64_t off, uint64_t first, uint64_t count, uint64_t bytes) {
        return off >= first && off < first + count * bytes && (off - first) % bytes == 0;
    };
    for (uint64_t i = 0; i < S; ++i)
        if (!ValidText(reinterpret_cast<const TexSurfaceRecord*>(p + surfacesAt + i * sizeof(TexSurfaceRecord))->Path))
            return fail("bad surface path");
    for (uint64_t i = 0; i < G; ++i)
    {
        const TexGroupRecord* g = reinterpret_cast<const TexGroupRecord*>(p + groupsAt + i * sizeof(TexGroupRecord));
        if (!ValidText(g->Id) || (g->Parent != 0 && !isRecord(g->Parent, groupsAt, G, sizeof(TexGroupRecord))))
            return fail("bad group record");
    }
    const TexImageIndexRecord* prev = nullptr;
    for (uint64_t i = 0; i < N; ++i)
    {
        const TexImageIndexRecord* x =
            reinterpret_cast<const TexImageIndexRecord*>(p + indexAt + i * sizeof(TexImageIndexRecord));
        if (!ValidText(x->Id) || !isRecord(x->Group, groupsAt, G, sizeof(TexGroupRecord)))
            return fail("bad image index record");
        // Equal neighbours are accepted; FindImage then returns the first of them.
        if (prev && prev->Id.Compare(x->Id) > 0)
            return fail("image index not sorted");
        prev = x;
        // The fixed part of the record must lie inside the file before ByteSize may read from it.
        // The next check then covers the frames behind it.
        if (x->Image < imagesAt || x->Image % 4 != 0 || uint64_t(x->Image) + sizeof(TexImageRecord) > size)
            return fail("image offset outside the file");
        const TexImageRecord* r = reinterpret_cast<const TexImageRecord*>(p + x->Image);
        if (uint64_t(x->Image) + r->ByteSize() > size)
            return fail("image frames outside the file");
        if (!ValidText(r->Id) || !isRecord(r->Surface, surfacesAt, S, sizeof(TexSurfaceRecord)) ||
            !isRecord(r->Group, groupsAt, G, sizeof(TexGroupRecord)))
            return fail("bad image record");
        // The list lengths are checked before the loop below uses MapLength to walk the fixed
        // array.
        if (r->DurationCount > TexImageRecord::MaxDurations || r->MapLength > TexImageRecord::MaxMapLength)
            return fail("image lists too long");
        for (int m = 0; m < r->MapLength; ++m)
            if (r->FrameMap[m] >= r->FrameCount || r->FrameMap[m] >= r->DurationCount)
                return fail("frame map names no frame");
    }
    Clear();
    m_Data = p;
    m_Size = size;
    m_Owned = false;
    return true;
}

bool CTextureDeclarations::SaveBindump() const
{
    return SaveBindumpTo(kBindumpPath);
}

bool CTextureDeclarations::SaveBindumpTo(const char* path) const
{
    // Only a block built from XML is written. It already has the file's layout, so it goes out
    // unchanged; a block adopted by UseBindump gives false.
    if (!m_Data || !m_Owned || !path)
        return false;
    return qv::misc::SaveWholeFile(path, m_Data, m_Size, kDeclarationsChannel);
}

namespace {
const TexDeclHeader* HeaderOf(const uint8_t* data)
{
    return reinterpret_cast<const TexDeclHeader*>(data);
}
} // namespace

uint32_t CTextureDeclarations::GetSurfaceCount() const { return m_Data ? HeaderOf(m_Data)->SurfaceCount : 0; }
uint32_t CTextureDeclarations::GetGroupCount() const { return m_Data ? HeaderOf(m_Data)->GroupCount : 0; }
uint32_t CTextureDeclarations::GetImageCount() const { return m_Data ? HeaderOf(m_Data)->ImageCount : 0; }

const TexSurfaceRecord* CTextureDeclarations::GetSurface(uint32_t i) const
{
    // Without a block the count is 0, so this test also keeps the null m_Data from being used. The
    // two getters below rely on the same rule.
    if (i >= GetSurfaceCount())
        return nullptr;
    return reinterpret_cast<const TexSurfaceRecord*>(m_Data + sizeof(TexDeclHeader) + sizeof(TexSurfaceRecord) * i);
}

const TexGroupRecord* CTextureDeclarations::GetGroup(uint32_t i) const
{
    if (i >= GetGroupCount())
        return nullptr;
    return reinterpret_cast<const TexGroupRecord*>(m_Data + sizeof(TexDeclHeader) +
                                                   sizeof(TexSurfaceRecord) * GetSurfaceCount() +
                                                   sizeof(TexGroupRecord) * i);
}

const TexImageIndexRecord* CTextureDeclarations::GetIndex(uint32_t i) const
{
    if (i >= GetImageCount())
        return nullptr;
    return reinterpret_cast<const TexImageIndexRecord*>(
        m_Data + sizeof(TexDeclHeader) + sizeof(TexSurfaceRecord) * GetSurfaceCount() +
        sizeof(TexGroupRecord) * GetGroupCount() + sizeof(TexImageIndexRecord) * i);
}

// The offset is not checked here. The index record must come from the block now loaded, where
// LoadXml wrote the offset or UseBindump verified it.
const TexImageRecord* CTextureDeclarations::GetImage(const TexImageIndexRecord& index) const
{
    return reinterpret_cast<const TexImageRecord*>(m_Data + index.Image);
}

// The reverse of the surface offset stored in an image record. It gives -1 for an offset in the
// header, inside a record or beyond the last surface.
int CTextureDeclarations::SurfaceIndexOfOffset(uint32_t offset) const
{
    if (offset < sizeof(TexDeclHeader))
        return -1;
    const uint32_t rel = offset - sizeof(TexDeclHeader);
    if (rel % sizeof(TexSurfaceRecord) != 0 || rel / sizeof(TexSurfaceRecord) >= GetSurfaceCount())
        return -1;
    return static_cast<int>(rel / sizeof(TexSurfaceRecord));
}

const TexImageIndexRecord* CTextureDeclarations::FindImage(const qv::String<char, 88>& id) const
{
    const uint32_t n = GetImageCount();
    if (n == 0)
        return nullptr;
    // Works on a copy because the id is const and its stored hash may be stale.
    qv::String<char, 88> key = id;
    const uint16_t hash = key.UpdateHash();
    // Finds the first entry not below the key. If all ids are below it, lo ends at n and there is
    // no match.
    uint32_t lo = 0, hi = n;
    while (lo < hi)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (GetIndex(mid)->Id.Compare(key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= n)
        return nullptr;
    const TexImageIndexRecord* r = GetIndex(lo);
    // The search gives just the place where the id would be, so equality is still to be proved.
    // Length and hash reject most mismatches cheaply, a stored hash of 0 counts as not set, and
    // the bytes decide.
    if (r->Id.length() != key.length() || (r->Id.hash() != 0 && r->Id.hash() != hash) ||
        std::memcmp(r->Id.c_str(), key.c_str(), key.length()) != 0)
        return nullptr;
    return r;
}

uint32_t CTextureDeclarations::IndexOf(const TexImageIndexRecord* index) const
{
    const TexImageIndexRecord* first = GetIndex(0);
    // The pointer must come from this block's index. Null and an empty block also give 0, the same
    // value as the first entry, so callers must tell these cases apart beforehand.
    return first && index ? static_cast<uint32_t>(index - first) : 0;
}

} // namespace graphics
} // namespace qv

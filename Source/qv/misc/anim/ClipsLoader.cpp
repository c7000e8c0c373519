/*
 * Turns clip descriptions into one contiguous binary image and looks clips up in it by id. A load
 * takes the ready image from the game pack if there is one. Otherwise it parses XML through
 * element and attribute callbacks, which gather one object at a time, append it to the open clip
 * and store finished clips in a pending map. The map is then packed into the image: magic, count,
 * sorted index, records. Both routes end in the same layout, so lookup never needs to know the
 * source. Any new load first gives up the old image.
 */
#include "qv/misc/anim/ClipsLoader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/UberXml.h"

namespace qv {
namespace misc {
namespace anim {

namespace {

const char kClipsChannel[] = "anim";
const char kCachePath[] = "properties/clips.bindump";

typedef CClipsLoader::ClipObjectBase ObjectBase;
typedef CClipsLoader::KeyPoint KeyPoint;
typedef CClipsLoader::SoundPoint SoundPoint;
typedef CClipsLoader::PathPoint PathPoint;

// Writes the image of a fixed string into zeroed storage: length, capacity,
// hash (when asked), text and zero padding. Text beyond capacity - 1 is cut
// (and logged by the string).
template <int N>
void PutString(qv::String<char, N>& dst, const char* text, size_t len, bool hash)
{
    // A text ends at its first NUL byte (as the index, the lookups and the
    // cache check read it); what follows cannot tell two ids apart.
    if (const void* nul = std::memchr(text, 0, len))
    {
        qv::diag::CLog::Instance().Write("anim", qv::diag::LogWarning,
                                         "ClipsLoader - text '%s' holds a NUL byte and ends there", text);
        len = static_cast<size_t>(static_cast<const char*>(nul) - text);
    }
    // The order matters: the clear also wipes the header, so the capacity has to be set after it
    // and before the text is assigned. Zeroing the whole object first also makes equal texts give
    // equal bytes in the image.
    std::memset(static_cast<void*>(&dst), 0, sizeof(dst));
    dst.Header()->Capacity = N;
    dst.assign(text, len);
    if (hash)
        dst.UpdateHash();
}

// ---- number parsing: every value is checked to its end; a value that is not a
// number counts as missing and keeps the default.

bool ParseFloats(const std::string& text, float* out, int count)
{
    // The results are gathered in a local array and copied out only when the whole text fits, so a
    // failed call leaves the target untouched. The array bounds count to 8, which is what a
    // four-corner polygon needs.
    const char* p = text.c_str();
    float values[8];
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(p, &end);
        // Each number starts where the last one ended, and strtof itself skips the white space
        // between them. For two values, "10 20" passes, "10" fails here on the second round, and
        // "10,20" fails because the comma starts no number. Infinity, NaN and overflowing values
        // are refused too.
        if (end == p || !std::isfinite(v))
            return false;
        values[i] = v;
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    // Anything left after the expected count fails the whole text: "10 20 30" read as two values
    // still has "30" here.
    if (*p)
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = values[i];
    return true;
}

bool ParseInt64(const std::string& text, long long& out)
{
    const char* p = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    // No digits at all, or a value beyond 64 bits, is refused. The base is fixed at 10, so "0x10"
    // stops at the x and "12.5" at the point, and both fail the end test below.
    if (end == p || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    out = v;
    return true;
}

void LogNotNumber(const std::string& text)
{
    qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogError, "value \"%s\" is not a number; the default is kept",
                                     text.c_str());
}

void ReadInt(const std::string& text, int32_t& out)
{
    long long v;
    // The text is parsed in 64 bits first so that the range can be tested before narrowing.
    // 3000000000 parses well but lies above INT32_MAX, so the field keeps its old value instead of
    // wrapping to a negative one.
    if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return LogNotNumber(text);
    out = static_cast<int32_t>(v);
}

void ReadFloat(const std::string& text, float& out)
{
    if (!ParseFloats(text, &out, 1))
        LogNotNumber(text);
}

void ReadVector(const std::string& text, Vector<float>& out)
{
    float v[2];
    if (ParseFloats(text, v, 2))
        out = Vector<float>(v[0], v[1]);
    else
        LogNotNumber(text);
}

void ReadPoly(const std::string& text, Poly<4>& out)
{
    float v[8];
    if (!ParseFloats(text, v, 8))
        return LogNotNumber(text);
    // Eight numbers are four x y pairs in corner order: "0 0 10 0 10 5 0 5" gives (0,0), (10,0),
    // (10,5), (0,5).
    for (int i = 0; i < 4; ++i)
        out[i] = Vector<float>(v[2 * i], v[2 * i + 1]);
}

// A colour is a decimal 32-bit value 0xAARRGGBB, written signed or unsigned,
// so -1 and 4294967295 are both opaque white.
void ReadColor(const std::string& text, qv::graphics::Color& out)
{
    uint32_t c = 0;
    if (!ParseColorWord(text.data(), text.size(), c))
        return LogNotNumber(text);
    // Each channel is shifted down and masked to 0..255. 4278190335 is 0xFF0000FF, which gives
    // alpha 255, red 0, green 0 and blue 255; -16776961 is the same colour written signed.
    out.Red = static_cast<int16_t>((c >> 16) & 0xFF);
    out.Green = static_cast<int16_t>((c >> 8) & 0xFF);
    out.Blue = static_cast<int16_t>(c & 0xFF);
    out.Alpha = static_cast<int16_t>((c >> 24) & 0xFF);
}

// Only the exact text "true" is true.
uint8_t ReadTrue(const std::string& text) { return text == "true" ? 1 : 0; }

// A span carries a length and is compared by it, so the lengths must match first; "pat" or "paths"
// is not "path". The match is case-sensitive.
bool NameIs(const UberXMLSpan& s, const char* name)
{
    const size_t n = std::strlen(name);
    return s.len == n && std::memcmp(s.ptr, name, n) == 0;
}

// Maps an element name to its object type. The result 0 means "not an object", and both element
// callbacks rely on that to tell objects from points and unknown elements.
int ObjectTypeOf(const UberXMLSpan& name)
{
    if (NameIs(name, "path"))
        return CClipsLoader::TypePath;
    if (NameIs(name, "image"))
        return CClipsLoader::TypeImage;
    if (NameIs(name, "particle"))
        return CClipsLoader::TypeParticle;
    if (NameIs(name, "clip"))
        return CClipsLoader::TypeClip;
    if (NameIs(name, "text"))
        return CClipsLoader::TypeText;
    return 0;
}

// One object being read: header and type block apart from its child lists, so
// children in any order land in their own areas and nothing has a fixed size.
struct ObjectBuild
{
    std::vector<unsigned char> head; // header + fixed part of the type block
    std::vector<KeyPoint> keyPoints;
    std::vector<SoundPoint> soundPoints;
    std::vector<PathPoint> pathPoints;
    // The returned pointer is valid while head keeps its storage. StartObject sizes head once per
    // object and nothing grows it later; the points go into their own vectors for that reason.
    ObjectBase* Header() { return reinterpret_cast<ObjectBase*>(head.data()); }
};

// Collects one clip: the fixed record header and, behind it, the finished object records as raw
// bytes. The total size is known only when the clip ends, so EndClip fills it in and joins the two
// parts.
struct ClipBuild
{
    bool open = false;
    std::string rejected; // why the clip is left out ("" = fine)
    CClipsLoader::ClipRecord head;
    std::vector<unsigned char> objects;
};

// Parser state of one file.
struct Parser
{
    // Borrowed from the caller, which must keep the map alive during the parse. Clips reach it
    // only through EndClip.
    std::map<std::string, std::vector<unsigned char>>* out = nullptr;
    std::string file;
    ClipBuild clip;
    bool objectOpen = false;
    ObjectBuild object;
    int objectDepth = -1;
    // At most one of these three pointers is set, and it decides where the next attributes go.
    // Each points into a vector of the current object, so it is dropped or taken anew whenever a
    // point is added or the object changes.
    KeyPoint* keyPoint = nullptr;
    SoundPoint* soundPoint = nullptr;
    PathPoint* pathPoint = nullptr;

    // Keeps the first reason only. Parsing goes on after it, but EndObject then adds nothing more
    // and EndClip drops the whole clip, so one bad object costs the entire clip and not just
    // itself.
    void Reject(const std::string& why)
    {
        if (clip.rejected.empty())
            clip.rejected = why;
    }

    void StartClip()
    {
        clip = ClipBuild();
        clip.open = true;
        std::memset(static_cast<void*>(&clip.head), 0, sizeof(clip.head));
        // Zeroing leaves a capacity of 0, which StringOk refuses. With it set here, a clip that
        // has no id attribute still holds a well-formed empty string.
        clip.head.ClipId.Header()->Capacity = 88;
        objectOpen = false;
        keyPoint = nullptr;
        soundPoint = nullptr;
        pathPoint = nullptr;
    }

    // Prepares a zeroed header and type block, so an attribute missing in the XML reads as 0,
    // false or an empty string. For example, an object without "vis" has Visible 0. Colours and
    // string capacities are the exceptions and are set by hand.
    void StartObject(int type, int depth)
    {
        if (objectOpen)
            EndObject(); // an object inside another one: the outer one ends here
        object = ObjectBuild();
        // A path reserves just the 4 bytes in front of its points; the points are gathered apart
        // and placed by EndObject once their number is known.
        const size_t fixed = type == CClipsLoader::TypePath ? 4 : CClipsLoader::TypeBlockSize(type, 0);
        object.head.assign(sizeof(ObjectBase) + fixed, 0);
        ObjectBase* h = object.Header();
        h->Type = type;
        h->ObjectId.Header()->Capacity = 88;
        h->PathId.Header()->Capacity = 88;
        h->Colour = qv::graphics::Color();
        if (type == CClipsLoader::TypeText)
        {
            CClipsLoader::TextBlock* t =
                reinterpret_cast<CClipsLoader::TextBlock*>(object.head.data() + sizeof(ObjectBase));
            t->BackgroundColor = qv::graphics::Color();
            t->FontId.Header()->Capacity = 88;
            t->BackgroundId.Header()->Capacity = 88;
            t->Text.Header()->Capacity = 56;
        }
        else if (type == CClipsLoader::TypeImage || type == CClipsLoader::TypeParticle ||
                 type == CClipsLoader::TypeClip)
        {
            // These three blocks are all treated as starting with their Id, here and in BlockId,
            // so the Id has to stay their first field.
            reinterpret_cast<CClipsLoader::Id*>(object.head.data() + sizeof(ObjectBase))->Header()->Capacity = 88;
        }
        objectOpen = true;
        // The node index of this element. It later separates the object's own attributes and end
        // tag from those of elements nested inside it.
        objectDepth = depth;
        keyPoint = nullptr;
        soundPoint = nullptr;
        pathPoint = nullptr;
    }

    // Checks the gathered object, fills in its counts and size, and appends it to the clip as one
    // packed record. Calling it with no object open does nothing, so StartObject, EndClip and the
    // end tag may each call it without asking who came first.
    void EndObject()
    {
        if (!objectOpen)
            return;
        objectOpen = false;
        keyPoint = nullptr;
        soundPoint = nullptr;
        pathPoint = nullptr;
        ObjectBase* h = object.Header();
        // The counts are stored in single bytes. Without these limits 256 points would be stored
        // as 0, and the record size would no longer agree with its counts.
        if (object.keyPoints.size() > CClipsLoader::MaxKeyPoints)
            Reject("more than 255 keypoints in object '" + h->ObjectId.str() + "'");
        if (object.soundPoints.size() > CClipsLoader::MaxSoundPoints)
            Reject("more than 255 soundpoints in object '" + h->ObjectId.str() + "'");
        if (object.pathPoints.size() > CClipsLoader::MaxPathPoints)
            Reject("more than 255 path points in object '" + h->ObjectId.str() + "'");
        // Times may repeat but not fall: 0, 100, 100, 250 passes, while 0, 200, 100 is rejected.
        // The first key may be later than 0 but not negative. ValidateImage applies the same rule
        // to a cache.
        for (size_t i = 0; i < object.keyPoints.size(); ++i)
        {
            const int32_t t = object.keyPoints[i].Time;
            if (t < 0 || (i > 0 && t < object.keyPoints[i - 1].Time))
            {
                Reject("keypoint times of object '" + h->ObjectId.str() + "' do not ascend from 0");
                break;
            }
        }
        if (!clip.rejected.empty())
            return;
        h->KeyPointCount = static_cast<uint8_t>(object.keyPoints.size());
        h->SoundPointCount = static_cast<uint8_t>(object.soundPoints.size());
        if (h->Type == CClipsLoader::TypePath)
            reinterpret_cast<CClipsLoader::PathBlock*>(object.head.data() + sizeof(ObjectBase))->PointCount =
                static_cast<uint8_t>(object.pathPoints.size());
        // This sum has to equal the one ValidateImage works out from the stored counts; a new part
        // in the record must be added in both places.
        const size_t size = object.head.size() + sizeof(PathPoint) * object.pathPoints.size() +
                            sizeof(KeyPoint) * object.keyPoints.size() + sizeof(SoundPoint) * object.soundPoints.size();
        h->Size = static_cast<int32_t>(size);
        auto append = [this](const void* p, size_t n) {
            const unsigned char* b = static_cast<const unsigned char*>(p);
            clip.objects.insert(clip.objects.end(), b, b + n);
        };
        // The append order is the record layout. Path points come straight after the path block
        // because TypeBlockSize counts them as part of it; key points and then sound points
        // follow.
        append(object.head.data(), object.head.size());
        append(object.pathPoints.data(), sizeof(PathPoint) * object.pathPoints.size());
        append(object.keyPoints.data(), sizeof(KeyPoint) * object.keyPoints.size());
        append(object.soundPoints.data(), sizeof(SoundPoint) * object.soundPoints.size());
    }

    // Seals the clip: ends an object still open, then builds the record and stores it under its
    // id, unless something rejected it. The id read here is already cut to 87 bytes, so two longer
    // ids that agree in those bytes count as the same clip.
    void EndClip()
    {
        EndObject();
        clip.open = false;
        const std::string id = clip.head.ClipId.str();
        if (!clip.rejected.empty())
        {
            qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogError, "ClipsLoader - clip '%s' rejected: %s",
                                             id.c_str(), clip.rejected.c_str());
            return;
        }
        // The extra 4 bytes are the end marker behind the last object. Nothing writes them later;
        // they stay 0 from the zero fill of the record.
        const size_t size = sizeof(clip.head) + clip.objects.size() + 4;
        // The record stores its size as a signed 32-bit number, so a larger clip could not be
        // described.
        if (size > 0x7FFFFFFF)
        {
            qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogError, "ClipsLoader - clip '%s' rejected: too large",
                                             id.c_str());
            return;
        }
        clip.head.Size = static_cast<int32_t>(size);
        std::vector<unsigned char> record(size, 0);
        std::memcpy(record.data(), &clip.head, sizeof(clip.head));
        if (!clip.objects.empty())
            std::memcpy(record.data() + sizeof(clip.head), clip.objects.data(), clip.objects.size());
        (*out)[id] = std::move(record); // a later clip of the same id replaces the earlier one
    }

    CClipsLoader::TextBlock* Text() { return reinterpret_cast<CClipsLoader::TextBlock*>(object.head.data() + sizeof(ObjectBase)); }
    CClipsLoader::Id* BlockId() { return reinterpret_cast<CClipsLoader::Id*>(object.head.data() + sizeof(ObjectBase)); }

    // Handles the attributes shared by all object types and hands every other name to
    // TypeAttribute. A shared name therefore wins: a new type attribute called "p" or "c" would
    // never reach its type block.
    void ObjectAttribute(const std::string& name, const std::string& value)
    {
        ObjectBase* h = object.Header();
        if (name == "id")
            PutString(h->ObjectId, value.data(), value.size(), true);
        else if (name == "p")
            ReadVector(value, h->Pos);
        else if (name == "py")
            ReadPoly(value, h->Polygon);
        else if (name == "a")
            ReadFloat(value, h->Angle);
        else if (name == "c")
            ReadColor(value, h->Colour);
        else if (name == "flip")
            ReadInt(value, h->FlipFlags);
        else if (name == "uflags")
            ReadInt(value, h->UserFlags);
        else if (name == "at")
            ReadInt(value, h->AnimationType);
        else if (name == "ad")
            ReadInt(value, h->AnimationDirection);
        else if (name == "path")
            PutString(h->PathId, value.data(), value.size(), true);
        else if (name == "snap")
            h->SnapToPath = ReadTrue(value);
        else if (name == "add_b")
            h->AdditiveBlend = ReadTrue(value);
        else if (name == "vis")
            h->Visible = ReadTrue(value);
        else
            TypeAttribute(h->Type, name, value);
    }

    // Interprets a name by the object's type, so the same name may mean different things in
    // different blocks. Names the type does not know are ignored without a message.
    void TypeAttribute(int type, const std::string& name, const std::string& value)
    {
        unsigned char* block = object.head.data() + sizeof(ObjectBase);
        switch (type)
        {
        case CClipsLoader::TypePath:
            if (name == "closed")
            {
                // This flag is a number, unlike the "true" flags elsewhere: "1" closes the path,
                // while "true" is logged as not a number, leaves v at 0 and keeps the path open.
                int32_t v = 0;
                ReadInt(value, v);
                reinterpret_cast<CClipsLoader::PathBlock*>(block)->Closed = v != 0 ? 1 : 0;
            }
            break;
        case CClipsLoader::TypeImage:
            if (name == "i_id")
                PutString(*BlockId(), value.data(), value.size(), true);
            break;
        case CClipsLoader::TypeClip:
            if (name == "clip_id")
                PutString(*BlockId(), value.data(), value.size(), true);
            break;
        case CClipsLoader::TypeParticle:
        {
            CClipsLoader::ParticleBlock* p = reinterpret_cast<CClipsLoader::ParticleBlock*>(block);
            if (name == "p_id")
                PutString(p->ParticleId, value.data(), value.size(), true);
            else if (name == "adv_time")
                ReadInt(value, p->AdvanceTime);
            else if (name == "fix_emit")
                p->FixedEmitter = ReadTrue(value);
            else if (name == "scale")
                p->Scale = ReadTrue(value);
            break;
        }
        case CClipsLoader::TypeText:
        {
            CClipsLoader::TextBlock* t = Text();
            if (name == "ft")
                PutString(t->FontId, value.data(), value.size(), true);
            else if (name == "tx_fl")
                ReadInt(value, t->TextFlags);
            else if (name == "bnd")
                ParseFloats(value, t->Bounds, 4);
            else if (name == "bk")
                PutString(t->BackgroundId, value.data(), value.size(), true);
            else if (name == "bk_c")
                ReadColor(value, t->BackgroundColor);
            else if (name == "ins")
                ParseFloats(value, t->Insets, 4);
            else if (name == "tx")
            {
                // Decoded from UTF-8; only the characters below 128 are kept.
                const std::wstring wide = ConvertUtf8ToWide(value);
                std::string ascii;
                // "Größe" becomes "Gre". The cast to unsigned matters where wchar_t is signed,
                // since a negative value would otherwise pass as below 128.
                for (wchar_t c : wide)
                    if (static_cast<uint32_t>(c) < 128)
                        ascii.push_back(static_cast<char>(c));
                // The filter runs before the cut, so only kept characters count toward the 55 that
                // fit in the 56-byte string.
                PutString(t->Text, ascii.data(), ascii.size(), true);
            }
            break;
        }
        default:
            break;
        }
    }
};

// Opens a clip, an object or a point, depending on what is already open. It sets up the empty
// target only; OnAttribute fills it afterwards through the pointers left in the parser.
void OnElementStart(void* user, UberXMLNode* nodes, int index)
{
    Parser& p = *static_cast<Parser*>(user);
    const UberXMLSpan& name = nodes[index].name;
    if (NameIs(name, "Clip"))
    {
        // Clips do not nest: a Clip met inside an open one ends the outer clip, which is stored as
        // it stands.
        if (p.clip.open)
            p.EndClip();
        p.StartClip();
        return;
    }
    if (!p.clip.open)
        return;
    const int type = ObjectTypeOf(name);
    if (type != 0)
    {
        // A path counts only as a direct child of its clip.
        if (type == CClipsLoader::TypePath && (index == 0 || !NameIs(nodes[index - 1].name, "Clip")))
            return;
        p.StartObject(type, index);
        return;
    }
    if (!p.objectOpen)
        return; // "kp", "sd", "p" outside an object are ignored
    if (NameIs(name, "kp"))
    {
        // Adding an element may move the vector's storage, so the pointer is taken after the
        // insertion and the one to the previous keypoint is no longer used.
        p.object.keyPoints.emplace_back();
        KeyPoint& k = p.object.keyPoints.back();
        std::memset(static_cast<void*>(&k), 0, sizeof(k));
        k.Colour = qv::graphics::Color(0, 0, 0, 0);
        p.keyPoint = &k;
        p.soundPoint = nullptr;
        p.pathPoint = nullptr;
    }
    else if (NameIs(name, "sd"))
    {
        p.object.soundPoints.emplace_back();
        SoundPoint& s = p.object.soundPoints.back();
        std::memset(static_cast<void*>(&s), 0, sizeof(s));
        s.Name.Header()->Capacity = 88;
        p.soundPoint = &s;
        p.keyPoint = nullptr;
        p.pathPoint = nullptr;
    }
    else if (NameIs(name, "p") && p.object.Header()->Type == CClipsLoader::TypePath)
    {
        p.object.pathPoints.emplace_back();
        PathPoint& q = p.object.pathPoints.back();
        std::memset(static_cast<void*>(&q), 0, sizeof(q));
        p.pathPoint = &q;
        p.keyPoint = nullptr;
        p.soundPoint = nullptr;
    }
}

// Routes an attribute to the innermost open target: the clip, then a point, then the object. The
// order is needed because names repeat: "a" is an angle on an object or keypoint but the anchor of
// a path point.
void OnAttribute(void* user, UberXMLNode* nodes, int index, const UberXMLSpan& n, const UberXMLSpan& v, bool)
{
    Parser& p = *static_cast<Parser*>(user);
    if (!p.clip.open)
        return;
    // The spans point into the source text and have no terminator. The copies give the number
    // parsers a terminated text, and they mean nothing refers to the file once the callback
    // returns.
    const std::string name(n.ptr, n.len);
    const std::string value(v.ptr, v.len);
    if (NameIs(nodes[index].name, "Clip"))
    {
        CClipsLoader::ClipRecord& c = p.clip.head;
        if (name == "id")
            PutString(c.ClipId, value.data(), value.size(), true);
        else if (name == "x")
            ReadFloat(value, c.X);
        else if (name == "y")
            ReadFloat(value, c.Y);
        else if (name == "w")
            ReadFloat(value, c.W);
        else if (name == "h")
            ReadFloat(value, c.H);
        return;
    }
    if (!p.objectOpen)
        return;
    if (p.keyPoint)
    {
        KeyPoint& k = *p.keyPoint;
        if (name == "t")
            ReadInt(value, k.Time);
        else if (name == "itpl")
            k.Interpolate = ReadTrue(value);
        else if (name == "p")
            ReadVector(value, k.Pos);
        else if (name == "k")
            ReadFloat(value, k.PathPos);
        else if (name == "py")
            ReadPoly(value, k.Polygon);
        else if (name == "a")
            ReadFloat(value, k.Angle);
        else if (name == "c")
            ReadColor(value, k.Colour);
        else if (name == "fl")
            ReadInt(value, k.FlipFlags);
        else if (name == "cf")
            ReadInt(value, k.CustomFlags);
    }
    else if (p.soundPoint)
    {
        if (name == "k")
            ReadInt(value, p.soundPoint->Time);
        else if (name == "id")
            PutString(p.soundPoint->Name, value.data(), value.size(), true);
    }
    else if (p.pathPoint)
    {
        if (name == "a")
            ReadVector(value, p.pathPoint->Anchor);
        else if (name == "p1")
            ReadVector(value, p.pathPoint->Control1);
        else if (name == "p2")
            ReadVector(value, p.pathPoint->Control2);
    }
    else if (index == p.objectDepth)
        p.ObjectAttribute(name, value);
}

void OnElementEnd(void* user, UberXMLNode* nodes, int index)
{
    Parser& p = *static_cast<Parser*>(user);
    const UberXMLSpan& name = nodes[index].name;
    if (NameIs(name, "Clip"))
    {
        if (p.clip.open)
            p.EndClip();
        return;
    }
    if (NameIs(name, "kp"))
        p.keyPoint = nullptr;
    else if (NameIs(name, "sd"))
        p.soundPoint = nullptr;
    else if (NameIs(name, "p") && p.pathPoint)
        p.pathPoint = nullptr;
    else if (p.objectOpen && index == p.objectDepth && ObjectTypeOf(name) != 0)
        p.EndObject();
}

// Little helpers for the validation of a cache image.
bool StringOk(const StringHeader* s, size_t capacity)
{
    // The length is tested before the text is read, so the terminator lookup below stays inside
    // the string's storage. With capacity 88 the longest accepted length is 87.
    if (s->Capacity != capacity || s->Length >= capacity)
        return false;
    const char* text = static_cast<const char*>(StringImpl::Text(s));
    return text[s->Length] == 0;
}

// Logs the reason with its byte position and returns false, so a check can report and leave in one
// statement.
bool Fail(const char* why, uint32_t where)
{
    qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogError, "'%s' is corrupted: %s (at byte %u)", kCachePath,
                                     why, where);
    return false;
}

} // namespace

// Size in bytes of the part between the object header and the key points. For a path it includes
// the points, so three points give 4 + 3 * sizeof(PathPoint); the other types ignore the second
// argument.
size_t CClipsLoader::TypeBlockSize(int type, int pathPoints)
{
    switch (type)
    {
    case TypePath:
        return 4 + sizeof(PathPoint) * static_cast<size_t>(pathPoints);
    case TypeImage:
        return sizeof(ImageBlock);
    case TypeParticle:
        return sizeof(ParticleBlock);
    case TypeClip:
        return sizeof(ClipBlock);
    case TypeText:
        return sizeof(TextBlock);
    default:
        return 0;
    }
}

CClipsLoader& CClipsLoader::Instance()
{
    static CClipsLoader* loader = new CClipsLoader(); // clips keep pointers into it to the end
    return *loader;
}

CClipsLoader::~CClipsLoader() { Release(); }

// Gives up the image, whichever way it was obtained. Records returned by FindClip point into that
// storage, so they must not be used after this, nor after another Load, which begins with it.
void CClipsLoader::Release()
{
    // Set only when the image is read straight from the pack; a built or copied image lives in
    // m_Owned instead.
    if (m_PackView)
        CGamePack::Instance().CloseFile(m_PackView);
    m_PackView = nullptr;
    m_Owned.clear();
    m_Owned.shrink_to_fit();
    m_Image = nullptr;
    m_ImageSize = 0;
    m_Built = false;
    m_Pending.clear();
}

uint32_t CClipsLoader::GetClipCount() const
{
    if (!m_Image || m_ImageSize < 8)
        return 0;
    uint32_t n;
    std::memcpy(&n, m_Image + 4, 4);
    return n;
}

// A cache in the pack takes precedence, and a bad one ends the load with false and no clips; the
// XML is read only when the pack has no cache at all. On the XML route even zero clips give an
// 8-byte image, so the result is true.
bool CClipsLoader::Load()
{
    Release();
    CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    const void* view = pack.OpenFile(kCachePath, &size);
    if (view)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(view);
        uint32_t magic = 0;
        if (size >= 4)
            std::memcpy(&magic, bytes, 4);
        // The whole first word must match. For the message, the fourth byte is shown as the format
        // number, or 0 when the file is shorter than that.
        if (magic != Magic)
        {
            qv::diag::message::ShowFormattedA(
                "Error", "'properties/clips.bindump' has wrong format version or is corrupted.\nSupported format: %i, format in bindump: %i",
                1, size >= 4 ? int(bytes[3]) : 0);
            pack.CloseFile(view);
            return false;
        }
        // Records are read as 4-byte aligned structures: a view that is not
        // aligned is used through a copy.
        const bool aligned = reinterpret_cast<uintptr_t>(view) % alignof(ObjectBase) == 0;
        if (!aligned)
        {
            m_Owned.assign(bytes, bytes + size);
            pack.CloseFile(view);
            bytes = m_Owned.data();
        }
        if (!ValidateImage(bytes, size))
        {
            qv::diag::message::ShowFormattedA("Error", "'%s' is corrupted; no clips are loaded.", kCachePath);
            // An unaligned view was already closed after copying, so only the aligned one is still
            // open here.
            if (aligned)
                pack.CloseFile(view);
            m_Owned.clear();
            return false;
        }
        if (aligned)
            m_PackView = view;
        m_Image = bytes;
        m_ImageSize = size;
        // Marks the image as not built from XML, which makes SaveCacheTo refuse to write it out
        // again.
        m_Built = false;
        qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogInfo, "Clips loaded");
        return true;
    }

    // The single file wins: the clips folder is searched only when this file cannot be opened. A
    // file that opens but is broken still counts as loaded.
    if (!LoadClipFile(L"properties/clips.xml"))
    {
        std::list<std::wstring> files;
        EnumFilesW(L"clips/*.xml", files);
        qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogTrace, "Found %i clips", static_cast<int>(files.size()));
        for (const std::wstring& f : files)
        {
            if (f == L"clips/groups.xml")
                continue;
            LoadClipFile(f.c_str());
        }
    }
    BuildImage();
    qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogInfo, "Clips loaded");
    return m_Image != nullptr;
}

// Adds the clips of one XML file to the pending map; false means only that the file could not be
// opened. Clips completed before a syntax error are kept, and the result is still true.
bool CClipsLoader::LoadClipFile(const wchar_t* path)
{
    uint32_t size = 0;
    const void* data = MapFileW(path, &size);
    const std::string narrow = ConvertWideToUtf8(path ? path : L"");
    if (!data)
    {
        qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogError, "Can't load clip: '%s'", narrow.c_str());
        return false;
    }
    Parser parser;
    parser.out = &m_Pending;
    parser.file = narrow;
    UberXMLStatus status = UberXMLStatus::Complete;
    UberXMLParse(static_cast<const char*>(data), size, &parser, OnElementStart, OnAttribute, nullptr, OnElementEnd,
                 nullptr, &status);
    UnmapFile(data);
    if (status != UberXMLStatus::Complete)
    {
        // A clip left open by a cut document is not kept.
        qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogError, "Clip file '%s' is broken (%s)", narrow.c_str(),
                                         UberXMLStatusText(status));
    }
    qv::diag::CLog::Instance().Write(kClipsChannel, qv::diag::LogTrace, "Loaded clip: '%s'", narrow.c_str());
    return true;
}

// Packs the pending clips into one block. Records keep the map's order while the index is sorted
// separately; each entry carries its offset, so moving entries leaves the records where they are.
// The structures are stored raw, so a saved image fits only programs with the same layout and byte
// order.
void CClipsLoader::BuildImage()
{
    const uint32_t n = static_cast<uint32_t>(m_Pending.size());
    size_t total = 8 + sizeof(IndexEntry) * n;
    for (const auto& kv : m_Pending)
        total += kv.second.size();
    m_Owned.assign(total, 0);
    unsigned char* image = m_Owned.data();
    std::memcpy(image, &Magic, 4);
    std::memcpy(image + 4, &n, 4);
    std::vector<IndexEntry> index;
    index.reserve(n);
    // The first record follows the whole index: with two clips it starts at 8 + 2 *
    // sizeof(IndexEntry).
    size_t offset = 8 + sizeof(IndexEntry) * n;
    for (const auto& kv : m_Pending)
    {
        IndexEntry e;
        // Clears padding as well, so no stray memory contents end up in a saved image.
        std::memset(static_cast<void*>(&e), 0, sizeof(e));
        PutString(e.ClipId, kv.first.data(), kv.first.size(), true);
        e.Offset = static_cast<uint32_t>(offset);
        index.push_back(e);
        std::memcpy(image + offset, kv.second.data(), kv.second.size());
        offset += kv.second.size();
    }
    m_Pending.clear();
    // The order must be that of Compare, because FindClip searches with it and ValidateImage
    // checks it; the map's own order is not relied on.
    std::stable_sort(index.begin(), index.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.ClipId.Compare(b.ClipId) < 0; });
    if (n)
        std::memcpy(image + 8, index.data(), sizeof(IndexEntry) * n);
    m_Image = image;
    m_ImageSize = total;
    m_Built = true;
}

// Binary search over the sorted index; returns null when no image is loaded or the id is absent.
// The record belongs to the loader's image and must not be freed.
const CClipsLoader::ClipRecord* CClipsLoader::FindClip(const Id& wanted) const
{
    const uint32_t n = GetClipCount();
    if (!m_Image || n == 0)
        return nullptr;
    // Works on a copy with a fresh hash, so the caller need not have updated the hash of its id.
    Id id = wanted;
    id.UpdateHash();
    const IndexEntry* index = reinterpret_cast<const IndexEntry*>(m_Image + 8);
    uint32_t lo = 0, hi = n;
    while (lo < hi)
    {
        // The range is lo up to but not including hi. With five clips the first probe is entry 2;
        // if that sorts after the wanted id, hi becomes 2 and entry 1 is next.
        const uint32_t mid = lo + (hi - lo) / 2;
        const Id& e = index[mid].ClipId;
        if (e.length() == id.length() && e.hash() == id.hash() &&
            std::memcmp(e.c_str(), id.c_str(), id.length()) == 0)
            return reinterpret_cast<const ClipRecord*>(m_Image + index[mid].Offset);
        if (e.Compare(id) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

bool CClipsLoader::SaveCache() const { return SaveCacheTo(kCachePath); }

// Writes only an image built from XML in this run. After a load from the cache, or with nothing
// loaded, it returns false and leaves the file alone.
bool CClipsLoader::SaveCacheTo(const char* path) const
{
    if (!m_Built || !m_Image || !path)
        return false;
    return SaveWholeFile(path, m_Image, m_ImageSize, kClipsChannel);
}

// Walks the whole image once and stops at the first defect. Later readers follow offsets, counts
// and strings without checking them again, so a new field of that kind needs its check here.
bool CClipsLoader::ValidateImage(const unsigned char* data, size_t size)
{
    if (!data || size < 8)
        return Fail("shorter than its header", 0);
    uint32_t magic, n;
    std::memcpy(&magic, data, 4);
    std::memcpy(&n, data + 4, 4);
    if (magic != Magic)
        return Fail("wrong magic", 0);
    // Dividing the space left instead of multiplying the count keeps a huge count from
    // overflowing; size is at least 8 by now.
    if (n > (size - 8) / sizeof(IndexEntry))
        return Fail("index beyond the end", 4);
    const IndexEntry* index = reinterpret_cast<const IndexEntry*>(data + 8);
    const size_t recordsStart = 8 + sizeof(IndexEntry) * size_t(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const IndexEntry& e = index[i];
        const uint32_t at = static_cast<uint32_t>(8 + sizeof(IndexEntry) * i);
        if (!StringOk(e.ClipId.Header(), 88))
            return Fail("bad clip id in the index", at);
        // The strict comparison refuses duplicate ids as well as a wrong order, and the binary
        // search depends on that order.
        if (i > 0 && !(index[i - 1].ClipId.Compare(e.ClipId) < 0))
            return Fail("index not sorted", at);
        // For an image smaller than one record the unsigned subtraction wraps to a large number,
        // so the last condition is needed to catch that case.
        if (e.Offset < recordsStart || e.Offset % 4 != 0 || e.Offset > size - sizeof(ClipRecord) - 4 ||
            size < sizeof(ClipRecord) + 4)
            return Fail("clip record outside the image", at);
        const ClipRecord* c = reinterpret_cast<const ClipRecord*>(data + e.Offset);
        // The minimum is tested first, which also removes negative sizes before the cast to
        // size_t.
        if (c->Size < int32_t(sizeof(ClipRecord) + 4) || size_t(c->Size) > size - e.Offset || c->Size % 4 != 0)
            return Fail("bad clip record size", e.Offset);
        if (!StringOk(c->ClipId.Header(), 88) || std::strcmp(c->ClipId.c_str(), e.ClipId.c_str()) != 0)
            return Fail("clip id differs from its index entry", e.Offset);
        const size_t end = e.Offset + size_t(c->Size) - 4; // the end marker
        int32_t marker;
        std::memcpy(&marker, data + end, 4);
        if (marker != 0)
            return Fail("missing end marker", static_cast<uint32_t>(end));
        size_t pos = e.Offset + sizeof(ClipRecord);
        while (pos < end)
        {
            if (end - pos < sizeof(ObjectBase))
                return Fail("object header cut", static_cast<uint32_t>(pos));
            const ObjectBase* o = reinterpret_cast<const ObjectBase*>(data + pos);
            if (o->Type < TypePath || o->Type > TypeText)
                return Fail("unknown object type", static_cast<uint32_t>(pos));
            // The size of a path block depends on the point count stored inside it, so those 4
            // bytes must be known to exist before GetTypeBlockSize reads them.
            if (o->Type == TypePath && end - pos < sizeof(ObjectBase) + 4)
                return Fail("path block cut", static_cast<uint32_t>(pos));
            const size_t want = sizeof(ObjectBase) + o->GetTypeBlockSize() + sizeof(KeyPoint) * o->KeyPointCount +
                                sizeof(SoundPoint) * o->SoundPointCount;
            // The stored size must match the counts exactly and fit before the end marker. After
            // this, all points of the object can be read without further bounds checks.
            if (o->Size < 0 || size_t(o->Size) != want || want > end - pos)
                return Fail("bad object record size", static_cast<uint32_t>(pos));
            if (!StringOk(o->ObjectId.Header(), 88) || !StringOk(o->PathId.Header(), 88))
                return Fail("bad object string", static_cast<uint32_t>(pos));
            switch (o->Type)
            {
            case TypeImage:
            case TypeClip:
                if (!StringOk(o->GetClipBlock()->ClipId.Header(), 88))
                    return Fail("bad object string", static_cast<uint32_t>(pos));
                break;
            case TypeParticle:
                if (!StringOk(o->GetParticleBlock()->ParticleId.Header(), 88))
                    return Fail("bad object string", static_cast<uint32_t>(pos));
                break;
            case TypeText:
            {
                const TextBlock* t = o->GetTextBlock();
                if (!StringOk(t->FontId.Header(), 88) || !StringOk(t->BackgroundId.Header(), 88) ||
                    !StringOk(t->Text.Header(), 56))
                    return Fail("bad object string", static_cast<uint32_t>(pos));
                break;
            }
            default:
                break;
            }
            const KeyPoint* k = o->GetKeyPoints();
            for (int j = 0; j < o->KeyPointCount; ++j)
                if (k[j].Time < 0 || (j > 0 && k[j].Time < k[j - 1].Time))
                    return Fail("keypoint times do not ascend", static_cast<uint32_t>(pos));
            const SoundPoint* s = o->GetSoundPoints();
            for (int j = 0; j < o->SoundPointCount; ++j)
                if (!StringOk(s[j].Name.Header(), 88))
                    return Fail("bad sound name", static_cast<uint32_t>(pos));
            // The step is at least one object header, so the walk always moves forward and ends.
            pos += want;
        }
        if (pos != end)
            return Fail("objects overrun the clip record", static_cast<uint32_t>(pos));
    }
    return true;
}

} // namespace anim
} // namespace misc
} // namespace qv

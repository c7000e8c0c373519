// Margins as plain value objects, and the process's one cursor.
#include "qv/gui/bind_gui.h"

#include "qv/graphics/Texture.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/Insets.h"
#include "qv/lua/qvbind/Bind.h"

#include <list>
#include <memory>

namespace qv {
namespace lua {

namespace {

using namespace qvbind;
using qv::gui::CCursor;
using qv::gui::Insets;

/// The four-value constructor takes left, top, right, bottom, while the
/// record's fields lie left, right, top, bottom.
template <class T>
void* NewInsets(CHost* host, lua_State* L, int start)
{
    Insets<T>* insets = nullptr;
    i::Invoke<void, T, T, T, T>(host, L, start, [&insets](T left, T top, T right, T bottom) {
        insets = new Insets<T>(left, right, top, bottom);
    });
    return insets;
}

template <class T>
void DeclareInsets(i::Namespace* gui, const char* name)
{
    typedef Insets<T> I;
    i::CCl<I>* c = Class<I>(name);
    c->template Constructor<>();
    c->AddConstructor(HostNew<i::GenericConstructor>(i::ClassIdentity<I>(), &i::MatchParamList<T, T, T, T>,
                                                     &i::DescribeParamList<T, T, T, T>, &NewInsets<T>, nullptr, false, 4));
    c->Member("Left", &I::Left).Member("Right", &I::Right).Member("Top", &I::Top).Member("Bottom", &I::Bottom);
    AddClass(gui, c);
}

void SetCursor(CCursor& cursor, int kind)
{
    cursor.SetCursor(kind);
}

/// The cursor keeps only a pointer to its custom texture, and a script's
/// texture may be collected while the cursor still draws it. So the cursor is
/// given a copy that this binding keeps until neither the cursor nor its
/// custom-kind image refers to it any more.
void SetCustomCursor(CCursor& cursor, const qv::graphics::CTexture* texture)
{
    // Never destroyed: the surfaces of the copies must not be released after the renderer went at exit.
    static auto* kept = new std::list<std::unique_ptr<qv::graphics::CTexture>>();
    const qv::graphics::CTexture* copy = nullptr;
    if (texture)
    {
        kept->push_back(std::make_unique<qv::graphics::CTexture>(*texture));
        copy = kept->back().get();
    }
    cursor.SetCustomCursor(copy);
    const qv::graphics::CImage* image = cursor.GetImage(qv::gui::CursorCustom);
    const qv::graphics::CTexture* shown = image ? image->GetTexture() : nullptr;
    kept->remove_if([copy, shown](const std::unique_ptr<qv::graphics::CTexture>& t) { return t.get() != copy && t.get() != shown; });
}

int GetCursor(CCursor& cursor)
{
    return cursor.GetCursor();
}

/// A copy: changing it does not move the pointer.
qv::misc::Vector<int> GetPosition(const CCursor& cursor)
{
    return cursor.GetPosition();
}

} // namespace

void DeclareInsetsAndCursor(i::Namespace* gui)
{
    DeclareInsets<float>(gui, "FloatInsets");
    DeclareInsets<int>(gui, "IntInsets");

    // No constructor: scripts reach the one cursor through g_Cursor.Instance.
    i::CCl<CCursor>* cursor = Class<CCursor>("CCursor");
    cursor->Constant("CursorPointer", 0.0)
        .Constant("CursorHand", 1.0)
        .Constant("CursorText", 2.0)
        .Constant("CursorHourglass", 3.0)
        .Constant("CursorCustom", 4.0)
        .Constant("CursorNone", 5.0);
    cursor->Method("SetCursor", &SetCursor)
        .Method("SetCustomCursor", &SetCustomCursor)
        .Method("GetCursor", &GetCursor)
        .Method("IsCustomCursorsEnabled", &CCursor::IsCustomCursorsEnabled)
        .Method("EnableCustomCursors", &CCursor::EnableCustomCursors)
        .Method("HideCursor", &CCursor::HideCursor)
        .Method("IsHidden", &CCursor::IsHidden)
        .Method("GetPosition", &GetPosition);
    AddClass(gui, cursor);

    i::Namespace* instance = NewNamespace("g_Cursor");
    AddFunction(instance, Function("Instance", &CCursor::Instance));
    AddNamespace(gui, instance);
}

} // namespace lua
} // namespace qv

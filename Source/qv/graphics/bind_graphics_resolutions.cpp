// The display modes for scripts: the list class CRenderer.ResolutionsT (a
// std::list of modes, the renderer's own list type) with its iterator
// classes, and the mode record Resolution that scripts reach inside a list.
//
// Positions a script holds are checked at every use (see the binding
// library's list classes): an erased element, a position of another list,
// the end position or an empty list raise a script error instead of reading
// freed memory. A number is never turned into a list on its own: a count
// given where a list is expected would otherwise build that many modes.
//
// Widths and heights are 32-bit unsigned for scripts (-1 reads back as
// 4294967295), and two modes are the same mode when their width, height and
// colour flag agree, so `remove` finds the modes equal to its argument.
#include "qv/graphics/bind_graphics.h"

#include "qv/graphics/RenderTypes.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/Sequences.h"

#include <cstdint>
#include <list>

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using graphics::Resolution;

typedef std::list<Resolution> ResolutionsT;

template <int32_t Resolution::*Field>
unsigned long GetSize(Resolution* r)
{
    return static_cast<uint32_t>(r->*Field);
}
template <int32_t Resolution::*Field>
void SetSize(Resolution* r, unsigned long value)
{
    r->*Field = static_cast<int32_t>(static_cast<uint32_t>(value));
}
bool GetBpp32(Resolution* r) { return r->Bpp32; }
void SetBpp32(Resolution* r, bool value) { r->Bpp32 = value; }

} // namespace

void DeclareResolutions(i::Namespace* graphics)
{
    i::Namespace* renderer = NewNamespace("CRenderer");
    AddNamespace(renderer, i::DeclareListClass<ResolutionsT>("ResolutionsT"));
    AddNamespace(graphics, renderer);

    i::CCl<Resolution>* r = Class<Resolution>("Resolution");
    r->AddMember("Width", Property<Resolution, unsigned long, unsigned long>(&GetSize<&Resolution::Width>,
                                                                            &SetSize<&Resolution::Width>));
    r->AddMember("Height", Property<Resolution, unsigned long, unsigned long>(&GetSize<&Resolution::Height>,
                                                                             &SetSize<&Resolution::Height>));
    r->AddMember("Bpp32", Property<Resolution, bool, bool>(&GetBpp32, &SetBpp32));
    AddClass(graphics, r);
}

} // namespace lua
} // namespace qv

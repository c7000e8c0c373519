// The misc registration pass: the std library, the global text functions
// (published at once, as globals), then the fixed strings in qv and the
// namespace qv.misc (the animation namespace first), published in one piece.
// It sits with the application: the animation pieces come from the graphics
// layer.
#include "qv/lua/bind_passes.h"

#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/std/bind_std.h"
#include "qv/misc/bind_misc_declarations.h"

namespace qv {
namespace lua {

void BindMisc(qvbind::CHost* host)
{
    using namespace qvbind;
    if (!BeginPass(host))
        return;
    BindStd(host);

    i::Namespace* globals = NewNamespace("");
    DeclareGlobalTextFunctions(globals);
    host->Insert(globals);

    i::Namespace* qv = NewNamespace("qv");
    DeclareFixedStrings(qv);
    i::Namespace* misc = NewNamespace("misc");
    i::Namespace* anim = NewNamespace("anim");
    DeclareClipObjects(anim);
    DeclareClips(anim);
    AddNamespace(misc, anim);
    DeclareUtilityFunctions(misc);
    DeclarePolygonConversions(misc);
    DeclareGeometry(misc);
    DeclareTextServices(misc);
    DeclareXmlServices(misc);
    DeclareMessageAndGeometryHelpers(misc);
    AddNamespace(qv, misc);
    host->Insert(qv);
    EndDeclarations();
}

} // namespace lua
} // namespace qv

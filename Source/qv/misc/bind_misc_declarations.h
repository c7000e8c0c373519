#pragma once
// The declarations the misc registration pass (BindMisc) is made of, each
// in a file of its own; BindMisc calls them in the order the API is published in.
namespace qvbind {
namespace i {
class Namespace;
}
} // namespace qvbind

namespace qv {
namespace lua {

/// The global functions _T, T_ and FormatString, into the namespace without a name.
void DeclareGlobalTextFunctions(qvbind::i::Namespace* globals);
/// The fixed-capacity string classes StringA24 ... StringW124, into qv.
void DeclareFixedStrings(qvbind::i::Namespace* qv);
/// CClipObject with its constants and LoadPathHelper, CImageObject and
/// CClipViewObject with their GetClassType, into qv.misc.anim.
void DeclareClipObjects(qvbind::i::Namespace* anim);
/// CClip with ReloadClips, into qv.misc.anim.
void DeclareClips(qvbind::i::Namespace* anim);
/// StringCompare ... GetCurrentDirectory: bit, text, path and file helpers, into qv.misc.
void DeclareUtilityFunctions(qvbind::i::Namespace* misc);
/// Poly4ConvertToLocalPos and Poly4ConvertToAbsPos, into qv.misc.
void DeclarePolygonConversions(qvbind::i::Namespace* misc);
/// The vectors, the rectangles, CalculateFloatVectorModule, Poly4 with its
/// builders, FloatMatrix with the matrix functions and Location, into qv.misc.
void DeclareGeometry(qvbind::i::Namespace* misc);
/// The message boxes and the geometry helpers with BoolFloatPair, into qv.misc.
void DeclareMessageAndGeometryHelpers(qvbind::i::Namespace* misc);
/// The file watcher, the string table with g_StringTable, CLocalString and
/// CRefCountedObj, into qv.misc.
void DeclareTextServices(qvbind::i::Namespace* misc);
/// The XML writer and its elements, into qv.misc.
void DeclareXmlServices(qvbind::i::Namespace* misc);

} // namespace lua
} // namespace qv

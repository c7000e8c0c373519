#pragma once
// The pieces of the misc registration pass (BindMisc), each in a file of its
// own; BindMisc calls them in the order the API is published in.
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
/// The file watcher, the string table with g_StringTable, CLocalString and
/// CRefCountedObj, into qv.misc.
void DeclareTextServices(qvbind::i::Namespace* misc);
/// The XML writer and its elements, into qv.misc.
void DeclareXmlServices(qvbind::i::Namespace* misc);

} // namespace lua
} // namespace qv

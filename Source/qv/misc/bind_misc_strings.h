#pragma once
// The fixed-string classes of the misc pass.
namespace qvbind {
namespace i {
class Namespace;
}
} // namespace qvbind

namespace qv {
namespace lua {

/// Declares StringA24, StringA32, StringA40, StringA56, StringA88, StringA120,
/// StringW28, StringW60 and StringW124, in this order, in an unnamed namespace
/// of the declaring host; the misc pass merges it into its namespace "qv".
/// Text that does not fit a class is cut to its capacity (and logged), never
/// written past it; `find` answers 4294967295 for a miss and for a start past
/// the end of the text.
qvbind::i::Namespace* BindFixedStrings();

} // namespace lua
} // namespace qv

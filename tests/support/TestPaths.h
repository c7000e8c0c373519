#pragma once
// Where the tests find the project's sources and its build. The two folders
// are compiled into one generated file only, so that every other test source
// is the same in every clone of the project.

namespace qvtest {

/// The project's root folder (holding data/, tests/, Source/).
const char* SourceDir();
/// The build folder (holding bin/ and the staged data).
const char* BinaryDir();

} // namespace qvtest

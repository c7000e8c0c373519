#pragma once
// X protocol errors: the X server refusing a request (a value out of range, a
// window or drawable that is gone, a mismatched image). Xlib hands each to one
// handler for the whole process, whose default prints the error and ends the
// process with exit(1) from inside whatever call met it: a copy of a frame's
// rectangle the server refused ended the game, and the threads still running
// then ended it again by std::terminate.
//
// The handler installed here ends nothing. An error met by the requests of an
// open CScope is the scope's: its owner decides what it means (the presenter
// goes on presenting by swapping whole frames, a screen mode that met one is
// not kept). Any other error is logged, once per kind (request, minor code,
// error code), and the game goes on. A lost display is not a protocol error:
// CDisplayLoss handles it.
//
// SDL puts handlers of its own in place for the time of some calls (making
// the GL context, probing extensions) and puts back the one it found after
// them; its video also keeps one for the time it runs, which hands every
// error on to the handler it found when it started. Installed before SDL's
// video starts, this one is that handler, and SDL's own keep working.
#include <cstddef>
#include <string>
#include <vector>

namespace qv { namespace core {

class CXProtocolErrors
{
public:
    /// One error as the server sent it.
    struct Error
    {
        int Request = 0;            ///< major opcode of the refused request
        int Minor = 0;              ///< minor opcode (extensions' requests)
        int Code = 0;               ///< error code (BadValue 2, BadWindow 3 ...)
        unsigned long Resource = 0; ///< the bad resource id or value
        unsigned long Serial = 0;   ///< the request's serial number
        std::string Text;           ///< Xlib's name of the error code

        /// "request 130.3, error 2 (BadValue ...), value 0xffec8000".
        std::string Describe() const;
    };

    /// Makes Xlib's error handler this one for the process, in place of the
    /// one there (Xlib's default at first). The platform object does it
    /// before SDL's video starts.
    static void InstallHandler();

    /// The errors logged by the handler since the last call, as lines to log
    /// (the first of each kind only). Main thread.
    static std::vector<std::string> TakeReports();

    /// Claims the errors of the requests made on `display` (an X11
    /// `Display*`; null claims nothing) from its construction on, that come
    /// before its destruction (Sync waits for them). Errors of requests made
    /// earlier are not the scope's. Scopes nest: an inner one claims the
    /// errors of its own requests. Main thread.
    class CScope
    {
    public:
        explicit CScope(void* display);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

        /// Waits for the server to answer every request made so far, so that
        /// the errors of the scope's requests have come.
        void Sync();
        /// Whether an error of the scope's requests came (so far).
        bool Failed() const;
        /// The first such error (empty when none).
        Error First() const;

    private:
        void* m_Display;
        size_t m_Depth = 0;
    };

    /// Test seam: the next CScope opened claims this error as if the server
    /// had refused one of its requests (its serial is the scope's first).
    static void InjectInNextScopeForTests(const Error& error);
};

}} // namespace qv::core

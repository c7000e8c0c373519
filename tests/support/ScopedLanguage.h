#pragma once
// Sets the preferred language for one test (through LANGUAGE, with the other
// locale variables cleared) and restores the variables afterwards. The game
// pack reads the language when it is (re)opened, so the test reopens it after
// constructing this, and the destructor drops the pack again.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "qv/misc/GamePack.h"

namespace qvtest {

class ScopedLanguage
{
public:
    /// null: no language ("C").
    explicit ScopedLanguage(const char* language)
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* v = std::getenv(name);
            m_Saved.push_back({name, {v != nullptr, v ? std::string(v) : std::string()}});
            ::unsetenv(name);
        }
        if (language)
            ::setenv("LANGUAGE", language, 1);
        else
            ::setenv("LC_ALL", "C", 1);
    }
    ~ScopedLanguage()
    {
        for (const auto& s : m_Saved)
        {
            if (s.second.first)
                ::setenv(s.first.c_str(), s.second.second.c_str(), 1);
            else
                ::unsetenv(s.first.c_str());
        }
        qv::misc::CGamePack::Reopen(nullptr);
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_Saved;
};

} // namespace qvtest

#pragma once
// The video player's exception, thrown by value when a video cannot be opened
// or its headers cannot be parsed.
#include <exception>
#include <string>

class _TheoraGenericException : public std::exception
{
public:
    /// A file path running through a folder named "src" keeps only what
    /// follows that folder (at most 1000 characters). The type is not kept.
    _TheoraGenericException(const std::string& errorText, const std::string& type, const std::string& file, int line);
    ~_TheoraGenericException() override = default;

    /// "<type>: " when there is a type, "[<file>:<line>] - " when there is a
    /// file, then the error text.
    virtual std::string FormatReport() const;
    virtual std::string GetMessageText() const { return m_ErrorText; }
    /// Writes the report, framed by dashed lines, to standard output.
    void PrintReport() const;

    const char* what() const noexcept override { return m_ErrorText.c_str(); }
    const std::string& GetFile() const { return m_File; }
    int GetLineNumber() const { return m_LineNumber; }

private:
    std::string m_ErrorText;
    std::string m_File;
    std::string m_Type;
    int m_LineNumber;
};

// File services: stub until the real ones land.
#include "platform/files.h"
std::string ExpandFileName(std::string_view name) { return std::string(name); }
bool FileExists(std::string_view) { return false; }
bool IsDirectory(std::string_view) { return false; }
std::string ExtractFileExt(std::string_view) { return ""; }
bool CopyFile(std::string_view, std::string_view) { return false; }
bool DeleteFile(std::string_view) { return false; }
bool LoadFromFile(std::string_view, std::vector<std::string>&) { return false; }
bool SaveToFile(std::string_view, const std::vector<std::string>&) { return false; }
bool ListDirectory(std::string_view, std::vector<std::string>&) { return false; }
std::string GetCurrentDir() { return "/"; }
std::unique_ptr<TFileStream> TFileStream::OpenRead(std::string_view) { return nullptr; }
std::unique_ptr<TFileStream> TFileStream::Create(std::string_view) { return nullptr; }
TFileStream::~TFileStream() = default;
std::size_t TFileStream::Read(void*, std::size_t) { return 0; }
std::size_t TFileStream::Write(const void*, std::size_t) { return 0; }
bool TFileStream::Seek(int64_t) { return false; }
int64_t TFileStream::Position() const { return 0; }
bool TFileStream::Close() { return true; }
std::size_t tMemoryStream::Read(void*, std::size_t) { return 0; }
std::size_t tMemoryStream::Write(const void*, std::size_t) { return 0; }
bool tMemoryStream::Seek(int64_t) { return false; }
